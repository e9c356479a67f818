#pragma once
// The UTF-8 and UTF-16 arithmetic the program shares: checking a sequence as
// Python's decoder does, decoding and counting text already known to be
// valid, finding a character's start, and appending a code point.
// Surrogate code points are written like any other (3 bytes), as Python's
// 'surrogatepass' does for pickled text, and the valid-text helpers accept
// them in that form.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumeridge::core {

// Whether `b` continues a sequence rather than starting a character.
constexpr bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The UTF-16 units that the byte `b` of valid UTF-8 adds to a count: one for
// the first byte of each character, one more for that of a four-byte
// sequence (a surrogate pair), none for the others. Counting them this way
// needs no decoding.
constexpr std::uint32_t utf16_units_of_byte(unsigned char b) {
    return std::uint32_t(!is_continuation(b)) + std::uint32_t(b >= 0xF0);
}

// Length of the valid sequence starting at text[pos] (1 to 4), or 0 when it
// is invalid as Python's decoder sees it: overlong forms, surrogates and
// anything past U+10FFFF are refused. Sets code_point when valid.
std::size_t utf8_sequence(std::string_view text, std::size_t pos, char32_t& code_point);

// Decodes the code point starting at p in valid UTF-8 that may hold
// surrogates in their 3-byte form; sets len to its byte count.
inline char32_t decode_utf8(const unsigned char* p, int& len) {
    const unsigned char b = p[0];
    if (b < 0x80) {
        len = 1;
        return b;
    }
    if (b < 0xE0) {
        len = 2;
        return (char32_t(b & 0x1F) << 6) | (p[1] & 0x3F);
    }
    if (b < 0xF0) {
        len = 3;
        return (char32_t(b & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    }
    len = 4;
    return (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
           (p[3] & 0x3F);
}

// Number of code points in valid UTF-8.
inline std::size_t count_code_points(const char* s, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t k = 0; k < n; ++k) count += !is_continuation(static_cast<unsigned char>(s[k]));
    return count;
}

// The start of the character that holds byte `pos` of UTF-8 text: `pos`
// itself unless it continues a sequence, never more than three bytes back.
inline std::size_t code_point_start(std::string_view text, std::size_t pos) {
    const std::size_t floor = pos > 3 ? pos - 3 : 0;
    while (pos > floor && is_continuation(static_cast<unsigned char>(text[pos]))) --pos;
    return pos;
}

inline void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace lumeridge::core
