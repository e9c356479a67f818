#include "core/render/scalar_repr.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/render/big_decimal.h"
#include "core/render/digit_pairs.h"
#include "core/render/float_digits.h"
#include "core/render/render.h"
#include "core/render/unicode.h"

namespace lumeridge::core::render {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// The number of decimal digits of v > 0.
int decimal_digits(std::uint64_t v) {
    static constexpr auto kPowersOf10 = [] {
        std::array<std::uint64_t, 20> p{};
        p[0] = 1;
        for (std::size_t k = 1; k < p.size(); ++k) p[k] = 10 * p[k - 1];
        return p;
    }();
    // 1233 / 4096 is just above log10(2): the estimate is the count or one less.
    const int estimate = ((64 - std::countl_zero(v)) * 1233) >> 12;
    return estimate + (v >= kPowersOf10[static_cast<std::size_t>(estimate)]);
}

// Writes \xNN, \uNNNN or \UNNNNNNNN at p and returns the end.
char* put_hex(char* p, char lead, std::uint32_t v, int digits) {
    *p++ = '\\';
    *p++ = lead;
    for (int k = digits - 1; k >= 0; --k) *p++ = kHex[(v >> (4 * k)) & 0xF];
    return p;
}

// The escape for an ASCII byte repr writes as two characters, or 0.
constexpr char short_escape(unsigned char b) {
    switch (b) {
    case '\\': return '\\';
    case '\t': return 't';
    case '\n': return 'n';
    case '\r': return 'r';
    default: return 0;
    }
}

// How each byte stands in a bytes repr: its text (padded to 4 bytes, so it
// is always copied whole) and its length. The single quote is escaped unless
// the repr is between double quotes; a double quote is never escaped, since
// double quotes are only chosen for bytes without one.
struct ByteEscapes {
    char text[256][4];
    std::uint8_t length[256];
};

constexpr ByteEscapes make_byte_escapes(bool escape_single_quote) {
    ByteEscapes e{};
    for (int b = 0; b < 256; ++b) {
        char* t = e.text[b];
        auto u = static_cast<unsigned char>(b);
        if (char s = short_escape(u)) {
            t[0] = '\\', t[1] = s, e.length[b] = 2;
        } else if (u == '\'' && escape_single_quote) {
            t[0] = '\\', t[1] = '\'', e.length[b] = 2;
        } else if (u >= 0x20 && u < 0x7F) {
            t[0] = static_cast<char>(u), e.length[b] = 1;
        } else {
            t[0] = '\\', t[1] = 'x', t[2] = kHex[u >> 4], t[3] = kHex[u & 0xF], e.length[b] = 4;
        }
    }
    return e;
}

constexpr ByteEscapes kEscapeSingleQuote = make_byte_escapes(true);
constexpr ByteEscapes kKeepSingleQuote = make_byte_escapes(false);

// Text appended to a string through a buffer on the stack, in batches, so
// that writing a character costs no more than a store.
class Batches {
public:
    explicit Batches(std::string& out) : out_(out) {}
    ~Batches() { flush(); }
    Batches(const Batches&) = delete;
    Batches& operator=(const Batches&) = delete;

    // Where up to n (at most kSize) bytes can be written; advance() then
    // says where the writing ended.
    char* room(std::size_t n) {
        if (kSize - used_ < n) flush();
        return buf_ + used_;
    }
    void advance(char* end) { used_ = static_cast<std::size_t>(end - buf_); }
    void put(char c) { *room(1) = c, ++used_; }
    void put(const unsigned char* from, const unsigned char* to) {
        auto n = static_cast<std::size_t>(to - from);
        if (n > kSize / 4) {
            flush();
            out_.append(reinterpret_cast<const char*>(from), n);
            return;
        }
        std::memcpy(room(n), from, n);
        used_ += n;
    }
    void flush() {
        out_.append(buf_, used_);
        used_ = 0;
    }

private:
    static constexpr std::size_t kSize = 1024;
    std::string& out_;
    std::size_t used_ = 0;
    char buf_[kSize];
};

// b, quote, each byte as escapes has it, quote.
void write_bytes_repr(std::string& out, std::string_view raw, char quote, const ByteEscapes& escapes) {
    Batches o(out);
    o.put('b');
    o.put(quote);
    // Each escape is copied as 4 bytes whatever its length, so a block of
    // 64 input bytes asks for 256 bytes of room.
    auto p = reinterpret_cast<const unsigned char*>(raw.data());
    const unsigned char* end = p + raw.size();
    while (p < end) {
        const unsigned char* stop = p + std::min<std::size_t>(static_cast<std::size_t>(end - p), 64);
        char* w = o.room(4 * 64);
        for (; p < stop; ++p) {
            std::memcpy(w, escapes.text[*p], 4);
            w += escapes.length[*p];
        }
        o.advance(w);
    }
    o.put(quote);
}

// The bytes that stand for themselves in a str repr between the quote:
// printable ASCII but the backslash and that quote.
struct PlainBytes {
    bool plain[256];
};

constexpr PlainBytes plain_between(char quote) {
    PlainBytes t{};
    for (int b = 0x20; b < 0x7F; ++b) t.plain[b] = b != '\\' && b != quote;
    return t;
}

constexpr PlainBytes kPlainInSingle = plain_between('\'');
constexpr PlainBytes kPlainInDouble = plain_between('"');

}  // namespace

