#include "core/pickle/text_codecs.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "core/error.h"

namespace lumeridge::core::pickle_text {

namespace {

// The top bit of each of eight bytes. A word that ANDs to zero with it is all ASCII, whatever the
// machine's byte order.
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Returns -1 for a non-digit. Callers use the same -1 for reading past the end, so one test covers
// both.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Python codec names compare lower-cased with '-' and ' ' taken as '_'.
std::string normalize_encoding(std::string_view name) {
    // Separators are replaced, not removed: "ISO-8859-1" becomes "iso_8859_1", which is why the
    // name lists below hold spellings with and without the underscore.
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '-' || c == ' ') c = '_';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        out.push_back(c);
    }
    return out;
}

}  // namespace

// UTF-8 checked by a table-driven automaton, a byte per step without
// branches: byte data carried as Latin-1 text (protocol 2's bytes and numpy
// arrays) mixes one- and two-byte characters at random, and a branch per
// character would be mispredicted about every other time.
namespace {

enum Utf8Class : std::uint8_t { Ascii, Cont80, Cont90, ContA0, Bad, Lead2, LeadE0, Lead3, LeadF0, Lead4, LeadF4, kClasses };
enum Utf8State : std::uint8_t { Accept, Need1, Need2, Need3, AfterE0, AfterF0, AfterF4, Reject, kStates };

constexpr std::array<std::uint8_t, 256> utf8_classes = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        std::uint8_t k = Bad;
        if (c < 0x80) k = Ascii;
        else if (c < 0x90) k = Cont80;
        else if (c < 0xA0) k = Cont90;
        else if (c < 0xC0) k = ContA0;
        else if (c < 0xC2) k = Bad;  // overlong two-byte forms
        else if (c < 0xE0) k = Lead2;
        else if (c == 0xE0) k = LeadE0;
        else if (c < 0xF0) k = Lead3;  // ED too: surrogates pass
        else if (c == 0xF0) k = LeadF0;
        else if (c < 0xF4) k = Lead4;
        else if (c == 0xF4) k = LeadF4;
        t[static_cast<std::size_t>(c)] = k;
    }
    return t;
}();

constexpr std::array<std::array<std::uint8_t, kClasses>, kStates> utf8_steps = [] {
    std::array<std::array<std::uint8_t, kClasses>, kStates> t{};
    for (auto& row : t) row.fill(Reject);
    t[Accept][Ascii] = Accept;
    t[Accept][Lead2] = Need1;
    t[Accept][LeadE0] = AfterE0;
    t[Accept][Lead3] = Need2;
    t[Accept][LeadF0] = AfterF0;
    t[Accept][Lead4] = Need3;
    t[Accept][LeadF4] = AfterF4;
    for (std::uint8_t c : {Cont80, Cont90, ContA0}) {
        t[Need1][c] = Accept;
        t[Need2][c] = Need1;
        t[Need3][c] = Need2;
    }
    t[AfterE0][ContA0] = Need1;  // no overlong three-byte forms
    t[AfterF0][Cont90] = Need2;  // no overlong four-byte forms
    t[AfterF0][ContA0] = Need2;
    t[AfterF4][Cont80] = Need2;  // nothing past U+10FFFF
    return t;
}();

bool valid_utf8_steps(const unsigned char* p, const unsigned char* end) {
    std::uint8_t state = Accept;
    while (p < end) {
        // Most text is ASCII: skip it a word at a time.
        if (state == Accept) {
            while (end - p >= 8) {
                std::uint64_t w;
                std::memcpy(&w, p, 8);
                if (w & kHighBits) break;
                p += 8;
            }
        }
        // Then a stretch of steps, checked for a rejection at its end.
        const unsigned char* stop = end - p > 64 ? p + 64 : end;
        for (; p < stop; ++p) state = utf8_steps[state][utf8_classes[*p]];
        if (state == Reject) return false;
    }
    return state == Accept;
}

// The continuation byte of a sequence, within [low, high].
inline bool follows(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return c >= low && c <= high;
}

