#pragma once
// Pickles kept compressed (gzip, zlib, bzip2, xz and .lzma, the formats
// Python's modules and joblib write), decompressed by the system libraries
// into memory before they are read. A stream that decompresses to more than
// a stated size is refused as soon as it passes it, with no more memory
// than that size: a few kilobytes can stand for terabytes.

#include <cstddef>
#include <memory>

#include "core/container/file_kind.h"
#include "core/pickle/byte_source.h"

namespace lumeridge::core::container {

// The most a compressed file may hold once decompressed.
inline constexpr std::size_t kMaxDecompressedBytes = std::size_t{1} << 30;

// Decompressed bytes at a fixed address, as a byte source.
class DecompressedBytes : public ByteSource {
public:
    // Decompresses all of `compressed` (is_compressed(kind)). Throws Error
    // when the data is damaged, truncated, or holds more than `limit`
    // bytes.
    DecompressedBytes(ByteSource& compressed, FileKind kind, std::size_t limit = kMaxDecompressedBytes);
    ~DecompressedBytes() override;
    DecompressedBytes(const DecompressedBytes&) = delete;
    DecompressedBytes& operator=(const DecompressedBytes&) = delete;

    std::string_view room() const override { return {data_, size_}; }
    std::size_t ready() const override { return size_; }
    void bring(std::size_t) override {}

private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

// "1 GiB", "512 MiB": a limit as the messages state it.
std::string size_text(std::size_t bytes);

}  // namespace lumeridge::core::container
