#pragma once
// A regular file's bytes, read from the disk only as far as a reader gets.
// Opening a file that is not a pickle (a disk image, a video) then costs the
// few bytes the reader needs to see that, not the file's size in memory and
// time. Anything but a regular file is refused before it is read: a named
// pipe would block the open until a writer came, and a device such as
// /dev/zero never ends.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/pickle/byte_source.h"

namespace lumeridge::core {

class FileBytes : public ByteSource {
public:
    // Throws Error: "cannot open 'PATH': REASON" when it can't be opened,
    // "cannot read 'PATH': REASON" when it is no regular file.
    explicit FileBytes(const std::string& path);
    ~FileBytes() override;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    std::string_view room() const override { return {room_, size_}; }
    std::size_t ready() const override { return ready_; }
    void bring(std::size_t upto) override;

private:
    std::string path_;
    int fd_ = -1;
    char* room_ = nullptr;
    std::size_t size_ = 0;
    std::size_t ready_ = 0;
    std::size_t step_;
};

}  // namespace lumeridge::core
