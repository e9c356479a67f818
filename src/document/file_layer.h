#pragma once
// The file layer under a save: new contents go into a temporary file in the
// target's folder, which replaces the target only once it is complete, so a
// failure at any point leaves the old file as it was and nothing beside it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

class QSaveFile;

namespace lumeridge {

// Replaces the contents of the file at `path` (creating it if needed).
// Returns the failure's text, or "" on success.
QString replaceFileContents(const QString& path, const QByteArray& bytes);

// The steps where the file layer meets the operating system. Each returns
// the failure's text, or "" on success. Tests install a subclass that fails
// at a chosen point (a full disk, a write cut off half-way, a folder that
// can't be written), which root's disregard of permissions makes hard to
// bring about for real.
class FileSystemCalls {
public:
    virtual ~FileSystemCalls() = default;
    virtual QString open(QSaveFile& file);
    virtual QString write(QSaveFile& file, QByteArrayView bytes);
    virtual QString commit(QSaveFile& file);
};

// The calls in use; the plain ones unless replaced (nullptr restores them).
FileSystemCalls& fileSystemCalls();
void installFileSystemCalls(std::unique_ptr<FileSystemCalls> replacement);

}  // namespace lumeridge
