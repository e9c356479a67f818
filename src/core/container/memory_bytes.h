#pragma once
// Bytes already in memory, as a byte source and as random-access bytes.

#include <cstring>
#include <memory>
#include <string_view>

#include "core/error.h"
#include "core/pickle/byte_source.h"
#include "core/value/value.h"

namespace lumeridge::core::container {

// A view: whoever made it keeps the bytes alive.
class MemoryBytes : public ByteSource {
public:
    explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
    std::string_view room() const override { return bytes_; }
    std::size_t ready() const override { return bytes_.size(); }
    void bring(std::size_t) override {}

private:
    std::string_view bytes_;
};

// A stretch of bytes in memory that `owner` keeps alive.
class MemoryRange : public ExternalBytes {
public:
    MemoryRange(std::string_view bytes, std::shared_ptr<const void> owner)
        : bytes_(bytes), owner_(std::move(owner)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    void read(std::uint64_t at, std::size_t n, char* out) const override {
        if (at > bytes_.size() || n > bytes_.size() - at) throw Error("a read past the end of the bytes");
        std::memcpy(out, bytes_.data() + at, n);
    }

private:
    std::string_view bytes_;
    std::shared_ptr<const void> owner_;
};

// Part of other random-access bytes.
class ExternalSlice : public ExternalBytes {
public:
    ExternalSlice(std::shared_ptr<const ExternalBytes> base, std::uint64_t at, std::uint64_t size)
        : base_(std::move(base)), at_(at), size_(size) {}
    std::uint64_t size() const override { return size_; }
    void read(std::uint64_t at, std::size_t n, char* out) const override {
        if (at > size_ || n > size_ - at) throw Error("a read past the end of the bytes");
        base_->read(at_ + at, n, out);
    }

private:
    std::shared_ptr<const ExternalBytes> base_;
    std::uint64_t at_, size_;
};

}  // namespace lumeridge::core::container
