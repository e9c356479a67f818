#include "core/render/scalar_repr.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/render/render.h"
#include "core/render/unicode.h"

namespace lumeridge::core::render {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_hex(std::string& out, char lead, std::uint32_t v, int digits) {
    out += '\\';
    out += lead;
    for (int k = digits - 1; k >= 0; --k) out += kHex[(v >> (4 * k)) & 0xF];
}

char quote_of(std::string_view text) {
    bool single = text.find('\'') != std::string_view::npos;
    bool dbl = single && text.find('"') != std::string_view::npos;
    return single && !dbl ? '"' : '\'';
}

bool plain_ascii(unsigned char b, char quote) {
    return b >= 0x20 && b < 0x7F && b != '\\' && b != static_cast<unsigned char>(quote);
}

// The escape for an ASCII byte repr writes as two characters, or 0.
char short_escape(unsigned char b) {
    switch (b) {
    case '\\': return '\\';
    case '\t': return 't';
    case '\n': return 'n';
    case '\r': return 'r';
    default: return 0;
    }
}

}  // namespace

std::size_t str_char_width(char32_t c) {
    if (c < 0x80) return byte_width(static_cast<unsigned char>(c));
    if (is_printable(c)) return 1;
    return c < 0x100 ? 4 : (c < 0x10000 ? 6 : 10);
}

ReprCounts str_counts(std::string_view utf8) {
    ReprCounts counts;
    auto p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* end = p + utf8.size();
    while (p < end) {
        if (*p < 0x80) {
            counts.base += byte_width(*p);
            counts.single_quotes += *p == '\'';
            counts.double_quotes += *p == '"';
            ++p;
            continue;
        }
        int len;
        char32_t c = decode_utf8(p, len);
        counts.base += str_char_width(c);
        p += len;
    }
    return counts;
}

ReprCounts bytes_counts(std::string_view raw) {
    ReprCounts counts;
    for (unsigned char b : raw) {
        counts.base += byte_width(b);
        counts.single_quotes += b == '\'';
        counts.double_quotes += b == '"';
    }
    return counts;
}

std::size_t str_repr_width(std::string_view utf8, std::size_t cap) {
    // At most 4 bytes per code point, at least 1 code point per escape.
    if (utf8.size() / 4 + 2 > cap) return cap + 1;
    // The body alone bounds the width from below, whatever the quotes.
    std::size_t base = 0, single = 0, dbl = 0;
    auto p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* end = p + utf8.size();
    while (p < end) {
        if (*p < 0x80) {
            base += byte_width(*p);
            single += *p == '\'';
            dbl += *p == '"';
            ++p;
        } else {
            int len;
            base += str_char_width(decode_utf8(p, len));
            p += len;
        }
        if (base + 2 > cap) return cap + 1;
    }
    return ReprCounts{base, single, dbl}.width();
}

std::size_t bytes_repr_width(std::string_view raw, std::size_t cap, bool bytearray_quotes) {
    if (raw.size() + 3 > cap) return cap + 1;
    ReprCounts counts = bytes_counts(raw);
    if (bytearray_quotes && counts.double_quotes == 0) return counts.base + counts.single_quotes + 3;
    return counts.width() + 1;
}

namespace {

// Bytes that stand for themselves in a repr whichever quote it takes:
// printable ASCII other than the quotes and the backslash.
constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    for (int b = 0x20; b < 0x7F; ++b) plain[static_cast<std::size_t>(b)] = b != '\'' && b != '"' && b != '\\';
    return plain;
}();

bool all_plain(std::string_view text) {
    for (unsigned char b : text)
        if (!kPlain[b]) return false;
    return true;
}

// 'text' in one step, for text made of plain bytes only.
void append_plain_quoted(std::string& out, std::string_view text) {
    std::size_t at = out.size();
    out.append(text.size() + 2, '\'');
    std::memcpy(out.data() + at + 1, text.data(), text.size());
}

}  // namespace

std::size_t append_str_repr_width(std::string& out, std::string_view utf8) {
    if (all_plain(utf8)) {
        append_plain_quoted(out, utf8);
        return utf8.size() + 2;
    }
    std::size_t at = out.size();
    append_str_repr(out, utf8);
    return count_code_points(out.data() + at, out.size() - at);
}

