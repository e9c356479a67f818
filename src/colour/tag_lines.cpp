/*
 * Keeps the length and the tags of each line of a text, in chunks of lines that are replaced
 * rather than altered. MaskTable numbers each distinct set of tags, and a line's segments pair a
 * start column with such a code. TagChunk::Builder collects lines and lays each finished chunk out
 * in a shared memory block. TagLines holds the chunks in order, with tables of their first lines
 * and characters for lookup, and gives a chunk a new revision whenever it is put in place.
 * LineRetagger derives a line's new segments from its old ones and the changes to it.
 */
#include "colour/tag_lines.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/error.h"
#include "core/value/memory_block.h"

namespace lumeridge {

// The segment that covers a column is the last one starting at or before it: with starts 0, 4 and
// 9, column 4 finds 9 as the first later start and steps back to 4. A non-empty list must
// therefore start no later than `column`, or there is nothing to step back to.
MaskCode codeAt(std::span<const TagSegment> segments, std::uint32_t column) {
    if (segments.empty())
        return 0;
    const auto it = std::upper_bound(segments.begin(), segments.end(), column,
                                     [](std::uint32_t c, const TagSegment& s) { return c < s.start; });
    return std::prev(it)->code;
}

MaskTable::MaskTable() {
    // Code 0 stands for no tags.
    code(0);
}

// Equal masks get equal codes, so segments can be compared by code alone. Pages stay where they
// are once allocated, which lets a reader look up a mask while another thread adds one.
MaskCode MaskTable::code(TagMask mask) {
    std::lock_guard lock(mutex_);
    if (const auto it = codes_.find(mask); it != codes_.end())
        return it->second;
    const std::uint32_t code = size_;
    const std::size_t page = code >> kPageBits;
    // Thrown before anything is stored, so the codes already given out stay valid.
    if (page >= kPages)
        throw core::Error("too many different sets of tags");
    TagMask* entries = pages_[page].load(std::memory_order_relaxed);
    if (entries == nullptr) {
        owned_.push_back(std::make_unique<TagMask[]>(kPageSize));
        entries = owned_.back().get();
    }
    entries[code & (kPageSize - 1)] = mask;
    // Readers find a code only through a segment handed to them after this;
    // the release makes the entry visible with the page.
    pages_[page].store(entries, std::memory_order_release);
    codes_.emplace(mask, code);
    ++size_;
    return code;
}

// Each segment is packed as two numbers, the distance from the previous start and the code, in
// groups of 7 bits with the lowest first; a byte below 0x80 ends a number. The bytes 00 01 AC 02
// 03 give code 1 from column 0, then 0x2C + (2 << 7) = 300, so code 3 from column 300. The result
// views `buffer` and lasts only until that is next changed.
std::span<const TagSegment> TagChunk::segments(int line, std::vector<TagSegment>& buffer) const {
    buffer.clear();
    const std::span<const std::uint8_t> bytes = packed(line);
    std::uint32_t start = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        auto number = [&] {
            std::uint32_t n = 0;
            for (int shift = 0;; shift += 7) {
                const std::uint8_t b = bytes[at++];
                n |= std::uint32_t(b & 0x7f) << shift;
                if (b < 0x80)
                    return n;
            }
        };
        start += number();
        const MaskCode code = number();
        buffer.push_back({start, code});
    }
    return buffer;
}

LineTags TagChunk::line(int line) const {
    LineTags tags;
    segments(line, tags.segments);
    tags.length = length(line);
    return tags;
}

// Owns one raw block and keeps its size, which free_block needs. Not copyable, since two owners
// would free the memory twice; the builder and its chunks share it through a shared_ptr.
struct TagChunk::Builder::Block {
    explicit Block(std::size_t bytes) : size(bytes), memory(static_cast<std::byte*>(core::allocate_block(bytes))) {}
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { core::free_block(memory, size); }

    std::size_t size;
    std::byte* memory;
};

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Blocks grow up to this; a chunk that needs more gets a block of its own.
constexpr std::size_t kLargestBlock = 2 * kHugePage;

}  // namespace

// Hands out uninitialised room from the current block. If a first chunk takes 1000 bytes, its
// block is just that large; a second one of 600 then gets a new block of 2000, with 1400 left for
// those that follow.
std::byte* TagChunk::Builder::take(std::size_t bytes) {
    if (!block_ || block_->size - used_ < bytes) {
        // A builder that makes one chunk (an edit) takes just its room; one
        // that makes many takes blocks that double up to whole huge pages.
        std::size_t size = block_ ? std::max(bytes, std::min(2 * block_->size, kLargestBlock)) : bytes;
        // The mask works because kHugePage is a power of two: 3 MiB becomes 4 MiB.
        if (size >= kHugePage)
            size = (size + kHugePage - 1) & ~(kHugePage - 1);
        // The builder lets go of the old block here, but the chunks in it hold it through memory_
        // until the last of them is gone.
        block_ = std::make_shared<Block>(size);
        used_ = 0;
    }
    std::byte* at = block_->memory + used_;
    used_ += bytes;
    return at;
}

