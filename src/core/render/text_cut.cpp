#include "core/render/text_cut.h"

#include <algorithm>
#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/render/unicode.h"

namespace lumeridge::core::render {
namespace {

// What cutting needs to know of each byte of UTF-8 text: the ASCII classes
// (kPrintable, kSpace, kLineBreak) and the bits below. Bytes from 0x80 on
// are parts of longer characters and have none.
enum : std::uint8_t {
    kWord = 8,          // printable, no space, and written as itself in any repr
    kSingleQuote = 16,
    kDoubleQuote = 32,
};

constexpr auto kByteBits = [] {
    std::array<std::uint8_t, 256> bits{};
    for (int b = 0; b < 0x80; ++b) {
        auto u = static_cast<unsigned char>(b);
        std::uint8_t v = ascii_classes(u);
        if ((v & kPrintable) && !(v & kSpace) && u != '\\' && u != '\'' && u != '"') v |= kWord;
        if (u == '\'') v |= kSingleQuote;
        if (u == '"') v |= kDoubleQuote;
        bits[static_cast<std::size_t>(b)] = v;
    }
    return bits;
}();

// The length of the run of kWord bytes from p on, at most end - p.
inline std::size_t word_run(const unsigned char* p, const unsigned char* end) {
    const unsigned char* q = p;
#if defined(__SSE2__)
    // Words are short: one block of 16 usually holds the whole run and its
    // end, so the loop rarely turns and the run costs no branch per byte.
    const __m128i least = _mm_set1_epi8(0x21), del = _mm_set1_epi8(0x7F), backslash = _mm_set1_epi8('\\'),
                  single = _mm_set1_epi8('\''), dbl = _mm_set1_epi8('"');
    while (end - q >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        // Signed, bytes from 0x80 on are below 0x21 too.
        __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, least), _mm_cmpeq_epi8(v, del));
        stop = _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi8(v, backslash),
                                               _mm_or_si128(_mm_cmpeq_epi8(v, single), _mm_cmpeq_epi8(v, dbl))));
        if (int mask = _mm_movemask_epi8(stop)) return static_cast<std::size_t>(q - p) + __builtin_ctz(mask);
        q += 16;
    }
#endif
    while (q < end && (kByteBits[*q] & kWord)) ++q;
    return static_cast<std::size_t>(q - p);
}

// Adds an ASCII character that is not a plain word character.
inline void count_ascii(ReprCounts& counts, unsigned char b, std::uint8_t bits) {
    std::size_t w = byte_width(b);
    counts.base += w;
    counts.escapes += w != 1;
    counts.single_quotes += (bits & kSingleQuote) != 0;
    counts.double_quotes += (bits & kDoubleQuote) != 0;
}

inline void count_non_ascii(ReprCounts& counts, char32_t c, std::uint8_t classes) {
    if (classes & kPrintable) {
        ++counts.base;
    } else {
        counts.base += escape_width(c);
        ++counts.escapes;
    }
}

// Scans one part of a line, as the pattern \S*\s* finds it, from k on: a run
// of non-space, then a run of space that ends the line after a line break or
// at the end of the text. Adds what it passes to counts.
bool scan_part(const unsigned char* p, std::size_t n, std::size_t& k, ReprCounts& counts, const std::uint8_t* bmp) {
    while (k < n) {
        unsigned char b = p[k];
        if (b < 0x80) {
            std::uint8_t bits = kByteBits[b];
            if (bits & kWord) {
                // Most of any text: printable ASCII that stands for itself.
                std::size_t run = word_run(p + k, p + n);
                k += run;
                counts.base += run;
                continue;
            }
            if (bits & kSpace) break;
            count_ascii(counts, b, bits);
            ++k;
            continue;
        }
        int len;
        char32_t c = decode_utf8(p + k, len);
        std::uint8_t classes = char_classes(c, bmp);
        if (classes & kSpace) break;
        count_non_ascii(counts, c, classes);
        k += static_cast<std::size_t>(len);
    }
    while (k < n) {
        unsigned char b = p[k];
        if (b < 0x80) {
            std::uint8_t bits = kByteBits[b];
            if (!(bits & kSpace)) return false;
            count_ascii(counts, b, bits);
            ++k;
            if (bits & kLineBreak) {
                if (b == '\r' && k < n && p[k] == '\n') {
                    count_ascii(counts, '\n', kByteBits['\n']);
                    ++k;
                }
                return true;
            }
            continue;
        }
        int len;
        char32_t c = decode_utf8(p + k, len);
        std::uint8_t classes = char_classes(c, bmp);
        if (!(classes & kSpace)) return false;
        count_non_ascii(counts, c, classes);
        k += static_cast<std::size_t>(len);
        if (classes & kLineBreak) return true;
    }
    return true;
}

}  // namespace

