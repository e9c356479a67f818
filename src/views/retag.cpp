// The lexer declares a member named like Qt's `emit` macro, so it comes
// before any Qt header.
#include "core/lexer/python_lexer.h"

#include "views/retag.h"

#include <algorithm>
#include <array>
#include <optional>


namespace lumeridge {

namespace {

// UTF-16 units in `text`: one per code point, two for one outside the BMP.
// The colouring's text is a QString converted to UTF-8, so it is valid
// UTF-8 and counting lead bytes is exact.
std::uint32_t utf16Units(std::string_view text) {
    std::uint32_t units = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        units += (b & 0xC0) != 0x80;  // not a continuation byte
        units += b >= 0xF0;           // a four-byte sequence: a surrogate pair
    }
    return units;
}

// Walks the snapshot's lines in order, gathering each line's changes and
// making a new chunk where a line comes out different.
class LineWalk {
public:
    LineWalk(const TagStore::Snapshot& before, const RetaggedChunk& retagged)
        : before_(before), retagged_(retagged), retagger_(*before.masks) {
        chunk_ = before_.chunks.empty() ? nullptr : before_.chunks.front().get();
    }

    bool atEnd() const { return chunk_ == nullptr; }
    std::uint32_t column() const { return column_; }
    TagMask maskAtColumn() const {
        return before_.masks->mask(codeAt(chunk_->segments(line_), column_));
    }

    // The token piece of `units` columns on the current line.
    void piece(std::uint32_t units, const LineChange& change) {
        if (units == 0)
            return;
        LineChange& c = changes_.emplace_back(change);
        c.from = column_;
        c.to = column_ + units;
        column_ += units;
    }

    // Ends the current line; returns false once the lines have run out.
    bool nextLine() {
        const std::uint32_t length = chunk_->length(line_);
        const bool differs = retagger_.retag(chunk_->segments(line_), length, changes_, fresh_);
        changes_.clear();
        column_ = 0;
        if (differs && !builder_) {
            builder_.emplace();
            // About as many segments as before, plus room for an untagged
            // chunk's first colouring.
            builder_->reserve(chunk_->lineCount(),
                              std::max(chunk_->segmentCount() + 64, std::size_t(chunk_->lineCount()) * 8));
            for (int i = 0; i < line_; ++i)
                builder_->add(*chunk_, i);
        }
        if (builder_) {
            if (differs)
                builder_->add(length, fresh_);
            else
                builder_->add(*chunk_, line_);
        }
        if (++line_ == chunk_->lineCount())
            nextChunk();
        return chunk_ != nullptr;
    }

    // After the text: the current chunk's remaining lines keep their tags.
    void finish() {
        if (chunk_ == nullptr || !builder_)
            return;
        for (int i = line_; i < chunk_->lineCount(); ++i)
            builder_->add(*chunk_, i);
        retagged_(index_, chunk_, builder_->finish());
        builder_.reset();
    }

private:
    void nextChunk() {
        if (builder_) {
            retagged_(index_, chunk_, builder_->finish());
            builder_.reset();
        }
        line_ = 0;
        ++index_;
        chunk_ = index_ < before_.chunks.size() ? before_.chunks[index_].get() : nullptr;
    }

    const TagStore::Snapshot& before_;
    const RetaggedChunk& retagged_;
    LineRetagger retagger_;
    std::size_t index_ = 0;
    const TagChunk* chunk_ = nullptr;
    int line_ = 0;
    std::uint32_t column_ = 0;
    std::vector<LineChange> changes_;
    std::vector<TagSegment> fresh_;
    std::optional<TagChunk::Builder> builder_;
};

}  // namespace

void retagTokens(std::string_view text, const TagStore::Snapshot& before, const TagBitOf& bitOf,
                 const RetaggedChunk& retagged) {
    MaskTable& masks = *before.masks;
    // The types' tags, looked up when a type first occurs.
    std::array<std::optional<std::pair<TagMask, MaskCode>>, core::token_type_count> tags{};
    LineWalk walk(before, retagged);

    core::PythonLexer lexer(text);
    core::Token token;
    while (!walk.atEnd() && lexer.next(token)) {
        const std::string_view value = token.text(text);
        LineChange change;
        // Exactly one space or one line break keeps the tags it had.
        change.keep = value == " " || value == "\n";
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
        for (std::size_t at = 0;;) {
            const std::size_t lineBreak = value.find('\n', at);
            if (lineBreak == std::string_view::npos) {
                walk.piece(utf16Units(value.substr(at)), change);
                break;
            }
            // The line break is the last column of its line.
            walk.piece(utf16Units(value.substr(at, lineBreak - at)) + 1, change);
            if (!walk.nextLine())
                break;
            at = lineBreak + 1;
        }
    }
    // The last line ends with the text, not with a line break.
    if (!walk.atEnd() && walk.nextLine())
        walk.finish();
}

}  // namespace lumeridge
