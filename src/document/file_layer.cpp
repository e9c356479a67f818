#include "document/file_layer.h"

#include <QSaveFile>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumeridge {

namespace {

std::unique_ptr<FileSystemCalls>& installed() {
    static std::unique_ptr<FileSystemCalls> calls = std::make_unique<FileSystemCalls>();
    return calls;
}

QString systemText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Qt leaves errorString() at "Unknown error" when a step fails without the
// system giving a reason; the user is better told which step it was.
QString failureOf(const QSaveFile& file, const char* step) {
    if (file.error() == QFileDevice::NoError)
        return QStringLiteral("the file could not be %1").arg(QLatin1String(step));
    return file.errorString();
}

}  // namespace

QString FileSystemCalls::open(QSaveFile& file) {
    return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ? QString() : failureOf(file, "opened");
}

QString FileSystemCalls::write(QSaveFile& file, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        // A write the disk cut short returns the count it managed and no
        // error; the next one, with nothing stored, carries the reason.
        const qint64 written = file.write(bytes.data(), bytes.size());
        if (written <= 0)
            return failureOf(file, "written");
        bytes = bytes.sliced(written);
    }
    return QString();
}

QString FileSystemCalls::flush(QSaveFile& file) {
    if (!file.flush())
        return failureOf(file, "written");
    // QSaveFile::commit() syncs too, but throws away the result. EINVAL
    // and EROFS only say the file system has no sync to offer.
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS)
        return systemText(errno);
    return QString();
}

QString FileSystemCalls::commit(QSaveFile& file) {
    return file.commit() ? QString() : failureOf(file, "put in place");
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
    if (failure.isEmpty())
        failure = calls.flush(file);
    if (!failure.isEmpty()) {
        // Drops the temporary file; the target was never touched.
        file.cancelWriting();
        return failure;
    }
    return calls.commit(file);
}

}  // namespace lumeridge