// Text that is mostly ASCII with a character of two to four bytes here and
// there (names, words of other scripts): the ASCII is skipped 16 bytes at a
// time and each longer character checked on its own, which is far cheaper
// than a step per byte. A text dense with longer characters goes back to the
// steps, which don't depend on guessing the next character's length.
bool sparse_utf8(const unsigned char* p, const unsigned char* end) {
    std::size_t characters = 0;  // longer characters checked
    const unsigned char* const begin = p;
    while (p < end) {
#if defined(__SSE2__)
        while (end - p >= 16) {
            const auto mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
            if (mask) {
                p += __builtin_ctz(mask);
                break;
            }
            p += 16;
        }
#endif
        while (p < end && *p < 0x80) ++p;
        // The longer characters that follow one another.
        while (p < end && *p >= 0x80) {
            if (++characters > 16 && static_cast<std::size_t>(p - begin) < 8 * characters)
                return valid_utf8_steps(p, end);
            const unsigned char lead = *p;
            const std::size_t left = static_cast<std::size_t>(end - p);
            if (lead < 0xC2) return false;
            if (lead < 0xE0) {
                if (left < 2 || !follows(p[1])) return false;
                p += 2;
            } else if (lead < 0xF0) {
                if (left < 3 || !follows(p[1], lead == 0xE0 ? 0xA0 : 0x80) || !follows(p[2])) return false;
                p += 3;
            } else if (lead <= 0xF4) {
                if (left < 4 || !follows(p[1], lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF) ||
                    !follows(p[2]) || !follows(p[3]))
                    return false;
                p += 4;
            } else {
                return false;
            }
        }
    }
    return true;
}

// Whether s is made of ASCII and two-byte characters up to U+00FF only, each
// byte checked against the one before it, 16 at a time: what Latin-1 bytes
// carried as text look like. False says only that the general check must
// decide.
bool latin1_range_utf8(std::string_view s) {
#if defined(__SSE2__)
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    if (n < 17) return false;
    const __m128i fe = _mm_set1_epi8(static_cast<char>(0xFE));
    const __m128i c2 = _mm_set1_epi8(static_cast<char>(0xC2));
    const __m128i c0 = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i x80 = _mm_set1_epi8(static_cast<char>(0x80));
    auto load = [](const unsigned char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    __m128i bad = _mm_setzero_si128();
    // The first byte has no lead before it: it must be no continuation.
    if ((p[0] & 0xC0) == 0x80) return false;
    for (std::size_t i = 1;; i += 16) {
        if (i + 16 > n) i = n - 16;  // the last block overlaps the one before
        const __m128i v = load(p + i);
        const __m128i prev = load(p + i - 1);
        const __m128i lead_before = _mm_cmpeq_epi8(_mm_and_si128(prev, fe), c2);
        const __m128i top = _mm_and_si128(v, c0);
        const __m128i cont = _mm_cmpeq_epi8(top, x80);
        const __m128i lead = _mm_cmpeq_epi8(_mm_and_si128(v, fe), c2);
        const __m128i other_lead = _mm_andnot_si128(lead, _mm_cmpeq_epi8(top, c0));
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_xor_si128(cont, lead_before), other_lead));
        if (i + 16 >= n) break;
        // Text of other scripts is told early.
        if ((i & 63) == 1 && _mm_movemask_epi8(bad) != 0) return false;
    }
    if (_mm_movemask_epi8(bad) != 0) return false;
    if (p[0] >= 0xC0 && (p[0] & 0xFE) != 0xC2) return false;
    return (p[n - 1] & 0xFE) != 0xC2;  // no lead left without its second byte
#else
    (void)s;
    return false;
#endif
}

}  // namespace

bool valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    // Most texts in a pickle are short words and labels, a million of them
    // in a text column: plain ASCII is told by two overlapping loads.
    const std::size_t n = s.size();
    if (n >= 8 && n <= 16) {
        std::uint64_t a, b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + n - 8, 8);
        if (!((a | b) & kHighBits)) return true;
    } else if (n >= 4 && n < 8) {
        std::uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        if (!((a | b) & 0x80808080u)) return true;
    }
    if (latin1_range_utf8(s)) return true;
    return sparse_utf8(p, p + s.size());
}

std::string decode_raw_unicode_escape(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        auto c = static_cast<unsigned char>(raw[i++]);
        if (c != '\\' || i >= raw.size() || (raw[i] != 'u' && raw[i] != 'U')) {
            append_utf8(out, c);
            if (c == '\\' && i < raw.size()) append_utf8(out, static_cast<unsigned char>(raw[i++]));
            continue;
        }
        int digits = raw[i] == 'u' ? 4 : 8;
        ++i;
        std::uint32_t cp = 0;
        for (int k = 0; k < digits; ++k, ++i) {
            int d = i < raw.size() ? hex_digit(raw[i]) : -1;
            if (d < 0) throw Error(digits == 4 ? "truncated \\uXXXX escape" : "truncated \\UXXXXXXXX escape");
            // Eight hex digits fill the 32 bits exactly, so no digit is shifted out before the
            // range check.
            cp = (cp << 4) | static_cast<std::uint32_t>(d);
        }
        if (cp > 0x10FFFF) throw Error("\\U escape out of range");
        append_utf8(out, cp);
    }
    return out;
}

