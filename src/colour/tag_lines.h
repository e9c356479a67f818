#pragma once
// The tags of the text panel's lines, stored for documents of a million
// lines.
//
// A line's tags are segments: from a column on, the set of tags present up
// to the next segment, covering the line from column 0 up to and including
// its line break; a line without segments has no tags. A set of tags is a
// bit mask, stored in a segment as a code into a table of masks shared by
// the store; chunks keep segments packed (see TagChunk).
//
// Lines live in chunks of a few hundred that never change once made: an
// edit replaces the chunks it touches with new ones. A snapshot of all
// lines is thus a copy of the chunk pointers, which a worker can read while
// the GUI thread edits on; the colouring works out new chunks from one and
// hands them back, and a chunk whose old one is still in place is taken.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

namespace lumeridge {

using TagMask = std::uint64_t;
using MaskCode = std::uint32_t;

// Masks by code, for any thread. Code 0 is the empty mask.
class MaskTable {
public:
    MaskTable();
    MaskTable(const MaskTable&) = delete;
    MaskTable& operator=(const MaskTable&) = delete;

    TagMask mask(MaskCode code) const {
        return pages_[code >> kPageBits].load(std::memory_order_acquire)[code & (kPageSize - 1)];
    }
    // The code of `mask`, made on first use. Throws lumeridge::core::Error
    // once the table is full (millions of different sets of tags).
    MaskCode code(TagMask mask);

private:
    static constexpr std::size_t kPageBits = 10;
    static constexpr std::size_t kPageSize = std::size_t{1} << kPageBits;
    static constexpr std::size_t kPages = 4096;

    std::array<std::atomic<TagMask*>, kPages> pages_{};
    std::vector<std::unique_ptr<TagMask[]>> owned_;
    std::unordered_map<TagMask, MaskCode> codes_;
    std::uint32_t size_ = 0;
    std::mutex mutex_;
};

struct TagSegment {
    std::uint32_t start;
    MaskCode code;
    bool operator==(const TagSegment&) const = default;
};

// Appends a segment to a line's segments, dropping one that repeats its
// predecessor's mask. Inline: the colouring calls it for every token.
inline void pushSegment(std::vector<TagSegment>& out, std::uint32_t start, MaskCode code) {
    if (out.empty()) {
        out.push_back({start, code});
        return;
    }
    TagSegment& last = out.back();
    if (last.code == code)
        return;
    if (last.start == start) {
        last.code = code;
        if (out.size() > 1 && out[out.size() - 2].code == code)
            out.pop_back();
        return;
    }
    out.push_back({start, code});
}

// The code of the segment covering `column`; 0 on a line without segments.
MaskCode codeAt(std::span<const TagSegment> segments, std::uint32_t column);

// One line's tags, as a value.
struct LineTags {
    std::vector<TagSegment> segments;
    std::uint32_t length = 0;  // characters before the line break
};

// A run of lines; immutable once built.
//
// A chunk keeps its segments packed: each as the distance of its start from
// the one before (from column 0 for a line's first) and its mask code, both
// as variable-length integers of 7 bits a byte. Columns are mostly short
// steps and codes small, so a segment mostly takes 2 bytes instead of the 8
// it takes unpacked; a large text has tens of millions of them. Readers get
// a line's segments unpacked into a buffer of their own.
class TagChunk {
public:
    int lineCount() const { return lines_; }
    // Characters of all lines, each with its line break.
    std::uint64_t characters() const { return characters_; }
    std::uint32_t length(int line) const { return lengths_[std::size_t(line)]; }
    // The segments of `line`, unpacked into `buffer`, which the span is a
    // view of.
    std::span<const TagSegment> segments(int line, std::vector<TagSegment>& buffer) const;
    bool untagged(int line) const { return ends_[std::size_t(line)] == ends_[std::size_t(line) + 1]; }
    LineTags line(int line) const;
    std::size_t segmentCount() const { return segments_; }
    // The packed segments of `line`.
    std::span<const std::uint8_t> packed(int line) const {
        return {packed_ + ends_[std::size_t(line)], packed_ + ends_[std::size_t(line) + 1]};
    }

    // Gathers lines in room of its own that it keeps from chunk to chunk.
    // The chunks it makes share larger blocks of memory, each freed with the
    // last chunk in it: the first colouring of a large text makes tens of
    // MiB of chunks, and memory written for the first time costs a page
    // fault per 4 KiB, which blocks of whole huge pages mostly spare.
    class Builder {
    public:
        Builder() = default;
        // Two builders taking room from one block would overlap.
        Builder(const Builder&) = delete;
        Builder& operator=(const Builder&) = delete;

