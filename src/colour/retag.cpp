#include "colour/retag.h"

#include "core/lexer/python_lexer.h"
#include "core/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lumeridge {

namespace {

// Columns are UTF-16 units: one per code point, two for one outside the
// BMP. The text is valid UTF-8 (a QString converted, or text rendered as
// UTF-8), so counting lead bytes is exact.
using core::utf16_units_of_byte;

// Walks the snapshot's lines in order, working out each line's segments as
// its changes come and making a new chunk where a line comes out different.
class LineWalk {
public:
    LineWalk(const TagSnapshot& before, const RetaggedChunk& retagged)
        : before_(before), retagged_(retagged), retagger_(*before.masks) {
        enterChunk();
    }

    bool atEnd() const { return chunk_ == nullptr; }
    TagMask maskAtColumn() const { return untagged_ ? 0 : retagger_.maskAt(column_); }

    // The token piece of `units` columns on the current line.
    void piece(std::uint32_t units, LineChange& change) {
        if (units == 0)
            return;
        if (untagged_) {
            // What the line retagger does with a line without tags, with
            // pieces that follow one another.
            const std::uint32_t from = std::min(column_, end_);
            column_ += units;
            if (from < std::min(column_, end_))
                builder_.follow(from, change.keep ? 0 : change.addCode);
            return;
        }
        change.from = column_;
        change.to = column_ + units;
        column_ += units;
        retagger_.apply(change);
    }

    // Ends the current line; returns false once the lines have run out.
    bool nextLine() {
        if (untagged_) {
            if (column_ < end_)
                builder_.follow(column_, 0);
            builder_.endLine(chunk_->length(line_));
        } else {
            const bool differs = retagger_.end();
            if (differs && !changed_) {
                changed_ = true;
                for (int i = 0; i < line_; ++i)
                    builder_.add(*chunk_, i);
            }
            if (changed_)
                builder_.add(chunk_->length(line_), fresh_);
        }
        if (++line_ == chunk_->lineCount())
            nextChunk();
        if (chunk_ == nullptr)
            return false;
        beginLine();
        return true;
    }

    // After the text: the current chunk's remaining lines keep their tags.
    void finish() {
        if (chunk_ == nullptr || !(untagged_ || changed_))
            return;
        for (int i = line_; i < chunk_->lineCount(); ++i)
            builder_.add(*chunk_, i);
        handOver();
    }

private:
    // Enters chunk `index_` or the first after it that has lines.
    void enterChunk() {
        while (index_ < before_.chunks.size() && before_.chunks[index_]->lineCount() == 0)
            ++index_;
        chunk_ = index_ < before_.chunks.size() ? before_.chunks[index_].get() : nullptr;
        if (chunk_ == nullptr)
            return;
        line_ = 0;
        changed_ = false;
        // A chunk without tags, as all are when a file has just been
        // opened, gets its new segments straight from the tokens, each line
        // into the builder as it goes: every line that gets a segment
        // differs.
        untagged_ = chunk_->segmentCount() == 0;
        beginLine();
    }

    void beginLine() {
        column_ = 0;
        if (untagged_)
            end_ = chunk_->length(line_) + 1;
        else
            retagger_.begin(chunk_->segments(line_, old_), chunk_->length(line_), fresh_);
    }

    void handOver() {
        if (changed_ || (untagged_ && builder_.segmentCount() != 0))
            retagged_(index_, chunk_, builder_.finish());
        else
            builder_.clear();
    }

    void nextChunk() {
        handOver();
        ++index_;
        enterChunk();
    }

    const TagSnapshot& before_;
    const RetaggedChunk& retagged_;
    LineRetagger retagger_;
    std::size_t index_ = 0;
    const TagChunk* chunk_ = nullptr;
    int line_ = 0;
    std::uint32_t column_ = 0;
    bool untagged_ = false;
    std::uint32_t end_ = 0;  // of an untagged line: its length and line break
    std::vector<TagSegment> fresh_;
    std::vector<TagSegment> old_;  // the current line's segments before
    // The current chunk's lines: all of an untagged one, else from the
    // first line that differs.
    TagChunk::Builder builder_;
    bool changed_ = false;
};

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// The `count` (1 to 8) bytes at `at` as a word, the bytes past them 0; the
// text may end right after them.
std::uint64_t wordAt(const char* at, std::size_t count, const char* textEnd) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        if (textEnd - at >= 8) {
            std::memcpy(&word, at, 8);
            return count == 8 ? word : word & ((std::uint64_t{1} << (8 * count)) - 1);
        }
    }
    std::memcpy(&word, at, count);
    return word;
}