// Ends for chunks without segments: with nothing packed, each line ends at offset 0, so such
// chunks can share one array.
const std::uint32_t TagChunk::kNoSegments[TagChunk::kSharedEnds] = {};

// Lays out lengths, ends and packed bytes in one piece, the two 32-bit arrays first so that both
// are aligned. With 3 lines, 4 ends and 5 packed bytes that is 12 + 16 + 5 = 33 bytes, rounded up
// to 40. The builder is then empty and ready for the next chunk.
ChunkPtr TagChunk::Builder::finish() {
    static_assert(alignof(std::uint32_t) <= 8);
    const bool sharedEnds = packed_.empty() && ends_.size() <= kSharedEnds;
    const std::size_t lengthBytes = lengths_.size() * sizeof(std::uint32_t);
    const std::size_t endBytes = sharedEnds ? 0 : ends_.size() * sizeof(std::uint32_t);
    const std::size_t packedBytes = packed_.size();
    // Rounded up so that the next chunk's arrays start aligned.
    std::byte* at = take((lengthBytes + endBytes + packedBytes + 7) & ~std::size_t{7});

    auto chunk = std::make_shared<TagChunk>();
    // The chunk's three arrays are plain pointers into the block, so the chunk must hold a share
    // of it.
    chunk->memory_ = block_;
    // An empty vector may return a null pointer, which memcpy must not be given even for 0 bytes.
    if (lengthBytes != 0)
        std::memcpy(at, lengths_.data(), lengthBytes);
    chunk->lengths_ = reinterpret_cast<const std::uint32_t*>(at);
    at += lengthBytes;
    if (sharedEnds) {
        chunk->ends_ = kNoSegments;
    } else {
        std::memcpy(at, ends_.data(), endBytes);
        chunk->ends_ = reinterpret_cast<const std::uint32_t*>(at);
        at += endBytes;
    }
    if (packedBytes != 0)
        std::memcpy(at, packed_.data(), packedBytes);
    chunk->packed_ = reinterpret_cast<const std::uint8_t*>(at);
    chunk->segments_ = segments_;
    chunk->lines_ = int(lengths_.size());
    chunk->characters_ = characters_;
    clear();
    return chunk;
}

// One entry of ends_ stays, the offset at which the first line's bytes begin. The block and its
// fill level are left alone, so the next chunk goes on in the same block.
void TagChunk::Builder::clear() {
    lengths_.clear();
    ends_.resize(1);
    packed_.clear();
    segments_ = 0;
    lastStart_ = 0;
    lastCode_ = 0;
    lineSegments_ = 0;
    characters_ = 0;
}

// Removes first and adds second, so a tag in both sets ends up present: 0b011 without 0b001 and
// with 0b100 gives 0b110. The cheap answers come first, and made_ remembers the others, so the
// table's lock is taken only once for each new mask.
MaskCode LineRetagger::changedMask(MaskCode code, const LineChange& change) {
    const TagMask before = masks_.mask(code);
    const TagMask after = (before & ~change.remove) | change.add;
    if (after == before)
        return code;
    if (after == change.add)
        return change.addCode;
    if (after == 0)
        return 0;
    if (const auto it = made_.find(after); it != made_.end())
        return it->second;
    const MaskCode made = masks_.code(after);
    made_.emplace(after, made);
    return made;
}

// `changes` must be in column order and must not overlap, since the walk over the old segments
// only goes forward.
bool LineRetagger::retag(std::span<const TagSegment> old, std::uint32_t length,
                         std::span<const LineChange> changes, std::vector<TagSegment>& out) {
    begin(old, length, out);
    for (const LineChange& change : changes)
        apply(change);
    return end();
}

// Copies the old segments clipped to columns `from` up to `to`, with `change` applied unless it is
// null. With old starts 0, 10 and 20, the range 5 to 15 yields segments at 5 and 10. at_ never
// moves back, so successive calls need ascending ranges.
void LineRetagger::span(std::uint32_t from, std::uint32_t to, const LineChange* change) {
    if (from >= to)
        return;
    while (at_ + 1 < old_.size() && old_[at_ + 1].start <= from)
        ++at_;
    for (std::size_t k = at_; k < old_.size() && (k == at_ || old_[k].start < to); ++k) {
        const std::uint32_t start = std::max(old_[k].start, from);
        pushSegment(*out_, start, change ? changed(old_[k].code, *change) : old_[k].code);
    }
}

