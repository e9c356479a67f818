#include "document/file_layer.h"

#include <QSaveFile>

namespace lumeridge {

namespace {

std::unique_ptr<FileSystemCalls>& installed() {
    static std::unique_ptr<FileSystemCalls> calls = std::make_unique<FileSystemCalls>();
    return calls;
}

}  // namespace

QString FileSystemCalls::open(QSaveFile& file) {
    return file.open(QIODevice::WriteOnly) ? QString() : file.errorString();
}

QString FileSystemCalls::write(QSaveFile& file, QByteArrayView bytes) {
    return file.write(bytes.data(), bytes.size()) == bytes.size() ? QString() : file.errorString();
}

QString FileSystemCalls::commit(QSaveFile& file) {
    return file.commit() ? QString() : file.errorString();
}

FileSystemCalls& fileSystemCalls() { return *installed(); }

void installFileSystemCalls(std::unique_ptr<FileSystemCalls> replacement) {
    installed() = replacement ? std::move(replacement) : std::make_unique<FileSystemCalls>();
}

QString replaceFileContents(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    FileSystemCalls& calls = fileSystemCalls();
    QString failure = calls.open(file);
    if (failure.isEmpty())
        failure = calls.write(file, bytes);
    if (!failure.isEmpty()) {
        // Drops the temporary file; the target was never touched.
        file.cancelWriting();
        return failure;
    }
    return calls.commit(file);
}

}  // namespace lumeridge
