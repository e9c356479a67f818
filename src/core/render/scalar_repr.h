#pragma once
// Python's repr() of scalars, written into a caller's buffer, and the widths
// of those reprs in code points without writing them.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/value/value.h"

namespace lumeridge::core::render {

// Counts that decide the width of a text's repr. Quotes are counted apart
// because which quote repr picks, and so whether the quotes need escapes,
// depends on the whole text.
struct ReprCounts {
    std::size_t base = 0;  // code points of the escaped body, each quote as 1
    std::size_t single_quotes = 0;
    std::size_t double_quotes = 0;

    ReprCounts& operator+=(const ReprCounts& o) {
        base += o.base;
        single_quotes += o.single_quotes;
        double_quotes += o.double_quotes;
        return *this;
    }
    // Width of the whole repr, quotes included (without the b of bytes).
    std::size_t width() const {
        bool use_double = single_quotes > 0 && double_quotes == 0;
        return base + 2 + (use_double ? 0 : single_quotes);
    }
};

// Width in the body of a str repr of one code point (a quote counts 1).
std::size_t str_char_width(char32_t c);
// Width of one byte in the body of a bytes repr (a quote counts 1).
inline std::size_t byte_width(unsigned char b) {
    if (b == '\\' || b == '\t' || b == '\n' || b == '\r') return 2;
    return b >= 0x20 && b < 0x7F ? 1 : 4;
}

ReprCounts str_counts(std::string_view utf8);
ReprCounts bytes_counts(std::string_view raw);

// Width of repr(text) in code points, or any number above cap once it is
// known to exceed cap (which stops the scan early).
std::size_t str_repr_width(std::string_view utf8, std::size_t cap);
std::size_t bytes_repr_width(std::string_view raw, std::size_t cap, bool bytearray_quotes = false);  // b included

void append_str_repr(std::string& out, std::string_view utf8);
// The same, returning the width of what it wrote.
std::size_t append_str_repr_width(std::string& out, std::string_view utf8);
// b'...'. bytearray's repr differs in one point: it escapes every single
// quote, even between double quotes.
void append_bytes_repr(std::string& out, std::string_view raw, bool bytearray_quotes = false);
// add_dot_0: 1.0 rather than 1 (float repr does, complex parts don't);
// with_sign: a + before non-negative values and nan (complex imaginary parts).
void append_float(std::string& out, double d, bool add_dot_0, bool with_sign);
void append_complex(std::string& out, double re, double im);
void append_int(std::string& out, const Value& v);  // Int or Bool's integer value
// Width of the int's decimal repr, or above cap when it surely exceeds it.
std::size_t int_repr_width(const Value& v, std::size_t cap);

}  // namespace lumeridge::core::render
