#pragma once
// The text that pack reads: a file's bytes with one line break after them,
// as the window's panel always ends with one (a failure at the end of the
// text is then on the line after the last, and a backslash at the very end
// continues onto it).
//
// A large regular file is mapped rather than read: a read copies it into
// pages the system first clears, which costs as much as parsing a tenth of
// it, where the mapping shares the file's own cached pages. Pages that
// another program cuts off the file meanwhile read as zeros (the mapping
// guard), and check_whole() then fails.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/pickle/mapping_guard.h"

namespace lumeridge::cli {

class TextFile {
public:
    // Throws core::Error: "cannot open 'PATH': REASON" or "cannot read 'PATH': REASON".
    explicit TextFile(const std::string& path);
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // The bytes and the line break after them.
    std::string_view text() const { return {data_, size_ + 1}; }
    // Throws core::Error when a mapped file got shorter after it was mapped.
    void check_whole() const;

private:
    bool map(int fd);

    std::string path_;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::unique_ptr<char[]> read_;  // the bytes when read
    std::size_t span_ = 0;          // the whole mapping when mapped
    std::unique_ptr<core::MappingGuard> guard_;
    bool tail_short_ = false;       // the bytes after the last whole page came short
};

}  // namespace lumeridge::cli
