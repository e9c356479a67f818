#pragma once
// Number literals as Python's tokenizer reads them: integers in every base
// with single underscores between digits and no leading zeros in decimal,
// floats, and imaginary numbers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    bool exact = false;
    std::uint64_t bits = 0;
};

inline bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

[[gnu::always_inline]] inline bool is_identifier_char(char c) {
    auto u = static_cast<unsigned char>(c);
    return is_decimal_digit(c) || c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || u >= 0x80;
}

// The end of the run of decimal digits from p, 16 bytes at a time: numbers'
// lengths vary, and a byte loop's exit is a mispredicted branch per number.
[[gnu::always_inline]] inline std::size_t skip_decimal_digits(std::string_view t, std::size_t p) {
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8('0' - 1);
    const __m128i above = _mm_set1_epi8('9' + 1);
    while (p + 16 <= t.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + p));
        // Signed compares: bytes from 0x80 up are below '0'.
        const __m128i digits = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(digits));
        if (mask != 0xFFFF) return p + static_cast<unsigned>(__builtin_ctz(~mask));
        p += 16;
    }
#endif
    while (p < t.size() && is_decimal_digit(t[p])) ++p;
    return p;
}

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

// Scans the number starting at pos (a digit) in one pass and returns the
// offset just past it, or 0 when it is in any other form or malformed:
// scan_number reads those, with its own failures.
[[gnu::always_inline]] inline std::size_t scan_plain_number(std::string_view t, std::size_t pos, PlainNumber& out) {
    const char* s = t.data();
    const std::size_t n = t.size();
    std::size_t p = pos;
    if (s[p] == '0') {
        ++p;
        if (p < n && (is_decimal_digit(s[p]) || s[p] == '_')) return 0;  // leading zeros, or 0_0
    } else {
        p = skip_decimal_digits(t, p);
    }
    const std::size_t int_end = p;
    std::size_t frac_end = p;
    bool is_float = false;
    if (p < n && s[p] == '.') {
        is_float = true;
        p = skip_decimal_digits(t, p + 1);
        frac_end = p;
    }
    int exponent = 0;
    bool exponent_small = true;
    if (p < n && (s[p] | 0x20) == 'e') {
        is_float = true;
        ++p;
        bool negative = false;
        if (p < n && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
        const std::size_t digits = p;
        p = skip_decimal_digits(t, p);
        if (p == digits) return 0;
        if (p - digits <= 4) exponent = static_cast<int>(digits_value(s + digits, p - digits));
        else exponent_small = false;
        if (negative) exponent = -exponent;
    }
    if (p < n && is_identifier_char(s[p])) return 0;  // underscores, j, or a name run on
    out.exact = false;
    if (!is_float) {
        out.form = NumberForm::Decimal;
        if (int_end - pos <= 19) {
            const std::uint64_t v = digits_value(s + pos, int_end - pos);
            if (v <= static_cast<std::uint64_t>(INT64_MAX)) {
                out.exact = true;
                out.bits = v;
            }
        }
        return p;
    }
    out.form = NumberForm::Float;
    // Clinger's fast path: a significand of at most 53 bits and a power of
    // ten of at most 22 are both exact doubles, so one multiply or divide
    // rounds correctly.
    const bool int_zero = int_end - pos == 1 && s[pos] == '0';
    const std::size_t int_digits = int_zero ? 0 : int_end - pos;
    const std::size_t frac_digits = frac_end > int_end ? frac_end - int_end - 1 : 0;
    if (!exponent_small || int_digits + frac_digits > 19) return p;
    std::uint64_t m = digits_value(s + pos, int_digits);
    if (frac_digits) {
        static constexpr std::uint64_t kTens[20] = {1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL,
                                                    10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL,
                                                    100000000000ULL, 1000000000000ULL, 10000000000000ULL,
                                                    100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL,
                                                    100000000000000000ULL, 1000000000000000000ULL,
                                                    10000000000000000000ULL};
        m = m * kTens[frac_digits] + digits_value(s + int_end + 1, frac_digits);
    }
    const int e = exponent - static_cast<int>(frac_digits);
    if (m > (std::uint64_t{1} << 53) || e < -22 || e > 22) return p;
    static constexpr double kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double d = static_cast<double>(m);
    out.bits = std::bit_cast<std::uint64_t>(e >= 0 ? d * kPowers[e] : d / kPowers[-e]);
    out.exact = true;
    return p;
}


// The value of a Decimal or Float that scan_plain_number accepted but
// could not value exactly.
Value* plain_number_value(std::string_view literal, NumberForm form, Arena& arena, bool negative);
// The value of a Float that scan_plain_number accepted, as Python reads it.
double plain_float_value(std::string_view literal);

// The value of a number that scan_number accepted; with `negative`, the
// value with a minus sign before it.
Value* number_value(std::string_view literal, NumberForm form, Arena& arena, bool negative = false);

// Python's float(int): correctly rounded; nothing when the integer is beyond
// the float range.
bool int_to_double(const Value& integer, double& out);

}  // namespace lumeridge::core::literal