void append_str_repr(std::string& out, std::string_view utf8) {
    if (all_plain(utf8)) {
        append_plain_quoted(out, utf8);
        return;
    }
    char quote = quote_of(utf8);
    out += quote;
    auto p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* end = p + utf8.size();
    while (p < end) {
        const unsigned char* run = p;
        while (p < end && plain_ascii(*p, quote)) ++p;
        if (p != run) out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (p == end) break;
        if (*p < 0x80) {
            if (*p == static_cast<unsigned char>(quote)) {
                out += '\\';
                out += quote;
            } else if (char e = short_escape(*p)) {
                out += '\\';
                out += e;
            } else {
                append_hex(out, 'x', *p, 2);
            }
            ++p;
            continue;
        }
        int len;
        char32_t c = decode_utf8(p, len);
        if (is_printable(c))
            out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
        else if (c < 0x100)
            append_hex(out, 'x', c, 2);
        else if (c < 0x10000)
            append_hex(out, 'u', c, 4);
        else
            append_hex(out, 'U', c, 8);
        p += len;
    }
    out += quote;
}

void append_bytes_repr(std::string& out, std::string_view raw, bool bytearray_quotes) {
    const char quote = quote_of(raw);
    // Escapes are gathered in a local buffer and appended in batches: byte
    // strings of binary data are mostly \xNN.
    char buf[512];
    std::size_t n = 0;
    buf[n++] = 'b';
    buf[n++] = quote;
    for (unsigned char b : raw) {
        if (n > sizeof buf - 4) {
            out.append(buf, n);
            n = 0;
        }
        if (kPlain[b] || (b == '"' && quote != '"') ||
            (b == '\'' && quote != '\'' && !bytearray_quotes)) {
            buf[n++] = static_cast<char>(b);
        } else if (b == '\'' || b == '"') {
            buf[n++] = '\\';
            buf[n++] = static_cast<char>(b);
        } else if (char e = short_escape(b)) {
            buf[n++] = '\\';
            buf[n++] = e;
        } else {
            buf[n++] = '\\';
            buf[n++] = 'x';
            buf[n++] = kHex[b >> 4];
            buf[n++] = kHex[b & 0xF];
        }
    }
    buf[n++] = quote;
    out.append(buf, n);
}

void append_float(std::string& out, double d, bool add_dot_0, bool with_sign) {
    if (std::isnan(d)) {
        // CPython never signs a NaN by its sign bit, only by request.
        out += with_sign ? "+nan" : "nan";
        return;
    }
    if (std::signbit(d))
        out += '-';
    else if (with_sign)
        out += '+';
    if (std::isinf(d)) {
        out += "inf";
        return;
    }
    // The shortest round-trip digits in scientific form, then Python's layout:
    // positional for decimal exponents -4 <= e < 16, else d.ddde+XX.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::size_t epos = sci.find('e');
    char digits[32];
    int ndigits = 0;
    for (char ch : sci.substr(0, epos))
        if (ch != '.') digits[ndigits++] = ch;
    int exp10 = 0;
    std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+'), sci.data() + sci.size(), exp10);
    int decpt = exp10 + 1;  // digits[0..decpt) stand before the point
    if (decpt <= -4 || decpt > 16) {
        out += digits[0];
        if (ndigits > 1) {
            out += '.';
            out.append(digits + 1, static_cast<std::size_t>(ndigits - 1));
        }
        int e = decpt - 1;
        out += 'e';
        out += e < 0 ? '-' : '+';
        int mag = e < 0 ? -e : e;
        if (mag < 10) out += '0';
        out += std::to_string(mag);
        return;
    }
    if (decpt <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-decpt), '0');
        out.append(digits, static_cast<std::size_t>(ndigits));
    } else if (decpt >= ndigits) {
        out.append(digits, static_cast<std::size_t>(ndigits));
        out.append(static_cast<std::size_t>(decpt - ndigits), '0');
        if (add_dot_0) out += ".0";
    } else {
        out.append(digits, static_cast<std::size_t>(decpt));
        out += '.';
        out.append(digits + decpt, static_cast<std::size_t>(ndigits - decpt));
    }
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
        char buf[24];
        auto res = std::to_chars(buf, buf + sizeof buf, v.i);
        out.append(buf, res.ptr);
        return;
    }
    mpz_srcptr z = v.bigint->get_mpz_t();
    std::size_t at = out.size();
    std::size_t room = mpz_sizeinbase(z, 10) + 2;
    out.resize(at + room);
    mpz_get_str(out.data() + at, 10, z);
    out.resize(at + std::strlen(out.data() + at));
}

std::size_t int_repr_width(const Value& v, std::size_t cap) {
    if (!v.big) {
        char buf[24];
        auto res = std::to_chars(buf, buf + sizeof buf, v.kind == Kind::Bool ? std::int64_t{v.b} : v.i);
        return static_cast<std::size_t>(res.ptr - buf);
    }
    mpz_srcptr z = v.bigint->get_mpz_t();
    // sizeinbase is exact or one too many.
    std::size_t digits = mpz_sizeinbase(z, 10) + (mpz_sgn(z) < 0);
    if (digits > cap + 1) return cap + 1;
    std::string text;
    append_int(text, v);
    return text.size();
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
