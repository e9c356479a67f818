#pragma once
// Pickles kept compressed (gzip, zlib, bzip2, xz and .lzma, the formats
// Python's modules and joblib write), decompressed by the system libraries
// into memory before they are read. A stream that decompresses to more than
// a stated size is refused as soon as it passes it, with no more memory
// than that size: a few kilobytes can stand for terabytes. The size stated
// for a small file is smaller (DecompressLimit).

#include <cstddef>
#include <memory>

#include "core/container/file_kind.h"
#include "core/error.h"
#include "core/pickle/byte_source.h"

namespace lumeridge::core::container {

// The most a compressed file may hold once decompressed.
inline constexpr std::size_t kMaxDecompressedBytes = std::size_t{1} << 30;
// Past this much, a file may hold no more than kMaxRatio times its own size.
inline constexpr std::size_t kRatioFloor = std::size_t{128} << 20;
inline constexpr std::size_t kMaxRatio = 100;

// How much a compressed file may hold once decompressed. Decompressing runs
// at a few hundred MB a second and the bytes are counted as they come, so a
// bomb costs the time its bound takes: the bound on the ratio makes a file
// of a few kilobytes or megabytes that would fill gigabytes stop at the
// floor. Models compress far less than a hundredfold (trees, vectorisers,
// weights: 1 to 20 times); data that is nearly all zeros can compress
// further, and is read past the floor only under an explicit limit.
struct DecompressLimit {
    DecompressLimit() = default;
    // At most `most` bytes, however small the file: no bound on the ratio.
    // Implicit, so that a size stands for such a limit.
    DecompressLimit(std::size_t most) : most(most), ratio(0) {}
    DecompressLimit(std::size_t most, std::size_t floor, std::size_t ratio) : most(most), floor(floor), ratio(ratio) {}

    // The most a file of `compressed` bytes may hold.
    std::size_t bound(std::size_t compressed) const;

    std::size_t most = kMaxDecompressedBytes;
    // Past `floor` bytes, no more than `ratio` times the compressed size
    // (0: no such bound).
    std::size_t floor = kRatioFloor;
    std::size_t ratio = kMaxRatio;
};

// A compressed file that holds more than its limit allows.
class DecompressLimitError : public Error {
public:
    using Error::Error;
};

// Decompressed bytes at a fixed address, as a byte source.
class DecompressedBytes : public ByteSource {
public:
    // Decompresses all of `compressed` (is_compressed(kind)). Throws Error
    // when the data is damaged or truncated, DecompressLimitError when it
    // holds more than `limit` allows.
    DecompressedBytes(ByteSource& compressed, FileKind kind, DecompressLimit limit = {});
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
