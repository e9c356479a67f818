#pragma once
// The text that pack reads: a file's bytes with one line break after them,
// as the window's panel always ends with one (a failure at the end of the
// text is then on the line after the last, and a backslash at the very end
// continues onto it).
//
// A regular file is read as the pickle reader reads one, a large one
// mapped rather than copied: a read copies it into pages the system first
// clears, which costs as much as parsing a tenth of it, where the mapping
// shares the file's own cached pages (file_bytes.h). Anything else, such as
// a pipe from another command, is read to its end.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/pickle/file_bytes.h"

namespace lumeridge::cli {

class TextFile {
public:
    // Throws core::Error: "cannot open 'PATH': REASON" or "cannot read 'PATH': REASON".
    explicit TextFile(const std::string& path);

    // The bytes and the line break after them.
    std::string_view text() const { return {data_, size_ + 1}; }
    // Throws core::Error when a mapped file got shorter after it was mapped.
    void check_whole() const;

private:
    void read_stream(const std::string& path);

    std::optional<core::FileBytes> file_;  // a regular file
    std::unique_ptr<char[]> stream_;       // the bytes of anything else
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace lumeridge::cli