        void add(std::uint32_t length, std::span<const TagSegment> segments) {
            for (const TagSegment& s : segments)
                pack(s.start, s.code);
            closeLine(length);
        }
        void add(const TagChunk& chunk, int line) {
            const std::span<const std::uint8_t> bytes = chunk.packed(line);
            packed_.insert(packed_.end(), bytes.begin(), bytes.end());
            // Each segment is two integers, and each integer ends in a byte
            // below 0x80.
            std::size_t ends = 0;
            for (const std::uint8_t b : bytes)
                ends += b < 0x80;
            segments_ += ends / 2;
            closeLine(chunk.length(line));
        }
        // A line a segment at a time: follow() for each segment, which must
        // start after the line's segments so far, then endLine(). As with
        // pushSegment, a segment repeating its predecessor's mask is
        // dropped, and a line's only segment when it carries no tags.
        void follow(std::uint32_t start, MaskCode code) {
            if (lineSegments_ == 0 || lastCode_ != code)
                pack(start, code);
        }
        void endLine(std::uint32_t length) {
            if (lineSegments_ == 1 && lastCode_ == 0) {
                packed_.resize(ends_.back());
                --segments_;
            }
            closeLine(length);
        }
        int lineCount() const { return int(lengths_.size()); }
        std::size_t segmentCount() const { return segments_; }
        // The chunk of the lines added since the last finish or clear.
        std::shared_ptr<const TagChunk> finish();
        // Drops the lines added since the last finish or clear.
        void clear();

    private:
        struct Block;
        // Room for `bytes` in the current block or a new one.
        std::byte* take(std::size_t bytes);
        void pack(std::uint32_t start, MaskCode code) {
            packNumber(start - lastStart_);
            packNumber(code);
            lastStart_ = start;
            lastCode_ = code;
            ++lineSegments_;
            ++segments_;
        }
        void packNumber(std::uint32_t n) {
            while (n >= 0x80) {
                packed_.push_back(std::uint8_t(n | 0x80));
                n >>= 7;
            }
            packed_.push_back(std::uint8_t(n));
        }
        void closeLine(std::uint32_t length) {
            lengths_.push_back(length);
            characters_ += std::uint64_t(length) + 1;
            ends_.push_back(std::uint32_t(packed_.size()));
            lastStart_ = 0;
            lastCode_ = 0;
            lineSegments_ = 0;
        }

        std::vector<std::uint32_t> lengths_;
        std::vector<std::uint32_t> ends_{0};
        std::vector<std::uint8_t> packed_;
        std::size_t segments_ = 0;
        // The line being added: its last segment, and how many it has.
        std::uint32_t lastStart_ = 0;
        MaskCode lastCode_ = 0;
        std::size_t lineSegments_ = 0;
        std::uint64_t characters_ = 0;
        std::shared_ptr<Block> block_;
        std::size_t used_ = 0;  // bytes of the block taken
    };

private:
    static constexpr std::uint32_t kNoLines[1] = {0};
    // The ends of the lines of a chunk without segments, as a freshly
    // placed text's chunks are: shared by all such chunks up to this size.
    static constexpr std::size_t kSharedEnds = 1024;
    static const std::uint32_t kNoSegments[kSharedEnds];

    // The block the arrays live in, shared with chunks built alongside.
    std::shared_ptr<const void> memory_;
    const std::uint32_t* lengths_ = nullptr;
    const std::uint32_t* ends_ = kNoLines;  // byte where each line's segments end, after a leading 0
    const std::uint8_t* packed_ = nullptr;
    std::size_t segments_ = 0;
    int lines_ = 0;
    std::uint64_t characters_ = 0;
};

using ChunkPtr = std::shared_ptr<const TagChunk>;

// All lines' tags at one moment, for a worker to read: the chunks are
// immutable, and the mask table only ever grows.
struct TagSnapshot {
    std::vector<ChunkPtr> chunks;
    std::shared_ptr<MaskTable> masks;
};

// What a colouring or a tagging does over one run of columns of a line.
struct LineChange {
    std::uint32_t from = 0, to = 0;  // columns, `to` excluded
    bool keep = false;               // the run keeps its tags
    TagMask remove = 0;              // else: these tags go,
    TagMask add = 0;                 // and these come
    MaskCode addCode = 0;            // the code of `add`
};

// Works out a line's segments after `changes` (in column order, not
// overlapping) from its segments before. Remembers the masks it made.
class LineRetagger {
public:
    explicit LineRetagger(MaskTable& masks) : masks_(masks) {}
    // The new segments go to `out`; returns whether they differ from `old`.
    bool retag(std::span<const TagSegment> old, std::uint32_t length, std::span<const LineChange> changes,
               std::vector<TagSegment>& out);
    MaskCode changed(MaskCode code, const LineChange& change) {
        // A mask has one code, so a run whose code is that of the added
        // tags carries just those and keeps them, as every run does when
        // an unchanged text is coloured again.
        if (code == 0 || code == change.addCode)
            return change.addCode;
        return changedMask(code, change);
    }