// Fills the columns after the last change with what the line had there, then tells whether the
// line came out different.
bool LineRetagger::end() {
    std::vector<TagSegment>& out = *out_;
    if (old_.empty()) {
        if (column_ < end_)
            follow(column_, 0);
    } else {
        span(column_, end_, nullptr);
    }
    // One segment without tags means the same as no segments. Left in, it would make an untagged
    // line count as changed.
    if (out.size() == 1 && out[0].code == 0)
        out.clear();
    return !std::equal(out.begin(), out.end(), old_.begin(), old_.end());
}

// An empty text is still one line of length 0, so the lookups have a chunk to find.
TagLines::TagLines() {
    const std::uint32_t none = 0;
    assignLengths(std::span(&none, 1));
}

TagLines::Place TagLines::locate(int line) const {
    const auto it = std::upper_bound(first_.begin(), first_.end(), line);
    const std::size_t chunk = std::size_t(it - first_.begin()) - 1;
    return {chunk, line - first_[chunk]};
}

std::uint32_t TagLines::length(int line) const {
    const Place p = locate(line);
    return chunks_[p.chunk]->length(p.offset);
}

std::span<const TagSegment> TagLines::segments(int line, std::vector<TagSegment>& buffer) const {
    const Place p = locate(line);
    return chunks_[p.chunk]->segments(p.offset, buffer);
}

LineTags TagLines::line(int line) const {
    const Place p = locate(line);
    return chunks_[p.chunk]->line(p.offset);
}

TagLines::LineColumn TagLines::lineAt(std::uint64_t position) const {
    const auto it = std::upper_bound(firstCharacter_.begin(), firstCharacter_.end(), position);
    const std::size_t index = std::size_t(it - firstCharacter_.begin()) - 1;
    const TagChunk& chunk = *chunks_[index];
    std::uint64_t left = position - firstCharacter_[index];
    const int last = chunk.lineCount() - 1;
    for (int i = 0; i < last; ++i) {
        const std::uint32_t length = chunk.length(i);
        if (left <= length)
            return {first_[index] + i, std::uint32_t(left)};
        left -= std::uint64_t(length) + 1;
    }
    // Only the last chunk's last line can be passed.
    return {first_[index] + last, std::uint32_t(std::min<std::uint64_t>(left, chunk.length(last)))};
}

std::uint32_t TagLines::nextRevision() {
    // Kept within an int's positive range: the panel keeps revisions in its
    // lines' int state, where -1 means none yet.
    lastRevision_ = lastRevision_ >= std::uint32_t(std::numeric_limits<int>::max()) ? 1 : lastRevision_ + 1;
    return lastRevision_;
}

// Character offsets are recounted for all chunks, but line numbers only from `chunk` on, so the
// entries of first_ before it must still be right.
void TagLines::renumberFrom(std::size_t chunk) {
    first_.resize(chunks_.size());
    firstCharacter_.resize(chunks_.size());
    characters_ = 0;
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
        firstCharacter_[i] = characters_;
        characters_ += chunks_[i]->characters();
    }
    int line = chunk == 0 ? 0 : first_[chunk - 1] + chunks_[chunk - 1]->lineCount();
    for (std::size_t i = chunk; i < chunks_.size(); ++i) {
        first_[i] = line;
        line += chunks_[i]->lineCount();
    }
    lineCount_ = line;
}

// `lengths` needs at least one entry: none would leave no chunks, and locate counts on having one.
void TagLines::assignLengths(std::span<const std::uint32_t> lengths) {
    chunks_.clear();
    revisions_.clear();
    TagChunk::Builder builder;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        builder.add(lengths[i], {});
        if (builder.lineCount() == kChunkLines || i + 1 == lengths.size()) {
            chunks_.push_back(builder.finish());
            revisions_.push_back(nextRevision());
        }
    }
    renumberFrom(0);
}