// One pass over each line finds both its width and where it would be cut
// if it doesn't fit; the cuts are dropped again when it does.
void cut_text(std::string_view utf8, long max_width, long allowance, std::vector<Piece>& pieces) {
    auto p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    const std::uint8_t* bmp = bmp_classes();
    long line_width = max_width;  // less the allowance on the last line
    std::size_t line_start = 0;
    while (line_start < n) {
        const std::size_t first_cut = pieces.size();
        ReprCounts line, current;
        std::size_t current_start = line_start;
        long part_width = max_width;  // less the allowance for the text's last part
        std::size_t k = line_start;
        bool line_ended = false;
        while (!line_ended) {
            std::size_t part_start = k;
            ReprCounts part;
            line_ended = scan_part(p, n, k, part, bmp);
            line += part;
            ReprCounts candidate = current;
            candidate += part;
            if (k == n) part_width -= allowance;
            if (static_cast<long>(candidate.width()) > part_width && part_start > current_start) {
                pieces.push_back({current_start, part_start, current});
                current_start = part_start;
                current = part;
            } else {
                current = candidate;
            }
        }
        if (k == n) line_width -= allowance;
        if (static_cast<long>(line.width()) <= line_width) {
            pieces.resize(first_cut);
            pieces.push_back({line_start, k, line});
        } else {
            pieces.push_back({current_start, k, current});
        }
        line_start = k;
    }
}

namespace {

// Each byte's width in a bytes repr and whether it is a quote, packed so
// that the counts of a group of bytes are one sum.
constexpr auto kBytePacked = [] {
    std::array<std::uint32_t, 256> packed{};
    for (int b = 0; b < 256; ++b)
        packed[static_cast<std::size_t>(b)] = static_cast<std::uint32_t>(byte_width(static_cast<unsigned char>(b))) |
                                              std::uint32_t{b == '\''} << 8 | std::uint32_t{b == '"'} << 16;
    return packed;
}();

}  // namespace

void cut_bytes(std::string_view raw, long max_width, long allowance, std::vector<Piece>& pieces) {
    auto p = reinterpret_cast<const unsigned char*>(raw.data());
    const std::size_t n = raw.size();
    const std::size_t last = n / 4 * 4;
    std::size_t current_start = 0;
    ReprCounts current;
    for (std::size_t k = 0; k < n; k += 4) {
        std::size_t end = std::min(k + 4, n);
        std::uint32_t sum = 0;
        for (std::size_t j = k; j < end; ++j) sum += kBytePacked[p[j]];
        ReprCounts part;
        part.base = sum & 0xFF;
        part.single_quotes = (sum >> 8) & 0xFF;
        part.double_quotes = sum >> 16;
        ReprCounts candidate = current;
        candidate += part;
        if (k == last) max_width -= allowance;
        if (static_cast<long>(candidate.width()) + 1 > max_width && k > current_start) {
            pieces.push_back({current_start, k, current});
            current_start = k;
            current = part;
        } else {
            current = candidate;
        }
    }
    pieces.push_back({current_start, n, current});
}

}  // namespace lumeridge::core::render