    // The same a change at a time, for a caller that finds the changes one
    // by one: begin, then apply each change, then end, which returns
    // whether the line differs. `old` and `out` must outlive the line.
    void begin(std::span<const TagSegment> old, std::uint32_t length, std::vector<TagSegment>& out) {
        old_ = old;
        out_ = &out;
        out.clear();
        // The line break is a column of its own.
        end_ = length + 1;
        column_ = 0;
        at_ = 0;
    }
    void apply(const LineChange& change) {
        const std::uint32_t from = std::clamp(change.from, column_, end_);
        const std::uint32_t to = std::clamp(change.to, from, end_);
        if (old_.empty()) {
            // A line without tags before takes the change's tags as they
            // are, whatever it removes.
            if (column_ < from)
                follow(column_, 0);
            if (from < to)
                follow(from, change.keep ? 0 : change.addCode);
        } else {
            span(column_, from, nullptr);
            if (from < to) {
                while (at_ + 1 < old_.size() && old_[at_ + 1].start <= from)
                    ++at_;
                if (at_ + 1 < old_.size() && old_[at_ + 1].start < to) {
                    span(from, to, change.keep ? nullptr : &change);
                } else {
                    // Within one old segment, as most tokens are.
                    const TagSegment& s = old_[at_];
                    pushSegment(*out_, std::max(s.start, from), change.keep ? s.code : changed(s.code, change));
                }
            }
        }
        column_ = to;
    }
    bool end();
    // The tags the line had at `column`, which must not lie before the
    // last change applied.
    TagMask maskAt(std::uint32_t column) const {
        if (old_.empty())
            return 0;
        std::size_t k = at_;
        while (k + 1 < old_.size() && old_[k + 1].start <= column)
            ++k;
        return masks_.mask(old_[k].code);
    }

private:
    MaskCode changedMask(MaskCode code, const LineChange& change);
    void span(std::uint32_t from, std::uint32_t to, const LineChange* change);
    // pushSegment for a segment that starts after the last one.
    void follow(std::uint32_t start, MaskCode code) {
        if (out_->empty() || out_->back().code != code)
            out_->push_back({start, code});
    }

    MaskTable& masks_;
    std::unordered_map<TagMask, MaskCode> made_;
    // The line being worked out.
    std::span<const TagSegment> old_;
    std::vector<TagSegment>* out_ = nullptr;
    std::uint32_t end_ = 0;
    std::uint32_t column_ = 0;
    std::size_t at_ = 0;  // the old segment holding the current column
};

// The lines of a panel, on the GUI thread. Lines are counted from 0 here.
class TagLines {
public:
    // Lines per chunk when the lines are laid out afresh; edits let a chunk
    // grow to twice that before it is cut.
    static constexpr int kChunkLines = 256;

    TagLines();  // one empty line

    int lineCount() const { return lineCount_; }
    // The characters of all lines and the line breaks between them.
    std::uint64_t characters() const { return characters_ - 1; }
    std::uint32_t length(int line) const;
    // The segments of `line`, unpacked into `buffer`.
    std::span<const TagSegment> segments(int line, std::vector<TagSegment>& buffer) const;
    LineTags line(int line) const;

    // The line (from 0) and column of the character at `position`, counting
    // each line break as one character; a position past the text is the end
    // of the last line.
    struct LineColumn {
        int line;
        std::uint32_t column;
    };
    LineColumn lineAt(std::uint64_t position) const;

    // Replaces `count` lines from `first` by `lines`; at least one line must
    // remain.
    void replace(int first, int count, std::vector<LineTags> lines);
    // Untagged lines of these lengths, replacing everything.
    void assignLengths(std::span<const std::uint32_t> lengths);

    std::size_t chunkCount() const { return chunks_.size(); }
    const ChunkPtr& chunk(std::size_t index) const { return chunks_[index]; }
    std::vector<ChunkPtr> chunks() const { return chunks_; }
    // Puts `replacement` in place of chunk `index` if that is still
    // `expected` and the line counts agree.
    bool swapChunk(std::size_t index, const TagChunk* expected, ChunkPtr replacement);
    // Puts `chunks` in place of all chunks if every line is untagged and the
    // chunks hold lines of the same lengths, chunk for chunk.
    bool swapAllUntagged(std::vector<ChunkPtr> chunks);
    // The lines of a whole new text of `characters` characters, taken as
    // `chunks` hold them, if they add up to that many; else false, and
    // nothing changes.
    bool assignChunks(std::vector<ChunkPtr> chunks, std::uint64_t characters);

    // A number that changes whenever the line's chunk is replaced or all
    // revisions are renewed; never 0 or negative as an int.
    std::uint32_t revision(int line) const { return revisions_[locate(line).chunk]; }
    void renewRevisions();

private:
    struct Place {
        std::size_t chunk;
        int offset;
    };
    Place locate(int line) const;
    std::uint32_t nextRevision();
    void renumberFrom(std::size_t chunk);

    std::vector<ChunkPtr> chunks_;
    std::vector<int> first_;  // first line of each chunk
    std::vector<std::uint64_t> firstCharacter_;  // of each chunk
    std::vector<std::uint32_t> revisions_;
    std::uint32_t lastRevision_ = 0;
    int lineCount_ = 0;
    std::uint64_t characters_ = 0;  // with a line break after every line
};

}  // namespace lumeridge