ReprCounts str_counts(std::string_view utf8) {
    ReprCounts counts;
    auto p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* end = p + utf8.size();
    const std::uint8_t* bmp = nullptr;
    while (p < end) {
        std::size_t run = plain_run<true>(p, end);
        counts.base += run;
        p += run;
        if (p == end) break;
        if (*p < 0x80) {
            std::size_t w = byte_width(*p);
            counts.base += w;
            counts.escapes += w != 1;
            counts.single_quotes += *p == '\'';
            counts.double_quotes += *p == '"';
            ++p;
            continue;
        }
        if (!bmp) bmp = bmp_classes();
        int len;
        char32_t c = decode_utf8(p, len);
        if (char_classes(c, bmp) & kPrintable) {
            ++counts.base;
        } else {
            counts.base += escape_width(c);
            ++counts.escapes;
        }
        p += len;
    }
    return counts;
}

ReprCounts bytes_counts(std::string_view raw) {
    ReprCounts counts;
    auto p = reinterpret_cast<const unsigned char*>(raw.data());
    const std::size_t n = raw.size();
    std::size_t k = 0;
#if defined(__SSE2__)
    // A byte is 4 wide (\xNN), less 3 if printable, less 2 if \t \n \r,
    // plus 1 if the backslash. Each class is counted 16 lanes at a time, in
    // byte counters summed up before they can wrap.
    std::size_t printable = 0, short_escapes = 0, backslashes = 0;
    const __m128i zero = _mm_setzero_si128();
    auto total = [&](__m128i lanes) {
        __m128i sums = _mm_sad_epu8(lanes, zero);
        return static_cast<std::size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
    };
    while (n - k >= 16) {
        const std::size_t blocks = std::min<std::size_t>((n - k) / 16, 255);
        __m128i print = zero, escape = zero, backslash = zero, single = zero, dbl = zero;
        for (std::size_t i = 0; i < blocks; ++i, k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
            // Compared as signed bytes: from 0x80 on they are below 0x20.
            print = _mm_sub_epi8(print, _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)),
                                                      _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F))));
            escape = _mm_sub_epi8(escape, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                                       _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                                                    _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))));
            backslash = _mm_sub_epi8(backslash, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
            single = _mm_sub_epi8(single, _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')));
            dbl = _mm_sub_epi8(dbl, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
        }
        printable += total(print);
        short_escapes += total(escape);
        backslashes += total(backslash);
        counts.single_quotes += total(single);
        counts.double_quotes += total(dbl);
    }
    counts.base = 4 * k - 3 * printable - 2 * short_escapes + backslashes;
#endif
    for (; k < n; ++k) {
        counts.base += byte_width(p[k]);
        counts.single_quotes += p[k] == '\'';
        counts.double_quotes += p[k] == '"';
    }
    return counts;
}

std::size_t append_str_repr_width(std::string& out, std::string_view utf8) {
    // Most short texts (names, keys) are printable ASCII without quotes.
    auto p = reinterpret_cast<const unsigned char*>(utf8.data());
    if (plain_run<true>(p, p + utf8.size()) == utf8.size()) {
        // A short one goes in with its quotes as one piece.
        if (utf8.size() <= 62) {
            char text[64];
            text[0] = '\'';
            std::memcpy(text + 1, utf8.data(), utf8.size());
            text[utf8.size() + 1] = '\'';
            out.append(text, utf8.size() + 2);
        } else {
            out += '\'';
            out.append(utf8);
            out += '\'';
        }
        return utf8.size() + 2;
    }
    ReprCounts counts = str_counts(utf8);
    append_str_repr(out, utf8, counts);
    return counts.width();
}

