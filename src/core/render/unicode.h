#pragma once
// The character classes Python's str methods use, for the Unicode version of
// CPython 3.11 (14.0).

#include <cstddef>

namespace lumeridge::core::render {

// str.isprintable() of one character: false for the categories Cc, Cf, Cs,
// Co, Cn, Zl, Zp and Zs (except the ASCII space). Characters assigned after
// Unicode 14.0 count as unassigned, as they do in CPython 3.11.
bool is_printable(char32_t c);

// str.isspace(): what the regular expression \s matches in a str pattern.
bool is_space(char32_t c);

// A character that str.splitlines() ends a line after.
bool is_line_break(char32_t c);

// Decodes the code point starting at p in valid UTF-8 that may hold
// surrogates in their 3-byte form; sets len to its byte count.
inline char32_t decode_utf8(const unsigned char* p, int& len) {
    unsigned char b = p[0];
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
    for (std::size_t k = 0; k < n; ++k) count += (static_cast<unsigned char>(s[k]) & 0xC0) != 0x80;
    return count;
}

}  // namespace lumeridge::core::render
