#pragma once
// Number literals as Python's tokenizer reads them: integers in every base
// with single underscores between digits and no leading zeros in decimal,
// floats, and imaginary numbers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/literal/source_text.h"
#include "core/value/value.h"

namespace lumeridge::core::literal {

enum class NumberForm : std::uint8_t { Decimal, Hex, Octal, Binary, Float, Imaginary };

// Scans the number starting at pos (a digit, or a '.' before a digit) and
// returns the offset just past it; fails on a malformed number.
std::size_t scan_number(const SourceText& src, std::size_t pos, NumberForm& form);

// A number in the forms pretty-printed values are made of: decimal digits
// with an optional fraction and exponent, no underscores, no other base,
// not imaginary. `exact` says that `bits` holds its value: an int64 for a
// Decimal of up to 19 digits that fits, or a double's bits for a Float
// whose digits and power of ten convert exactly in one operation.
struct PlainNumber {
    NumberForm form = NumberForm::Decimal;
    bool plain = false;  // scan_plain_number read it
    bool exact = false;
    std::uint64_t bits = 0;
};

// Scans the number starting at pos (a digit) in one pass and returns the
// offset just past it, or 0 when it is in any other form or malformed:
// scan_number reads those, with its own failures.
std::size_t scan_plain_number(std::string_view text, std::size_t pos, PlainNumber& out);

// Eight ASCII digits from s as a number: the pairs, then the quads, then
// the halves combined by multiplies, where a byte loop is a chain of eight
// dependent multiply-adds.
[[gnu::always_inline]] inline std::uint64_t eight_digits(const char* s) {
    std::uint64_t v;
    std::memcpy(&v, s, 8);  // the first digit in the low byte (little-endian)
    v -= 0x3030303030303030ULL;
    v = v * 10 + (v >> 8);  // each even byte: two digits' value
    constexpr std::uint64_t kPairs = 0x000000FF000000FFULL;
    return ((v & kPairs) * (100 + (1000000ULL << 32)) + ((v >> 16) & kPairs) * (1 + (10000ULL << 32))) >> 32;
}

// The value of up to 19 decimal digits (all digits) from s.
[[gnu::always_inline]] inline std::uint64_t digits_value(const char* s, std::size_t n) {
    std::uint64_t v = 0;
    while (n >= 8) {
        v = v * 100000000ULL + eight_digits(s);
        s += 8;
        n -= 8;
    }
    for (; n > 0; --n) v = v * 10 + static_cast<unsigned>(*s++ - '0');
    return v;
}

// The value of a Decimal or Float that scan_plain_number accepted but
// could not value exactly.
Value* plain_number_value(std::string_view literal, NumberForm form, Arena& arena, bool negative);

// The value of a number that scan_number accepted; with `negative`, the
// value with a minus sign before it.
Value* number_value(std::string_view literal, NumberForm form, Arena& arena, bool negative = false);

// Python's float(int): correctly rounded; nothing when the integer is beyond
// the float range.
bool int_to_double(const Value& integer, double& out);

}  // namespace lumeridge::core::literal
