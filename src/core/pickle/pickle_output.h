#pragma once
// The bytes of a protocol-3 pickle as they are made: opcodes and the scalar
// values' encodings, written through a pointer into room made ahead, since a
// pickle of small records is a few bytes per value and a bounds check per
// byte costs as much as the writing. With a stream, what is made goes out
// whenever flush() finds enough of it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include <gmpxx.h>

namespace lumeridge::core {

class PickleOutput {
public:
    // The pickle collects in memory (take()) or, with sink, goes out in
    // pieces of about kFlushAt bytes at points where flush() is called.
    explicit PickleOutput(std::ostream* sink = nullptr);

    // Makes room for n more bytes.
    void room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - pos_) < n) grow(n);
    }
    // These write without checking for room: callers made it with room().
    void put(std::uint8_t b) { *pos_++ = static_cast<char>(b); }
    void put2(std::uint8_t a, std::uint8_t b) {
        pos_[0] = static_cast<char>(a);
        pos_[1] = static_cast<char>(b);
        pos_ += 2;
    }
    void le32(std::uint32_t v) {
        std::memcpy(pos_, &v, 4);  // little-endian machines only (see the .cpp)
        pos_ += 4;
    }

    void op(std::uint8_t b) {
        room(1);
        put(b);
    }
    void ops(std::uint8_t a, std::uint8_t b) {
        room(2);
        put2(a, b);
    }
    void raw(const char* p, std::size_t n) {
        room(n);
        std::memcpy(pos_, p, n);
        pos_ += n;
    }

    void integer(std::int64_t x);
    void big_integer(const mpz_class& x);
    void floating(double d);
    void str(std::string_view utf8);
    void bytes(std::string_view raw);
    // GLOBAL builtins.<name>
    void builtin(std::string_view name);
    void memo_put(std::uint32_t index);
    void memo_get(std::uint32_t index);

    // Writes what is made out to the stream once it passes kFlushAt. Throws
    // Error when the stream fails.
    void flush() {
        if (sink_ && static_cast<std::size_t>(pos_ - begin_) >= kFlushAt) flush_all();
    }
    void flush_all();
    // The pickle made, without a stream.
    std::string take();

    static constexpr std::size_t kFlushAt = std::size_t{1} << 16;

private:
    void grow(std::size_t n);

    std::string buf_;
    char* begin_ = nullptr;
    char* pos_ = nullptr;
    char* end_ = nullptr;
    std::ostream* sink_;
};

}  // namespace lumeridge::core