void append_str_repr(std::string& out, std::string_view utf8) { append_str_repr(out, utf8, str_counts(utf8)); }

void append_str_repr(std::string& out, std::string_view utf8, const ReprCounts& counts) {
    const char quote = counts.use_double_quotes() ? '"' : '\'';
    // With no quote to escape, the text is written as it is, but for a final
    // line break: a line cut from a text often has no other escape.
    constexpr std::size_t kNo = std::string_view::npos;
    const std::size_t tail = counts.escapes == 0                                  ? 0
                             : counts.escapes == 1 && utf8.ends_with('\n')        ? 1
                             : counts.escapes == 2 && utf8.ends_with("\r\n")      ? 2
                                                                                 : kNo;
    if (tail != kNo && (counts.single_quotes == 0 || counts.double_quotes == 0)) {
        constexpr std::string_view kEscapedEnd = "\\r\\n";
        out += quote;
        out.append(utf8.data(), utf8.size() - tail);
        if (tail) out.append(kEscapedEnd.substr(kEscapedEnd.size() - 2 * tail));
        out += quote;
        return;
    }
    // Escaped texts are rare enough to be written a character at a time,
    // through a buffer appended in batches.
    Batches o(out);
    o.put(quote);
    auto p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* end = p + utf8.size();
    const std::uint8_t* bmp = nullptr;
    const bool* plain = (quote == '"' ? kPlainInDouble : kPlainInSingle).plain;
    while (p < end) {
        const unsigned char* run = p;
        while (p < end && plain[*p]) ++p;
        o.put(run, p);
        if (p == end) break;
        char* w = o.room(10);
        if (*p < 0x80) {
            if (*p == static_cast<unsigned char>(quote)) {
                *w++ = '\\';
                *w++ = quote;
            } else if (char e = short_escape(*p)) {
                *w++ = '\\';
                *w++ = e;
            } else if (*p >= 0x20 && *p < 0x7F) {
                *w++ = static_cast<char>(*p);  // the other quote
            } else {
                w = put_hex(w, 'x', *p, 2);
            }
            o.advance(w);
            ++p;
            continue;
        }
        if (!bmp) bmp = bmp_classes();
        int len;
        char32_t c = decode_utf8(p, len);
        if (char_classes(c, bmp) & kPrintable) {
            std::memcpy(w, p, static_cast<std::size_t>(len));
            w += len;
        } else if (c < 0x100) {
            w = put_hex(w, 'x', c, 2);
        } else if (c < 0x10000) {
            w = put_hex(w, 'u', c, 4);
        } else {
            w = put_hex(w, 'U', c, 8);
        }
        o.advance(w);
        p += len;
    }
    o.put(quote);
}

void append_bytes_repr(std::string& out, std::string_view raw, bool bytearray_quotes) {
    ReprCounts counts = bytes_counts(raw);
    if (!bytearray_quotes || counts.single_quotes == 0) {
        append_bytes_repr(out, raw, counts);
        return;
    }
    // Every single quote escaped, whichever quote surrounds them.
    write_bytes_repr(out, raw, counts.use_double_quotes() ? '"' : '\'', kEscapeSingleQuote);
}

void append_bytes_repr(std::string& out, std::string_view raw, const ReprCounts& counts) {
    const bool use_double = counts.use_double_quotes();
    write_bytes_repr(out, raw, use_double ? '"' : '\'', use_double ? kKeepSingleQuote : kEscapeSingleQuote);
}