// Whether any byte of `word` is a line break or not ASCII.
bool breakOrWide(std::uint64_t word) {
    const std::uint64_t breaks = word ^ (kOnes * '\n');
    return ((word | ((breaks - kOnes) & ~breaks)) & kHighBits) != 0;
}

// Walks the pieces of the token at `at` (`length` bytes); false once the
// lines have run out.
bool walkToken(LineWalk& walk, const char* at, std::size_t length, const char* textEnd, LineChange& change) {
    // Most tokens are a few bytes of ASCII on one line, seen as such 8
    // bytes at a time.
    const char* const end = at + length;
    std::uint32_t units = 0;
    while (at != end) {
        const std::size_t count = std::min<std::size_t>(std::size_t(end - at), 8);
        if (!breakOrWide(wordAt(at, count, textEnd))) {
            units += std::uint32_t(count);
            at += count;
            continue;
        }
        for (const char* const stop = at + count; at != stop;) {
            const auto b = static_cast<unsigned char>(*at++);
            if (b == '\n') {
                // The line break is the last column of its line.
                walk.piece(units + 1, change);
                units = 0;
                if (!walk.nextLine())
                    return false;
                continue;
            }
            units += utf16_units_of_byte(b);
        }
    }
    walk.piece(units, change);
    return true;
}

// The first byte from `p` that is a line break or not ASCII: most of a
// panel's text is plain ASCII, taken 16 bytes at a time.
const char* skipPlainAscii(const char* p, const char* end) {
#ifdef __SSE2__
    const __m128i lineFeed = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned special = unsigned(_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, lineFeed))));
        if (special != 0)
            return p + std::countr_zero(special);
    }
#endif
    while (p < end && *p != '\n' && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    return p;
}

}  // namespace

void retagTokens(std::string_view text, const TagSnapshot& before, const TagBitOf& bitOf,
                 const RetaggedChunk& retagged) {
    MaskTable& masks = *before.masks;
    // The types' tags, looked up when a type first occurs.
    std::array<std::optional<std::pair<TagMask, MaskCode>>, core::token_type_count> tags{};
    LineWalk walk(before, retagged);

    core::PythonLexer lexer(text);
    core::Token token;
    while (!walk.atEnd() && lexer.next(token)) {
        const char* const at = text.data() + token.offset;
        LineChange change;
        // Exactly one space or one line break keeps the tags it had.
        change.keep = token.length == 1 && (*at == ' ' || *at == '\n');
        if (!change.keep) {
            auto& tag = tags[std::size_t(token.type)];
            if (!tag) {
                const TagMask bit = bitOf(token.type);
                tag.emplace(bit, masks.code(bit));
            }
            change.add = tag->first;
            change.addCode = tag->second;
            change.remove = walk.maskAtColumn();
        }
        if (!walkToken(walk, at, token.length, text.data() + text.size(), change))
            break;
    }
    // The last line ends with the text, not with a line break.
    if (!walk.atEnd() && walk.nextLine())
        walk.finish();
}

std::vector<std::uint32_t> utf16LineLengths(std::string_view text) {
    std::vector<std::uint32_t> lengths;
    std::uint32_t units = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (true) {
        const char* const plain = skipPlainAscii(p, end);
        units += std::uint32_t(plain - p);
        if (plain == end)
            break;
        const auto b = static_cast<unsigned char>(*plain);
        p = plain + 1;
        if (b == '\n') {
            lengths.push_back(units);
            units = 0;
        } else {
            units += utf16_units_of_byte(b);
        }
    }
    lengths.push_back(units);
    return lengths;
}

}  // namespace lumeridge
