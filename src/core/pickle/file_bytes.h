#pragma once
// A regular file's bytes, read from the disk only as far as a reader gets.
// Opening a file that is not a pickle (a disk image, a video) then costs the
// few bytes the reader needs to see that, not the file's size in memory and
// time. Anything but a regular file is refused before it is read: a named
// pipe would block the open until a writer came, and a device such as
// /dev/zero never ends.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/pickle/byte_source.h"
#include "core/pickle/mapping_guard.h"

namespace lumeridge::core {

// How the bytes get into memory. Read: copied in by the system's reads.
// Map: a large file is mapped, so that its bytes cost neither a copy nor
// fresh pages (the file's own pages are shared with the system's cache);
// a page that another program cut off the file after the open reads as
// zeros and shrank() then says so (mapping_guard.h). A value that lives on
// while others may rewrite the file (the window's) is read; a command that
// checks shrank() once it is done maps.
enum class FileAccess { Read, Map };

class FileBytes : public ByteSource {
public:
    // Throws Error: "cannot open 'PATH': REASON" when it can't be opened,
    // "cannot read 'PATH': REASON" when it is no regular file. `spare`
    // bytes follow the file's own in memory for the owner to write (a
    // parser's end mark), never part of room().
    explicit FileBytes(const std::string& path, FileAccess access = FileAccess::Read, std::size_t spare = 0);
    ~FileBytes() override;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    std::string_view room() const override { return {room_, size_}; }
    std::size_t ready() const override { return ready_; }
    void bring(std::size_t upto) override;
    // A mapped file's pages before `before` leave this process's memory;
    // read again, they come back from the system's cache of the file.
    void forget(std::size_t before) override;

    // The spare bytes, right after room()'s.
    std::span<char> spare() { return {room_ + size_, spare_}; }

    // Whether a mapped file turned out shorter than it was at the open: the
    // bytes past its new end read as zeros.
    bool shrank() const { return guard_ && guard_->shrank(); }
    // Throws Error when shrank().
    void check_whole() const;

private:
    bool map_whole();

    std::string path_;
    int fd_ = -1;
    char* room_ = nullptr;
    std::size_t size_ = 0;
    std::size_t spare_;
    std::size_t span_ = 0;  // the whole mapping when mapped
    std::size_t ready_ = 0;
    std::size_t forgotten_ = 0;
    std::size_t step_;
    std::unique_ptr<MappingGuard> guard_;  // set while the file is mapped
};

}  // namespace lumeridge::core
