#pragma once
// The character classes Python's str methods use, for the Unicode version of
// CPython 3.11 (14.0).

#include <cstddef>
#include <cstdint>

// The UTF-8 arithmetic the renderer uses with these (decode_utf8,
// count_code_points) is the shared one.
#include "core/utf8.h"

namespace lumeridge::core::render {

// str.isprintable() of one character: false for the categories Cc, Cf, Cs,
// Co, Cn, Zl, Zp and Zs (except the ASCII space). Characters assigned after
// Unicode 14.0 count as unassigned, as they do in CPython 3.11.
bool is_printable(char32_t c);

// str.isspace(): what the regular expression \s matches in a str pattern.
bool is_space(char32_t c);

// A character that str.splitlines() ends a line after.
bool is_line_break(char32_t c);

// The three classes above as bits, for code that asks all of them of every
// character of a long text.
enum CharClass : std::uint8_t { kPrintable = 1, kSpace = 2, kLineBreak = 4 };

constexpr std::uint8_t ascii_classes(unsigned char c) {
    std::uint8_t bits = 0;
    if (c >= 0x20 && c < 0x7F) bits |= kPrintable;
    if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20)) bits |= kSpace;
    if ((c >= 0x0A && c <= 0x0D) || (c >= 0x1C && c <= 0x1E)) bits |= kLineBreak;
    return bits;
}

// The classes of every code point below U+10000, built on first use.
const std::uint8_t* bmp_classes();

// The classes of any code point, given bmp_classes().
inline std::uint8_t char_classes(char32_t c, const std::uint8_t* bmp) {
    if (c < 0x10000) return bmp[c];
    return is_printable(c) ? kPrintable : 0;  // no space or break beyond the BMP
}

}  // namespace lumeridge::core::render
