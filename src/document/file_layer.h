#pragma once
// The file layer under a save: new contents go into a temporary file in the
// target's folder, which replaces the target only once every byte of it is
// known to be on the disk, so a failure at any point leaves the old file as
// it was and nothing beside it.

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
    // Opens the temporary file unbuffered: a buffered QSaveFile holds a
    // small file's bytes until commit(), whose own flush failure it then
    // ignores and renames the empty file over the target.
    virtual QString open(QSaveFile& file);
    // Writes all of `bytes`, going on after a short write so that the
    // failure reported is the system's reason, not a count that fell short.
    virtual QString write(QSaveFile& file, QByteArrayView bytes);
    // Pushes what was written down to the disk (fsync): a file system may
    // only find out there that the data has no room.
    virtual QString flush(QSaveFile& file);
    virtual QString commit(QSaveFile& file);
};

// The calls in use; the plain ones unless replaced (nullptr restores them).
FileSystemCalls& fileSystemCalls();
void installFileSystemCalls(std::unique_ptr<FileSystemCalls> replacement);

}  // namespace lumeridge