// The result is bytes, not UTF-8: \xe9 yields the single byte E9.
std::string decode_string_escapes(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    std::size_t i = 0;
    while (i < body.size()) {
        char c = body[i++];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (i >= body.size()) throw Error("trailing \\ in string");
        char e = body[i++];
        switch (e) {
        // A backslash before a newline is a line continuation; both vanish.
        case '\n': break;
        case '\\': out.push_back('\\'); break;
        case '\'': out.push_back('\''); break;
        case '"': out.push_back('"'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 't': out.push_back('\t'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 'v': out.push_back('\v'); break;
        case 'a': out.push_back('\a'); break;
        case 'x': {
            int hi = i < body.size() ? hex_digit(body[i]) : -1;
            int lo = i + 1 < body.size() ? hex_digit(body[i + 1]) : -1;
            if (hi < 0 || lo < 0) throw Error("invalid \\x escape in string");
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                int v = e - '0';
                // Up to three octal digits in all: \101 gives 65, and \777 gives 511, cut to 255
                // by the mask.
                for (int k = 0; k < 2 && i < body.size() && body[i] >= '0' && body[i] <= '7'; ++k)
                    v = v * 8 + (body[i++] - '0');
                out.push_back(static_cast<char>(v & 0xFF));
            } else {
                // Python keeps an unknown escape as written.
                out.push_back('\\');
                out.push_back(e);
            }
        }
    }
    return out;
}

namespace {

// A word at a time rather than a character at a time: each byte of the
// word is written out (a lead byte combined with the one after it) and the
// output moves on unless it was a continuation, so nothing branches on the
// bytes, where a branch per character would be mispredicted about every
// other time on byte data. Returns where the output ends; sets `wide` for
// a lead byte other than C2 or C3 (a character past U+00FF).
char* latin1_words(const unsigned char* p, std::size_t n, std::size_t i, char* o, unsigned& wide) {
    while (i + 8 < n) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (!(w & kHighBits)) {
            std::memcpy(o, p + i, 8);
            o += 8;
            i += 8;
            continue;
        }
        // Eight bytes at once: each lead byte (C2 or C3) becomes the
        // character it starts, 80 + the low bit of the lead + the low six bits
        // of the next byte; continuation bytes are then dropped.
        std::uint64_t next;
        std::memcpy(&next, p + i + 1, 8);
        const std::uint64_t lead = w & (w << 1) & kHighBits;       // 11xxxxxx
        const std::uint64_t cont = w & ~(w << 1) & kHighBits;      // 10xxxxxx
        const std::uint64_t lead_bytes = (lead >> 7) * 0xFF;
        wide |= (lead & ((w << 2) | (w << 3) | (w << 4) | (w << 5))) != 0;  // above C3
        const std::uint64_t chars = kHighBits | ((w & 0x0101010101010101ULL) << 6) | (next & 0x3F3F3F3F3F3F3F3FULL);
        const std::uint64_t v = (w & ~lead_bytes) | (chars & lead_bytes);
        for (int k = 0; k < 8; ++k) {
            *o = static_cast<char>(v >> (8 * k));
            o += !((cont >> (8 * k + 7)) & 1);
        }
        i += 8;
    }
    for (; i < n; ++i) {
        const unsigned c = p[i];
        wide |= c > 0xC3 || (c >= 0xC0 && i + 1 == n);
        *o = static_cast<char>(c >= 0xC0 && i + 1 < n ? ((c & 0x1F) << 6) | (p[i + 1] & 0x3F) : c);
        o += (c & 0xC0) != 0x80;
    }
    return o;
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen bytes at once: the characters are made as in latin1_words, then
// the continuation bytes are squeezed out of each half by a byte shuffle
// chosen by the half's mask of kept bytes. Each half is stored whole (8
// bytes) and the output moves on by the bytes kept; as the output never
// runs ahead of the input, the stores stay inside a room of the input's size.
struct ShuffleTable {
    alignas(16) std::uint8_t rows[256][8];
    std::uint8_t kept[256];
};

constexpr ShuffleTable make_shuffles() {
    ShuffleTable t{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        std::uint8_t k = 0;
        for (std::uint8_t b = 0; b < 8; ++b)
            if (mask & (1u << b)) t.rows[mask][k++] = b;
        for (std::uint8_t j = k; j < 8; ++j) t.rows[mask][j] = 0x80;
        t.kept[mask] = k;
    }
    return t;
}

constexpr ShuffleTable kShuffles = make_shuffles();

__attribute__((target("ssse3"))) char* latin1_blocks(const unsigned char* p, std::size_t n, std::size_t& i, char* o,
                                                    unsigned& wide) {
    const __m128i c0 = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i x80 = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i fe = _mm_set1_epi8(static_cast<char>(0xFE));
    const __m128i c2 = _mm_set1_epi8(static_cast<char>(0xC2));
    const __m128i one = _mm_set1_epi8(1);
    const __m128i low6 = _mm_set1_epi8(0x3F);
    const __m128i eight = _mm_set1_epi8(8);
    __m128i bad = _mm_setzero_si128();
    for (; i + 17 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (_mm_movemask_epi8(v) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
            o += 16;
            continue;
        }
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
        const __m128i top = _mm_and_si128(v, c0);
        const __m128i lead = _mm_cmpeq_epi8(top, c0);
        const __m128i cont = _mm_cmpeq_epi8(top, x80);
        bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_cmpeq_epi8(_mm_and_si128(v, fe), c2), lead));
        // 80 + (lead & 1) * 40 + (next & 3F): the lead's low bit shifted up six.
        const __m128i high = _mm_slli_epi16(_mm_and_si128(v, one), 6);
        const __m128i chars = _mm_or_si128(_mm_or_si128(x80, _mm_and_si128(high, c0)), _mm_and_si128(next, low6));
        const __m128i out = _mm_or_si128(_mm_and_si128(lead, chars), _mm_andnot_si128(lead, v));
        const unsigned keep = ~static_cast<unsigned>(_mm_movemask_epi8(cont)) & 0xFFFF;
        const __m128i lo_rows = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kShuffles.rows[keep & 0xFF]));
        const __m128i hi_rows = _mm_add_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kShuffles.rows[keep >> 8])), eight);
        const __m128i lo = _mm_shuffle_epi8(out, lo_rows);
        const __m128i hi = _mm_shuffle_epi8(out, hi_rows);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), lo);
        o += kShuffles.kept[keep & 0xFF];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), hi);
        o += kShuffles.kept[keep >> 8];
    }
    wide |= _mm_movemask_epi8(bad) != 0;
    return o;
}

