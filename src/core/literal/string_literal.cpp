#include "core/literal/string_literal.h"

#include <algorithm>
#include <array>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <unicode/uchar.h>

#include "core/utf8.h"

namespace lumeridge::core::literal {

namespace {

// Setting bit 0x20 folds upper case onto lower, so 'F' (0x46) becomes 'f' (0x66) and gives 15.
// Anything that is not a hex digit gives -1.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    char l = static_cast<char>(c | 0x20);
    if (l >= 'a' && l <= 'f') return l - 'a' + 10;
    return -1;
}

struct NameAlias {
    std::string_view name;
    char32_t code_point;
};

// Must stay sorted by name in byte order, with names in upper case, because lookup_name searches
// it by halves with an upper-cased key.
constexpr NameAlias kNameAliases[] = {
#include "core/literal/name_aliases.inc"
};

// Python's \N{...} takes any character name in any case, and every formal
// name alias (including abbreviations such as LF); ICU knows the names and
// only the corrections among the aliases.
bool lookup_name(std::string_view name, char32_t& cp) {
    constexpr std::size_t kLongestName = 256;
    // The length limit keeps the copy and its closing NUL inside the buffer below.
    if (name.empty() || name.size() > kLongestName || name.front() == '<') return false;
    char upper[kLongestName + 1];
    for (std::size_t k = 0; k < name.size(); ++k)
        upper[k] = name[k] >= 'a' && name[k] <= 'z' ? static_cast<char>(name[k] - 'a' + 'A') : name[k];
    upper[name.size()] = '\0';
    UErrorCode status = U_ZERO_ERROR;
    UChar32 c = u_charFromName(U_UNICODE_CHAR_NAME, upper, &status);
    if (U_SUCCESS(status) && c >= 0) {
        cp = static_cast<char32_t>(c);
        return true;
    }
    std::string_view key(upper, name.size());
    auto it = std::lower_bound(std::begin(kNameAliases), std::end(kNameAliases), key,
                               [](const NameAlias& a, std::string_view k) { return a.name < k; });
    if (it == std::end(kNameAliases) || it->name != key) return false;
    cp = it->code_point;
    return true;
}

// For bytes only the low eight bits are kept, so octal \777 (511) becomes the single byte 0xFF,
// while in text it is U+01FF.
void append_code_point(std::string& out, char32_t cp, bool bytes) {
    if (bytes)
        out.push_back(static_cast<char>(cp & 0xFF));
    else
        append_utf8(out, cp);
}

// The first backslash or carriage return in [p, end), or end: 16 bytes at a
// time, since a text's runs between escapes are often long.
std::size_t find_escape(std::string_view t, std::size_t p, std::size_t end) {
#if defined(__SSE2__)
    const __m128i bs = _mm_set1_epi8('\\');
    const __m128i cr = _mm_set1_epi8('\r');
    while (p + 16 <= end) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + p));
        const unsigned hits =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, bs), _mm_cmpeq_epi8(v, cr))));
        if (hits) return p + static_cast<unsigned>(__builtin_ctz(hits));
        p += 16;
    }
#endif
    while (p < end && t[p] != '\\' && t[p] != '\r') ++p;
    return p;
}

// Hex digit values, 16 for anything else.
constexpr std::array<unsigned char, 256> kHexValues = [] {
    std::array<unsigned char, 256> t{};
    t.fill(16);
    for (int c = 0; c < 10; ++c) t['0' + c] = static_cast<unsigned char>(c);
    for (int c = 0; c < 6; ++c) {
        t['a' + c] = static_cast<unsigned char>(10 + c);
        t['A' + c] = static_cast<unsigned char>(10 + c);
    }
    return t;
}();

// Reads exactly `count` hex digits after the escape letter at esc + 1.
char32_t fixed_hex(const SourceText& src, std::size_t esc, std::size_t end, int count, const char* error) {
    char32_t v = 0;
    for (int k = 0; k < count; ++k) {
        std::size_t p = esc + 2 + static_cast<std::size_t>(k);
        // The limit is the end of the body, not of the source, so a short escape can't take digits
        // from beyond the closing quote.
        int d = p < end ? hex_value(src.at(p)) : -1;
        if (d < 0) src.fail(esc, error);
        // Eight digits fill the 32 bits exactly, so this can't overflow; the caller checks the
        // range.
        v = v * 16 + static_cast<char32_t>(d);
    }
    return v;
}