// Rebuilds just the chunks from the one with the first replaced line to the one with the last: the
// lines before the range, the new lines, then the lines after it. Other chunks remain the same
// objects, so a swapChunk prepared for one of them still matches.
void TagLines::replace(int first, int count, std::vector<LineTags> lines) {
    first = std::clamp(first, 0, lineCount_);
    count = std::clamp(count, 0, lineCount_ - first);
    // The chunks that hold the replaced lines; an insertion at the very end
    // goes into the last chunk.
    const Place head = locate(std::min(first, lineCount_ - 1));
    // A pure insertion counts as one line here, which makes head and tail the same chunk.
    const Place tail = locate(std::min(first + std::max(count, 1) - 1, lineCount_ - 1));
    const int headOffset = first == lineCount_ ? chunks_[head.chunk]->lineCount() : head.offset;

    std::vector<ChunkPtr> made;
    TagChunk::Builder builder;
    // Replacing 2 lines from offset 3 of a 10-line chunk resumes at 5; with 1 new line the total
    // is 3 + 1 + 5 = 9. An insertion resumes at headOffset itself, so no old line is lost.
    const int tailStart = count > 0 ? tail.offset + 1 : headOffset;
    const int total = headOffset + int(lines.size()) + (chunks_[tail.chunk]->lineCount() - tailStart);
    // Up to twice the usual size stays one chunk, so that a small insertion into a full chunk
    // doesn't split it.
    const int perChunk = total <= 2 * kChunkLines ? std::max(total, 1) : kChunkLines;
    auto cut = [&] {
        if (builder.lineCount() >= perChunk)
            made.push_back(builder.finish());
    };
    const TagChunk& headChunk = *chunks_[head.chunk];
    for (int i = 0; i < headOffset; ++i) {
        builder.add(headChunk, i);
        cut();
    }
    for (const LineTags& line : lines) {
        builder.add(line.length, line.segments);
        cut();
    }
    const TagChunk& tailChunk = *chunks_[tail.chunk];
    for (int i = tailStart; i < tailChunk.lineCount(); ++i) {
        builder.add(tailChunk, i);
        cut();
    }
    if (builder.lineCount() > 0)
        made.push_back(builder.finish());

    const auto from = std::ptrdiff_t(head.chunk), to = std::ptrdiff_t(tail.chunk) + 1;
    chunks_.erase(chunks_.begin() + from, chunks_.begin() + to);
    // revisions_ runs parallel to chunks_, so both get the same erasure and insertion.
    revisions_.erase(revisions_.begin() + from, revisions_.begin() + to);
    chunks_.insert(chunks_.begin() + from, made.begin(), made.end());
    std::vector<std::uint32_t> fresh(made.size());
    for (auto& r : fresh)
        r = nextRevision();
    revisions_.insert(revisions_.begin() + from, fresh.begin(), fresh.end());
    renumberFrom(head.chunk);
}

// Puts in a chunk worked out from a snapshot, unless an edit has replaced the original meanwhile.
// The caller must still hold `expected`, as a freed chunk's address can be used again. Equal line
// and character counts keep the lookup tables right without renumbering.
bool TagLines::swapChunk(std::size_t index, const TagChunk* expected, ChunkPtr replacement) {
    if (index >= chunks_.size() || chunks_[index].get() != expected ||
        replacement->lineCount() != expected->lineCount() ||
        replacement->characters() != expected->characters())
        return false;
    chunks_[index] = std::move(replacement);
    revisions_[index] = nextRevision();
    return true;
}

// Takes chunks worked out from the text alone, as freshTags does, and only while no line here has
// tags and all line lengths agree. Everything is checked before the first change, so a refusal
// leaves the lines as they were.
bool TagLines::swapAllUntagged(std::vector<ChunkPtr> chunks) {
    if (chunks.size() != chunks_.size())
        return false;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const TagChunk& now = *chunks_[i];
        const TagChunk& next = *chunks[i];
        if (now.segmentCount() != 0 || now.lineCount() != next.lineCount() || now.characters() != next.characters())
            return false;
        for (int line = 0; line < now.lineCount(); ++line)
            if (now.length(line) != next.length(line))
                return false;
    }
    chunks_ = std::move(chunks);
    renewRevisions();
    return true;
}

bool TagLines::assignChunks(std::vector<ChunkPtr> chunks, std::uint64_t characters) {
    // Each chunk counts a line break after each of its lines, the last
    // line of the text included.
    std::uint64_t total = 0;
    for (const ChunkPtr& c : chunks)
        total += c->characters();
    // For "ab\ncd", `characters` is 5 while the chunks count 3 + 3 = 6, hence the 1 added.
    if (chunks.empty() || total != characters + 1)
        return false;
    chunks_ = std::move(chunks);
    revisions_.resize(chunks_.size());
    renewRevisions();
    renumberFrom(0);
    return true;
}

void TagLines::renewRevisions() {
    for (auto& r : revisions_)
        r = nextRevision();
}

}  // namespace lumeridge
