#include "core/render/text_cut.h"

#include <algorithm>
#include <array>
#include <bit>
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
                std::size_t run = plain_run<false>(p + k, p + n);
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

// pprint's greedy filling of a line too wide for its width: parts are added
// to the current piece while its repr fits, and a part that would overflow
// it starts the next piece.
class Filling {
public:
    Filling(std::size_t line_start, long max_width, std::vector<Piece>& pieces)
        : start_(line_start), width_(max_width), pieces_(pieces) {}

    // The next part, from begin on; last: the last part of the whole text,
    // which must leave the allowance free.
    void add(std::size_t begin, const ReprCounts& part, bool last, long allowance) {
        ReprCounts candidate = current_;
        candidate += part;
        if (last) width_ -= allowance;
        if (static_cast<long>(candidate.width()) > width_ && begin > start_) {
            pieces_.push_back({start_, begin, current_});
            start_ = begin;
            current_ = part;
        } else {
            current_ = candidate;
        }
    }
    void finish(std::size_t line_end) { pieces_.push_back({start_, line_end, current_}); }

private:
    std::size_t start_;
    ReprCounts current_;
    long width_;
    std::vector<Piece>& pieces_;
};

#if defined(__SSE2__)

// Most lines of most texts are plain: characters that stand for themselves
// in a repr and ASCII spaces, up to a "\n" or the end of the text. Their
// widths and the starts of their parts are found 16 bytes at a time.
struct Block {
    unsigned special;  // ASCII other than word characters and the space
    unsigned lead;     // the first bytes of non-ASCII characters
    unsigned chars;    // bytes that start a character
    unsigned spaces;   // ' '
};

// The 16 bytes at q, zeros past the end of the text.
inline Block classify(const unsigned char* p, std::size_t n, std::size_t q) {
    __m128i v;
    if (n - q >= 16) {
        v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + q));
    } else {
        alignas(16) unsigned char tail[16] = {};
        std::copy(p + q, p + n, tail);
        v = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
    }
    // Compared as signed bytes: from 0x80 on they are negative, 0x80 to
    // 0xBF (continuations) below -64.
    const __m128i zero = _mm_setzero_si128();
    const __m128i non_ascii = _mm_cmplt_epi8(v, zero);
    const __m128i continuation = _mm_cmplt_epi8(v, _mm_set1_epi8(-64));
    __m128i special = _mm_andnot_si128(non_ascii, _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
    return {static_cast<unsigned>(_mm_movemask_epi8(special)),
            static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(continuation, non_ascii))),
            ~static_cast<unsigned>(_mm_movemask_epi8(continuation)) & 0xFFFF,
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))))};
}

// Bits below bit `to` (at most 16).
inline unsigned below(unsigned to) { return (1u << to) - 1; }

// The bits set in a 16-bit mask. Without a popcnt instruction in the
// baseline instruction set, the compiler's builtin is a library call.
inline std::size_t ones(unsigned x) {
    x = x - ((x >> 1) & 0x5555);
    x = (x & 0x3333) + ((x >> 2) & 0x3333);
    x = (x + (x >> 4)) & 0x0F0F;
    return (x + (x >> 8)) & 0x1F;
}

inline unsigned first(unsigned mask) { return static_cast<unsigned>(std::countr_zero(mask)); }

// Whether the line from start is plain; if so sets its end (after its "\n")
// and the characters in it.
bool plain_line(const unsigned char* p, std::size_t n, std::size_t start, const std::uint8_t* bmp,
                std::size_t& end, std::size_t& chars) {
    chars = 0;
    for (std::size_t q = start; q < n; q += 16) {
        const Block b = classify(p, n, q);
        const unsigned valid = n - q >= 16 ? 0xFFFF : below(static_cast<unsigned>(n - q));
        const unsigned special = b.special & valid;
        const unsigned line = special ? below(first(special)) : valid;
        for (unsigned lead = b.lead & line; lead; lead &= lead - 1) {
            int len;
            char32_t c = decode_utf8(p + q + first(lead), len);
            if ((char_classes(c, bmp) & (kPrintable | kSpace)) != kPrintable) return false;
        }
        if (special) {
            const unsigned at = first(special);
            if (p[q + at] != '\n') return false;
            chars += ones(b.chars & below(at + 1));
            end = q + at + 1;
            return true;
        }
        chars += ones(b.chars & valid);
    }
    end = n;
    return true;
}