bool has_ssse3() {
    static const bool yes = __builtin_cpu_supports("ssse3");
    return yes;
}
#endif

}  // namespace

std::size_t utf8_to_latin1(std::string_view utf8, char* out) {
    // The input is valid UTF-8 (a text of the model).
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    unsigned wide = 0;
    std::size_t i = 0;
    char* o = out;
#if defined(__x86_64__) || defined(__i386__)
    if (has_ssse3()) o = latin1_blocks(p, n, i, o, wide);
#endif
    o = latin1_words(p, n, i, o, wide);
    if (wide) throw Error("text holds a character that Latin-1 can't encode");
    return static_cast<std::size_t>(o - out);
}

std::string utf8_to_latin1(std::string_view utf8) {
    std::string out;
    out.resize(utf8.size());
    out.resize(utf8_to_latin1(utf8, out.data()));
    return out;
}

bool is_latin1_name(std::string_view encoding) {
    std::string n = normalize_encoding(encoding);
    return n == "latin1" || n == "latin_1" || n == "iso8859_1" || n == "iso_8859_1" || n == "l1" ||
           n == "8859" || n == "cp819" || n == "latin";
}

bool is_utf8_name(std::string_view encoding) {
    std::string n = normalize_encoding(encoding);
    return n == "utf8" || n == "utf_8" || n == "u8" || n == "utf";
}

bool is_ascii_name(std::string_view encoding) {
    std::string n = normalize_encoding(encoding);
    return n == "ascii" || n == "us_ascii" || n == "646";
}

// max_chars counts input bytes; an escaped byte takes four characters of output. Backslash is
// escaped too, so a \x in the result always stands for an escaped byte.
std::string printable(std::string_view raw, std::size_t max_chars) {
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (char ch : raw.substr(0, max_chars)) {
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    if (raw.size() > max_chars) out += "...";
    return out;
}

}  // namespace lumeridge::core::pickle_text
