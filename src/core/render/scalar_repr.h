#pragma once
// Python's repr() of scalars, written into a caller's buffer, and the widths
// of those reprs in code points without writing them.

#include <array>
#include <bit>
#include <cstddef>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/value/value.h"

namespace lumeridge::core::render {

// Counts that decide the width of a text's repr. Quotes are counted apart
// because which quote repr picks, and so whether the quotes need escapes,
// depends on the whole text.
struct ReprCounts {
    std::size_t base = 0;  // code points of the escaped body, each quote as 1
    std::size_t single_quotes = 0;
    std::size_t double_quotes = 0;
    std::size_t escapes = 0;  // str only: characters other than quotes written as escapes

    ReprCounts& operator+=(const ReprCounts& o) {
        base += o.base;
        single_quotes += o.single_quotes;
        double_quotes += o.double_quotes;
        escapes += o.escapes;
        return *this;
    }
    bool use_double_quotes() const { return single_quotes > 0 && double_quotes == 0; }
    // Width of the whole repr, quotes included (without the b of bytes).
    std::size_t width() const { return base + 2 + (use_double_quotes() ? 0 : single_quotes); }
};

// Width of one ASCII character in the body of a str repr, or of one byte in
// a bytes repr (a quote counts 1).
constexpr std::size_t byte_width(unsigned char b) {
    if (b == '\\' || b == '\t' || b == '\n' || b == '\r') return 2;
    return b >= 0x20 && b < 0x7F ? 1 : 4;
}
// Width of the escape of a character beyond ASCII that isn't printable.
constexpr std::size_t escape_width(char32_t c) { return c < 0x100 ? 4 : (c < 0x10000 ? 6 : 10); }

namespace detail {
// Whether each byte is plain ASCII as plain_run takes it, without the space
// ([0]) and with it ([1]).
constexpr auto kPlainBytes = [] {
    std::array<std::array<bool, 256>, 2> plain{};
    for (int b = 0x20; b < 0x7F; ++b) {
        bool quote_or_backslash = b == '\\' || b == '\'' || b == '"';
        plain[0][static_cast<std::size_t>(b)] = !quote_or_backslash && b != ' ';
        plain[1][static_cast<std::size_t>(b)] = !quote_or_backslash;
    }
    return plain;
}();
}  // namespace detail

// The length of the run from p on (at most end - p) of printable ASCII that
// stands for itself in any repr: all but the quotes and the backslash, and
// but the space too unless with_space.
template <bool with_space>
std::size_t plain_run(const unsigned char* p, const unsigned char* end) {
    const unsigned char* q = p;
#if defined(__SSE2__)
    // Runs are often short: one block of 16 usually holds the run and its
    // end, so the loop rarely turns and the run costs no branch per byte.
    const __m128i least = _mm_set1_epi8(with_space ? 0x20 : 0x21);
    while (end - q >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        // Signed, bytes from 0x80 on are below the least too.
        __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, least), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
        stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
        stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')));
        stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
        if (auto mask = static_cast<unsigned>(_mm_movemask_epi8(stop)))
            return static_cast<std::size_t>(q - p) + static_cast<std::size_t>(std::countr_zero(mask));
        q += 16;
    }
#endif
    while (q < end && detail::kPlainBytes[with_space][*q]) ++q;
    return static_cast<std::size_t>(q - p);
}

ReprCounts str_counts(std::string_view utf8);
ReprCounts bytes_counts(std::string_view raw);

void append_str_repr(std::string& out, std::string_view utf8);
// The same with utf8's counts already known.
void append_str_repr(std::string& out, std::string_view utf8, const ReprCounts& counts);
// The same, returning the width of what it wrote.
std::size_t append_str_repr_width(std::string& out, std::string_view utf8);
// b'...'. bytearray's repr differs in one point: it escapes every single
// quote, even between double quotes.
void append_bytes_repr(std::string& out, std::string_view raw, bool bytearray_quotes = false);
// A bytes repr with raw's counts already known.
void append_bytes_repr(std::string& out, std::string_view raw, const ReprCounts& counts);
// add_dot_0: 1.0 rather than 1 (float repr does, complex parts don't);
// with_sign: a + before non-negative values and nan (complex imaginary parts).
void append_float(std::string& out, double d, bool add_dot_0, bool with_sign);
void append_complex(std::string& out, double re, double im);
void append_int(std::string& out, const Value& v);  // Int or Bool's integer value
// Digits of a big int's decimal repr, its sign included: exact or one too many.
std::size_t big_int_width_bound(const Value& v);

}  // namespace lumeridge::core::render