// Cuts a plain line [start, end) that doesn't fit: each part begins at a
// non-space after a space. Columns are counted from the line's start: a
// piece [a, b) is cols(b) - cols(a) wide between its quotes.
void cut_plain_line(const unsigned char* p, std::size_t n, std::size_t start, std::size_t end, long max_width,
                    long allowance, std::vector<Piece>& pieces) {
    const long limit = max_width - 2;
    std::size_t piece_start = start, piece_cols = 0;  // the piece being filled
    std::size_t part_start = start, part_cols = 0;    // the part that ends where the next one starts
    std::size_t block_cols = 0;                        // cols at the current block
    unsigned space_before = 0;                         // whether the byte before the block is a space
    // The part [part_start, at) joins the piece, or starts the next one if
    // the piece would grow wider than its limit.
    auto add_part = [&](std::size_t at, std::size_t cols, long piece_limit) {
        if (static_cast<long>(cols - piece_cols) > piece_limit && part_start > piece_start) {
            pieces.push_back({piece_start, part_start, ReprCounts{part_cols - piece_cols}});
            piece_start = part_start;
            piece_cols = part_cols;
        }
        part_start = at;
        part_cols = cols;
    };
    for (std::size_t q = start; q < end; q += 16) {
        const Block b = classify(p, n, q);
        const unsigned valid = end - q >= 16 ? 0xFFFF : below(static_cast<unsigned>(end - q));
        // The only special byte in a plain line is its final "\n", a space.
        const unsigned spaces = (b.spaces | b.special) & valid;
        unsigned starts = ~spaces & ((spaces << 1) | space_before) & valid;
        space_before = spaces >> 15;
        for (; starts; starts &= starts - 1) {
            const unsigned at = first(starts);
            add_part(q + at, block_cols + ones(b.chars & below(at)), limit);
        }
        block_cols += ones(b.chars & valid);
    }
    // The last part takes the "\n" (two columns) and, at the end of the
    // text, must leave the allowance.
    const bool newline = p[end - 1] == '\n';
    const std::size_t cols = block_cols + newline;
    add_part(end, cols, limit - (end == n ? allowance : 0));
    pieces.push_back({piece_start, end, ReprCounts{cols - piece_cols, 0, 0, newline}});
}

#endif

}  // namespace

// A plain line is measured first and cut only if it doesn't fit, in a second
// pass over its blocks. Any other line is read a character at a time in one
// pass that finds both its width and where it would be cut, the cuts dropped
// again if it fits; the plain check may have read part of it before.
void cut_text(std::string_view utf8, long max_width, long allowance, std::vector<Piece>& pieces) {
    auto p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    const std::uint8_t* bmp = bmp_classes();
    long line_width = max_width;  // less the allowance on the last line
    std::size_t line_start = 0;
    while (line_start < n) {
#if defined(__SSE2__)
        std::size_t end, chars;
        if (plain_line(p, n, line_start, bmp, end, chars)) {
            const bool newline = p[end - 1] == '\n';
            const ReprCounts line{chars + newline, 0, 0, newline};
            if (end == n) line_width -= allowance;
            if (static_cast<long>(line.width()) <= line_width)
                pieces.push_back({line_start, end, line});
            else
                cut_plain_line(p, n, line_start, end, max_width, allowance, pieces);
            line_start = end;
            continue;
        }
#endif
        const std::size_t first_cut = pieces.size();
        Filling filling(line_start, max_width, pieces);
        ReprCounts line;
        std::size_t k = line_start;
        bool line_ended = false;
        while (!line_ended) {
            std::size_t part_start = k;
            ReprCounts part;
            line_ended = scan_part(p, n, k, part, bmp);
            line += part;
            filling.add(part_start, part, k == n, allowance);
        }
        if (k == n) line_width -= allowance;
        if (static_cast<long>(line.width()) <= line_width) {
            pieces.resize(first_cut);
            pieces.push_back({line_start, k, line});
        } else {
            filling.finish(k);
        }
        line_start = k;
    }
}

namespace {

// Each byte's width in a bytes repr and whether it is a quote, packed in
// fields of 21 bits so that the counts of a run of bytes are one sum (a
// piece is never more than a line wide, far below the fields' limit).
constexpr int kField = 21;
constexpr std::uint64_t kFieldMask = (std::uint64_t{1} << kField) - 1;

constexpr auto kBytePacked = [] {
    std::array<std::uint64_t, 256> packed{};
    for (int b = 0; b < 256; ++b)
        packed[static_cast<std::size_t>(b)] = byte_width(static_cast<unsigned char>(b)) |
                                              std::uint64_t{b == '\''} << kField |
                                              std::uint64_t{b == '"'} << (2 * kField);
    return packed;
}();

ReprCounts unpack(std::uint64_t counts) {
    return {counts & kFieldMask, (counts >> kField) & kFieldMask, counts >> (2 * kField)};
}

// Width of a bytes repr with these counts, the b included.
long packed_width(std::uint64_t counts) { return static_cast<long>(unpack(counts).width()) + 1; }

}  // namespace

void cut_bytes(std::string_view raw, long max_width, long allowance, std::vector<Piece>& pieces) {
    auto p = reinterpret_cast<const unsigned char*>(raw.data());
    const std::size_t n = raw.size();
    const std::size_t last = n / 4 * 4;
    std::size_t current_start = 0;
    std::uint64_t current = 0;
    auto add = [&](std::size_t k, std::uint64_t group) {
        if (packed_width(current + group) > max_width && k > current_start) {
            pieces.push_back({current_start, k, unpack(current)});
            current_start = k;
            current = group;
        } else {
            current += group;
        }
    };
    for (std::size_t k = 0; k < last; k += 4)
        add(k, kBytePacked[p[k]] + kBytePacked[p[k + 1]] + kBytePacked[p[k + 2]] + kBytePacked[p[k + 3]]);
    if (last < n) {
        std::uint64_t group = 0;
        for (std::size_t k = last; k < n; ++k) group += kBytePacked[p[k]];
        max_width -= allowance;
        add(last, group);
    }
    pieces.push_back({current_start, n, unpack(current)});
}

}  // namespace lumeridge::core::render