void append_float(std::string& out, double d, bool add_dot_0, bool with_sign) {
    if (std::isnan(d)) {
        // CPython never signs a NaN by its sign bit, only by request.
        out += with_sign ? "+nan" : "nan";
        return;
    }
    const char sign = std::signbit(d) ? '-' : with_sign ? '+' : 0;
    if (std::isinf(d) || d == 0.0) {
        char text[8];
        char* o = text;
        if (sign) *o++ = sign;
        if (std::isinf(d)) {
            std::memcpy(o, "inf", 3);
            o += 3;
        } else {
            *o++ = '0';
            if (add_dot_0) *o++ = '.', *o++ = '0';
        }
        out.append(text, static_cast<std::size_t>(o - text));
        return;
    }
    const FloatDigits shortest = shortest_digits(std::fabs(d));
    const std::uint64_t v = shortest.digits;
    const int ndigits = decimal_digits(v);
    const int decpt = ndigits + shortest.exponent;  // digits[0..decpt) stand before the point
    // The text is made in place around the digits, which end at text + 40:
    // the blocks' leading zeros before them are the zeros of "0.000ddd",
    // and every move is a fixed-size copy within the buffer, so no step
    // costs a call or a branch on the number's length.
    char text[64];
    char* digits = text + 40 - ndigits;
    put_8_digits(text + 16, static_cast<std::uint32_t>(v / 10'000'000'000'000'000ULL));
    put_8_digits(text + 24, static_cast<std::uint32_t>(v / 100'000'000 % 100'000'000));
    put_8_digits(text + 32, static_cast<std::uint32_t>(v % 100'000'000));
    char* start;
    char* end;
    // Python's form: d[.ddd]e+XX (two exponent digits at least) for decimal
    // exponents below -4 or from 16 on; between them, positional.
    if (decpt <= -4 || decpt > 16) {
        start = digits - 1;
        start[0] = digits[0];
        digits[0] = '.';
        end = ndigits > 1 ? digits + ndigits : digits;
        const int e = decpt - 1;
        *end++ = 'e';
        *end++ = e < 0 ? '-' : '+';
        const int mag = e < 0 ? -e : e;
        if (mag >= 100) *end++ = static_cast<char>('0' + mag / 100);
        std::memcpy(end, kDigitPairs + 2 * (mag % 100), 2);
        end += 2;
    } else if (decpt <= 0) {
        start = digits - 2 + decpt;  // "0." and then -decpt of the blocks' zeros
        start[0] = '0';
        start[1] = '.';
        end = digits + ndigits;
    } else if (decpt >= ndigits) {
        start = digits;
        std::memcpy(digits + ndigits, "0000000000000000", 16);  // decpt <= 16
        end = digits + decpt;
        if (add_dot_0) {
            end[0] = '.';
            end[1] = '0';
            end += 2;
        }
    } else {
        // The decpt <= 16 digits before the point move one to the left; the
        // at most 16 after it are put back where the move wrote over them.
        char head[16], tail[16];
        std::memcpy(head, digits, 16);
        std::memcpy(tail, digits + decpt, 16);
        start = digits - 1;
        std::memcpy(start, head, 16);
        std::memcpy(digits + decpt, tail, 16);
        digits[decpt - 1] = '.';
        end = digits + ndigits;
    }
    if (sign) *--start = sign;
    out.append(start, static_cast<std::size_t>(end - start));
}

void append_complex(std::string& out, double re, double im) {
    if (re == 0.0 && !std::signbit(re)) {
        append_float(out, im, false, false);
        out += 'j';
        return;
    }
    out += '(';
    append_float(out, re, false, false);
    append_float(out, im, false, true);
    out += "j)";
}

void append_int(std::string& out, const Value& v) {
    if (v.kind == Kind::Bool) {
        out += v.b ? '1' : '0';
        return;
    }
    if (!v.big) {
        // Written as blocks of 8 digits from the pair table, the common small
        // number as one block, and read from the first digit that counts.
        char text[32];
        const std::uint64_t u = v.i < 0 ? 0 - static_cast<std::uint64_t>(v.i) : static_cast<std::uint64_t>(v.i);
        put_8_digits(text + 24, static_cast<std::uint32_t>(u % 100'000'000));
        if (u >= 100'000'000) {
            const std::uint64_t high = u / 100'000'000;  // below 2^64 / 10^8, under 10^12
            put_8_digits(text + 16, static_cast<std::uint32_t>(high % 100'000'000));
            put_8_digits(text + 8, static_cast<std::uint32_t>(high / 100'000'000));
        }
        char* start = text + 32 - (u ? decimal_digits(u) : 1);
        if (v.i < 0) *--start = '-';
        out.append(start, static_cast<std::size_t>(text + 32 - start));
        return;
    }
    append_big_decimal(out, v.bigint->get_mpz_t());
}

std::size_t big_int_width_bound(const Value& v) {
    mpz_srcptr z = v.bigint->get_mpz_t();
    return mpz_sizeinbase(z, 10) + (mpz_sgn(z) < 0);
}

}  // namespace lumeridge::core::render

namespace lumeridge::core {

std::string py_repr_float(double d) {
    std::string out;
    render::append_float(out, d, true, false);
    return out;
}

std::string py_repr_complex(double re, double im) {
    std::string out;
    render::append_complex(out, re, im);
    return out;
}

std::string py_repr_str(std::string_view utf8) {
    std::string out;
    render::append_str_repr(out, utf8);
    return out;
}

std::string py_repr_bytes(std::string_view raw) {
    std::string out;
    render::append_bytes_repr(out, raw);
    return out;
}

}  // namespace lumeridge::core
