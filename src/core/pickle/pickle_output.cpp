/*
 * Encodes scalar values, names and memo references as protocol 3 opcodes in a growing buffer,
 * choosing short forms where the value allows. Each encoder first reserves the most it can need
 * with room(), then writes through pos_ unchecked. Finished bytes either stay in the buffer until
 * take(), or go to the stream, which empties the buffer for reuse.
 */
#include "core/pickle/pickle_output.h"

#include <algorithm>
#include <bit>

#include "core/error.h"
#include "core/pickle/opcodes.h"

namespace lumeridge::core {

using namespace pickle_op;

static_assert(std::endian::native == std::endian::little,
              "PickleOutput stores the pickle's little-endian fields straight from memory");

namespace {

// Most strings of a pickle are a few bytes long, where the call to memcpy
// costs more than the copy: up to 16 bytes go in two overlapping moves.
inline void copy_chars(char* to, const char* from, std::size_t n) {
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        // Both ends are loaded before either is stored. For n = 11, head covers bytes 0 to 7 and
        // tail bytes 3 to 10, so the overlap is simply written twice with the same values.
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0) {
        // Three stores cover every length here: n = 3 writes bytes 0, 1, 2, n = 2 writes 0, 1, 1,
        // and n = 1 writes byte 0 three times.
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

}  // namespace

PickleOutput::PickleOutput(std::ostream* sink) : sink_(sink) {
    // The margin above kFlushAt takes what is written between two flush() calls before the buffer
    // has to grow.
    buf_.resize(sink ? kFlushAt + 4096 : 4096);
    begin_ = pos_ = buf_.data();
    end_ = begin_ + buf_.size();
}

// Resizing may move the buffer, so the position is kept as an offset and all three pointers are
// set anew. A pointer into the buffer taken before room() must not be used after it.
void PickleOutput::grow(std::size_t n) {
    const std::size_t used = static_cast<std::size_t>(pos_ - begin_);
    buf_.resize(std::max(buf_.size() * 2, used + n));
    begin_ = buf_.data();
    pos_ = begin_ + used;
    end_ = begin_ + buf_.size();
}

// flush() leaves anything below kFlushAt waiting, so the tail of a pickle reaches the stream only
// when this is called directly.
void PickleOutput::flush_all() {
    if (!sink_) return;
    sink_->write(begin_, pos_ - begin_);
    if (!*sink_) throw Error("writing the pickle failed");
    pos_ = begin_;
}

std::string PickleOutput::take() {
    // The buffer is longer than what was written, so it is cut at pos_ before being handed over.
    buf_.resize(static_cast<std::size_t>(pos_ - begin_));
    begin_ = pos_ = end_ = nullptr;
    return std::move(buf_);
}

void PickleOutput::integer(std::int64_t x) {
    // Ten bytes are the opcode, the length and the full eight-byte copy made below, even when
    // fewer of them count.
    room(10);
    if (x >= 0 && x <= 0xFF) {
        put2(BININT1, static_cast<std::uint8_t>(x));
    } else if (x >= 0 && x <= 0xFFFF) {
        put(BININT2);
        put2(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x >> 8));
    } else if (x >= INT32_MIN && x <= INT32_MAX) {
        put(BININT);
        le32(static_cast<std::uint32_t>(x));
    } else {
        // Shortest two's complement that keeps the sign bit right: a byte
        // can go while it only repeats the sign of the byte below it.
        auto u = static_cast<std::uint64_t>(x);
        int n = 8;
        // 2147483648 stops at n = 5: byte 4 is zero, but byte 3 is 0x80 and would read as negative
        // without it.
        while (n > 1) {
            auto top = static_cast<std::uint8_t>(u >> (8 * (n - 1)));
            auto next_sign = static_cast<std::uint8_t>(u >> (8 * (n - 2))) & 0x80;
            if ((top == 0 && !next_sign) || (top == 0xFF && next_sign)) --n;
            else break;
        }
        put2(LONG1, static_cast<std::uint8_t>(n));
        std::memcpy(pos_, &u, 8);
        pos_ += n;
    }
}

// LONG1/LONG4: the shortest little-endian two's complement. The magnitude's
// limbs are the number's bytes in order on this machine; a negative number
// is their complement plus one.
void PickleOutput::big_integer(const mpz_class& x) {
    const mpz_srcptr z = x.get_mpz_t();
    const bool negative = mpz_sgn(z) < 0;
    // A magnitude of 64 bits gets 9 bytes, the last one for the sign. Zero counts as one bit and
    // takes one byte.
    std::size_t n = mpz_sizeinbase(z, 2) / 8 + 1;  // the magnitude's bytes plus room for the sign bit
    if (n > INT32_MAX) throw Error("cannot write an integer this large in protocol 3");
    room(5 + n);
    char* head = pos_;
    unsigned char* body = reinterpret_cast<unsigned char*>(head + (n < 256 ? 2 : 5));
    const std::size_t magnitude = mpz_size(z) * sizeof(mp_limb_t);
    // Limbs are whole words, so they can be longer or shorter than n. With 8-byte limbs, a 65-bit
    // number has 16 bytes of which 9 are taken, and a 64-bit one has 8 and needs a zero added.
    std::memcpy(body, mpz_limbs_read(z), std::min(magnitude, n));
    if (magnitude < n) std::memset(body + magnitude, 0, n - magnitude);
    if (negative) {
        unsigned carry = 1;
        for (std::size_t k = 0; k < n; ++k) {
            unsigned v = static_cast<unsigned char>(~body[k]) + carry;
            body[k] = static_cast<unsigned char>(v);
            carry = v >> 8;
        }
        // One byte shorter may already carry the sign.
        if (n > 1 && body[n - 1] == 0xFF && (body[n - 2] & 0x80)) --n;
    }
    // The body was placed for a five-byte header. For -2^2039, n drops from 256 to 255, which
    // calls for the two-byte header, so the body moves down; the ranges overlap, hence memmove.
    if (n < 256 && body != reinterpret_cast<unsigned char*>(head + 2)) {
        std::memmove(head + 2, body, n);  // 256 bytes before the shortening
        body = reinterpret_cast<unsigned char*>(head + 2);
    }
    if (n < 256) {
        head[0] = static_cast<char>(LONG1);
        head[1] = static_cast<char>(n);
    } else {
        head[0] = static_cast<char>(LONG4);
        const auto len = static_cast<std::uint32_t>(n);
        std::memcpy(head + 1, &len, 4);
    }
    pos_ = reinterpret_cast<char*>(body) + n;
}

void PickleOutput::floating(double d) {
    room(9);
    put(BINFLOAT);
    // BINFLOAT is big-endian, unlike the other numbers here. Swapping the raw bits keeps -0.0 and
    // NaN payloads exact.
    const std::uint64_t big_endian = __builtin_bswap64(std::bit_cast<std::uint64_t>(d));
    std::memcpy(pos_, &big_endian, 8);
    pos_ += 8;
}

void PickleOutput::str(std::string_view s) {
    if (s.size() > 0xFFFFFFFFu) throw Error("cannot write a str longer than 4 GiB in protocol 3");
    room(5 + s.size());
    put(BINUNICODE);
    // The length counts UTF-8 bytes, not code points.
    le32(static_cast<std::uint32_t>(s.size()));
    copy_chars(pos_, s.data(), s.size());
    pos_ += s.size();
}

void PickleOutput::bytes(std::string_view s) {
    if (s.size() > 0xFFFFFFFFu) throw Error("cannot write bytes longer than 4 GiB in protocol 3");
    room(5 + s.size());
    if (s.size() < 256) {
        put2(SHORT_BINBYTES, static_cast<std::uint8_t>(s.size()));
    } else {
        put(BINBYTES);
        le32(static_cast<std::uint32_t>(s.size()));
    }
    copy_chars(pos_, s.data(), s.size());
    pos_ += s.size();
}

void PickleOutput::builtin(std::string_view name) {
    // Eleven is the opcode, the nine bytes of the module line and the closing newline. Newlines
    // end both fields, so name must not contain one.
    room(11 + name.size());
    put(GLOBAL);
    std::memcpy(pos_, "builtins\n", 9);
    pos_ += 9;
    std::memcpy(pos_, name.data(), name.size());
    pos_ += name.size();
    put('\n');
}

void PickleOutput::memo_put(std::uint32_t index) {
    room(5);
    if (index < 256) {
        put2(BINPUT, static_cast<std::uint8_t>(index));
    } else {
        put(LONG_BINPUT);
        le32(index);
    }
}

// The index must be one already given to memo_put(); the width of its encoding follows the same
// limit of 256.
void PickleOutput::memo_get(std::uint32_t index) {
    room(5);
    if (index < 256) {
        put2(BINGET, static_cast<std::uint8_t>(index));
    } else {
        put(LONG_BINGET);
        le32(index);
    }
}

}  // namespace lumeridge::core