// A byte string's body up to its first escape that is neither \xhh nor one
// of the one-letter ones, written through a pointer into room made first (no
// escape is shorter than what it stands for): a binary byte string's repr is
// an escape every byte or two, too short a run for anything but a plain
// loop. Returns where the general decoding takes over.
std::size_t decode_common_bytes(std::string_view t, std::size_t p, std::size_t end, std::string& out) {
    const std::size_t base = out.size();
    out.resize(base + (end - p));
    char* o = out.data() + base;
    while (p < end) {
        const char c = t[p];
        if (c != '\\') {
            if (c == '\r') break;
            *o++ = c;
            ++p;
            continue;
        }
        // The scanner made sure one character follows a backslash.
        const char e = t[p + 1];
        char byte;
        switch (e) {
        case 'x': {
            if (p + 3 >= end) goto done;
            const unsigned hi = kHexValues[static_cast<unsigned char>(t[p + 2])];
            const unsigned lo = kHexValues[static_cast<unsigned char>(t[p + 3])];
            if ((hi | lo) >= 16) goto done;
            *o++ = static_cast<char>(hi * 16 + lo);
            p += 4;
            continue;
        }
        case '\\': byte = '\\'; break;
        case '\'': byte = '\''; break;
        case '"': byte = '"'; break;
        case 'a': byte = '\a'; break;
        case 'b': byte = '\b'; break;
        case 'f': byte = '\f'; break;
        case 'n': byte = '\n'; break;
        case 'r': byte = '\r'; break;
        case 't': byte = '\t'; break;
        case 'v': byte = '\v'; break;
        default: goto done;
        }
        *o++ = byte;
        p += 2;
    }
done:
    out.resize(static_cast<std::size_t>(o - out.data()));
    return p;
}

}  // namespace

void decode_string_body(const SourceText& src, const StringBody& body, std::string& out) {
    std::string_view t = src.text();
    std::size_t p = body.begin;
    const std::size_t end = body.end;
    if (body.bytes && !body.raw) p = decode_common_bytes(t, p, end, out);
    while (p < end) {
        // Copy the run up to the next character that needs a decision.
        const std::size_t run = find_escape(t, p, end);
        out.append(t.data() + p, run - p);
        p = run;
        if (p >= end) break;
        if (t[p] == '\r') {
            out.push_back('\n');
            p += (p + 1 < end && t[p + 1] == '\n') ? 2 : 1;
            continue;
        }
        // A backslash. The scanner made sure one character follows it.
        std::size_t esc = p;
        char c = t[p + 1];
        if (body.raw) {
            out.push_back('\\');
            p += 1;  // the next character is copied (or newline-normalised) as usual
            if (c != '\r') {
                out.push_back(c);
                p += 1;
            }
            continue;
        }
        p += 2;
        if (c == 'x' && p + 1 < end) {
            // The escape of byte strings' reprs: most of a binary one.
            const unsigned hi = kHexValues[static_cast<unsigned char>(t[p])];
            const unsigned lo = kHexValues[static_cast<unsigned char>(t[p + 1])];
            if ((hi | lo) < 16) {
                append_code_point(out, hi * 16 + lo, body.bytes);
                p += 2;
                continue;
            }
        }
        switch (c) {
        case '\n': continue;
        case '\r':
            if (p < end && t[p] == '\n') ++p;
            continue;
        case '\\': out.push_back('\\'); continue;
        case '\'': out.push_back('\''); continue;
        case '"': out.push_back('"'); continue;
        case 'a': out.push_back('\a'); continue;
        case 'b': out.push_back('\b'); continue;
        case 'f': out.push_back('\f'); continue;
        case 'n': out.push_back('\n'); continue;
        case 'r': out.push_back('\r'); continue;
        case 't': out.push_back('\t'); continue;
        case 'v': out.push_back('\v'); continue;
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
            char32_t v = static_cast<char32_t>(c - '0');
            for (int k = 0; k < 2 && p < end && t[p] >= '0' && t[p] <= '7'; ++k, ++p) v = v * 8 + static_cast<char32_t>(t[p] - '0');
            append_code_point(out, v, body.bytes);
            continue;
        }
        case 'x':
            append_code_point(out, fixed_hex(src, esc, end, 2, "truncated \\xXX escape"), body.bytes);
            p = esc + 4;
            continue;
        default: break;
        }
        if (!body.bytes && (c == 'u' || c == 'U')) {
            int count = c == 'u' ? 4 : 8;
            char32_t v = fixed_hex(src, esc, end, count, c == 'u' ? "truncated \\uXXXX escape" : "truncated \\UXXXXXXXX escape");
            if (v > 0x10FFFF) src.fail(esc, "illegal Unicode character");
            append_utf8(out, v);
            p = esc + 2 + static_cast<std::size_t>(count);
            continue;
        }
        if (!body.bytes && c == 'N') {
            if (p >= end || t[p] != '{') src.fail(esc, "malformed \\N character escape");
            std::size_t close = t.find('}', p + 1);
            if (close == std::string_view::npos || close >= end || close == p + 1)
                src.fail(esc, "malformed \\N character escape");
            char32_t v;
            if (!lookup_name(t.substr(p + 1, close - p - 1), v)) src.fail(esc, "unknown Unicode character name");
            append_utf8(out, v);
            p = close + 1;
            continue;
        }
        // An unknown escape stands as written; the character after the
        // backslash is copied by the next run (it may be several bytes long).
        out.push_back('\\');
        p = esc + 1;
    }
}

}  // namespace lumeridge::core::literal
