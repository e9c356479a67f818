// The tag store's lines: segments worked out per line, chunks replaced as
// wholes, and the colouring's effect worked out from a snapshot, each
// against a plain model that keeps one mask per character.

#include <gtest/gtest.h>

#include "core/lexer/python_lexer.h"

#include <algorithm>
#include <random>

#include "colour/retag.h"
#include "core/utf8.h"

namespace lumeridge::testing {
namespace {

// One mask per character of a line, its line break included.
using LineModel = std::vector<TagMask>;

LineModel expand(std::span<const TagSegment> segments, std::uint32_t length, const MaskTable& masks) {
    LineModel line(length + 1, 0);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::uint32_t end = i + 1 < segments.size() ? segments[i + 1].start : length + 1;
        for (std::uint32_t c = segments[i].start; c < end; ++c)
            line[c] = masks.mask(segments[i].code);
    }
    return line;
}

// Segments that hold one mask per character, as the store keeps them.
std::vector<TagSegment> compress(const LineModel& line, MaskTable& masks) {
    std::vector<TagSegment> out;
    for (std::uint32_t c = 0; c < line.size(); ++c)
        if (out.empty() || masks.mask(out.back().code) != line[c])
            out.push_back({c, masks.code(line[c])});
    if (out.size() == 1 && out[0].code == 0)
        out.clear();
    return out;
}

LineModel randomLine(std::mt19937& rng, std::uint32_t length) {
    LineModel line(length + 1);
    TagMask mask = 0;
    for (auto& m : line) {
        if (std::uniform_int_distribution<int>(0, 3)(rng) == 0)
            mask = TagMask(std::uniform_int_distribution<int>(0, 7)(rng));
        m = mask;
    }
    return line;
}

TEST(TagLinesTest, ARetaggedLineIsTheChangeAppliedCharacterByCharacter) {
    std::mt19937 rng(3);
    MaskTable masks;
    LineRetagger retagger(masks);
    for (int round = 0; round < 500; ++round) {
        const std::uint32_t length = std::uniform_int_distribution<std::uint32_t>(0, 20)(rng);
        LineModel model = randomLine(rng, length);
        const std::vector<TagSegment> before = compress(model, masks);
        // Runs in column order, some reaching past the line break.
        std::vector<LineChange> changes;
        std::uint32_t column = 0;
        while (column < length + 3) {
            LineChange c;
            c.from = column + std::uniform_int_distribution<std::uint32_t>(0, 2)(rng);
            c.to = c.from + std::uniform_int_distribution<std::uint32_t>(0, 5)(rng);
            c.keep = std::uniform_int_distribution<int>(0, 4)(rng) == 0;
            c.remove = TagMask(std::uniform_int_distribution<int>(0, 7)(rng));
            c.add = TagMask(std::uniform_int_distribution<int>(0, 1)(rng)) << 3;
            c.addCode = masks.code(c.add);
            changes.push_back(c);
            column = c.to;
        }
        for (const LineChange& c : changes)
            for (std::uint32_t col = c.from; col < c.to && col <= length; ++col)
                if (!c.keep)
                    model[col] = (model[col] & ~c.remove) | c.add;

        std::vector<TagSegment> after;
        const bool differs = retagger.retag(before, length, changes, after);
        ASSERT_EQ(expand(after, length, masks), model) << round;
        EXPECT_EQ(after, compress(model, masks)) << "neighbouring segments differ, none when untagged";
        EXPECT_EQ(differs, after != before);
    }
}

TEST(TagLinesTest, ReplacingLinesKeepsTheOthersAndRenewsOnlyTheirChunks) {
    TagLines lines;
    std::vector<std::uint32_t> lengths(1000);
    for (std::size_t i = 0; i < lengths.size(); ++i)
        lengths[i] = std::uint32_t(i % 7);
    lines.assignLengths(lengths);
    ASSERT_EQ(lines.lineCount(), 1000);
    EXPECT_EQ(lines.characters(), 2997u + 999u) << "lengths and the breaks between lines";
    const std::uint32_t farAway = lines.revision(900);
    const std::uint32_t near = lines.revision(10);

    // Two lines become three; the second is tagged.
    std::vector<LineTags> made(3);
    made[0].length = 4;
    made[1] = {{{0, 0}, {1, 5}}, 3};
    made[2].length = 0;
    lines.replace(10, 2, made);
    EXPECT_EQ(lines.lineCount(), 1001);
    EXPECT_EQ(lines.length(9), 2u);
    EXPECT_EQ(lines.length(10), 4u);
    EXPECT_EQ(lines.line(11).segments, made[1].segments);
    EXPECT_EQ(lines.length(13), 5u) << "the old line 12 after them";
    EXPECT_EQ(lines.revision(900), farAway);
    EXPECT_NE(lines.revision(10), near);

    // Inserting at the very end, and taking lines out across chunks.
    lines.replace(1001, 0, std::vector<LineTags>(1));
    EXPECT_EQ(lines.lineCount(), 1002);
    lines.replace(200, 700, {});
    EXPECT_EQ(lines.lineCount(), 302);
    EXPECT_EQ(lines.length(200), std::uint32_t(899 % 7)) << "the old line 900 (one line was added before it)";
}

TEST(TagLinesTest, AChunkIsSwappedOnlyWhileItIsTheOneExpected) {
    TagLines lines;
    lines.assignLengths(std::vector<std::uint32_t>(600, 3));
    ASSERT_GE(lines.chunkCount(), 2u);
    const ChunkPtr first = lines.chunk(0);
    TagChunk::Builder builder;
    for (int i = 0; i < first->lineCount(); ++i)
        builder.add(3, std::vector<TagSegment>{{0, 1}});
    const ChunkPtr tagged = builder.finish();

    lines.replace(5, 1, {LineTags{{}, 3}});  // an edit makes chunk 0 anew
    EXPECT_FALSE(lines.swapChunk(0, first.get(), tagged)) << "edited since";
    EXPECT_TRUE(lines.swapChunk(0, lines.chunk(0).get(), tagged));
    EXPECT_EQ(lines.line(7).segments.size(), 1u);
    TagChunk::Builder shorter;
    shorter.add(3, {});
    EXPECT_FALSE(lines.swapChunk(1, lines.chunk(1).get(), shorter.finish())) << "line counts differ";
}

TEST(TagLinesTest, ChunksOfOneBuilderKeepTheirLinesWhateverBecomesOfTheOthers) {
    // Lines of a chunk: `line` characters long, with `line % 5` segments
    // whose codes tell chunk and line apart.
    auto lineOf = [](int chunk, int line) {
        LineTags l{{}, std::uint32_t(line % 5)};
        for (std::uint32_t c = 0; c < l.length; ++c)
            l.segments.push_back({c, MaskCode(chunk * 1000 + line * 10 + int(c))});
        return l;
    };
    std::vector<ChunkPtr> chunks;
    {
        TagChunk::Builder builder;
        // Sizes that grow the builder's memory block by block, with one
        // chunk of many lines larger than any block.
        for (int chunk = 0; chunk < 60; ++chunk) {
            const int lines = chunk == 40 ? 200000 : 1 + chunk * 37 % 300;
            for (int line = 0; line < lines; ++line) {
                const LineTags l = lineOf(chunk, line);
                builder.add(l.length, l.segments);
            }
            chunks.push_back(builder.finish());
        }
        builder.add(1, {});
        builder.clear();
        EXPECT_EQ(builder.lineCount(), 0);
    }
    for (std::size_t i = 0; i < chunks.size(); i += 2)
        chunks[i].reset();
    for (int chunk = 1; chunk < 60; chunk += 2) {
        const TagChunk& c = *chunks[std::size_t(chunk)];
        ASSERT_EQ(c.lineCount(), chunk == 40 ? 200000 : 1 + chunk * 37 % 300) << chunk;
        std::uint64_t characters = 0;
        for (int line = 0; line < c.lineCount(); ++line) {
            const LineTags l = lineOf(chunk, line);
            ASSERT_EQ(c.length(line), l.length) << chunk << ":" << line;
            ASSERT_TRUE(std::ranges::equal(c.line(line).segments, l.segments)) << chunk << ":" << line;
            characters += l.length + 1;
        }
        EXPECT_EQ(c.characters(), characters) << chunk;
    }
}

// The text's characters, each as its UTF-16 units (the panel's columns) or
// -1 for a line break, decoded one code point at a time.
std::vector<int> characterWidths(std::string_view text) {
    std::vector<int> widths;
    for (std::size_t at = 0; at < text.size();) {
        int length = 0;
        const char32_t c = core::decode_utf8(reinterpret_cast<const unsigned char*>(text.data() + at), length);
        widths.push_back(c == U'\n' ? -1 : c > 0xFFFF ? 2 : 1);
        at += std::size_t(length);
    }
    return widths;
}

// The colouring as its steps describe it, one token at a time on a model of
// the panel's lines.
void colourStepByStep(std::vector<LineModel>& lines, std::string_view text, const TagBitOf& bitOf) {
    core::PythonLexer lexer(text);
    core::Token token;
    std::size_t line = 0, column = 0;
    while (lexer.next(token)) {
        const std::string_view value = token.text(text);
        std::size_t endLine = line, endColumn = column;
        for (const int width : characterWidths(value)) {
            if (width < 0) {
                ++endLine;
                endColumn = 0;
            } else {
                endColumn += std::size_t(width);
            }
        }
        if (value != " " && value != "\n") {
            const TagMask present = lines[line][column];
            for (std::size_t l = line, c = column; l < endLine || (l == endLine && c < endColumn);) {
                lines[l][c] = (lines[l][c] & ~present) | bitOf(token.type);
                if (++c == lines[l].size()) {
                    ++l;
                    c = 0;
                }
            }
        }
        line = endLine;
        column = endColumn;
    }
}

// Segments are packed: starts far along a long line and large codes come
// back as they went in, whichever way a builder takes the line.
TEST(TagLinesTest, PackedSegmentsComeBackAsTheyWentIn) {
    const std::vector<LineTags> lines = {
        {{{0, 1}, {127, 128}, {128, 127}, {16383, 16384}, {16384, 0}, {4000000, 0xffffffffu}}, 4000001},
        {{}, 7},
        {{{0, 0}, {5, 3}}, 9},
        {{{0, 2}, {1, 2000000}, {2, 2}}, 2},
    };
    TagChunk::Builder builder;
    for (const LineTags& l : lines)
        builder.add(l.length, l.segments);
    const ChunkPtr added = builder.finish();
    // A segment at a time, as the colouring makes lines.
    for (const LineTags& l : lines) {
        for (const TagSegment& seg : l.segments)
            builder.follow(seg.start, seg.code);
        builder.endLine(l.length);
    }
    const ChunkPtr followed = builder.finish();
    for (int line = 0; line < int(lines.size()); ++line)
        builder.add(*added, line);
    const ChunkPtr copied = builder.finish();
    std::size_t segments = 0;
    for (const LineTags& l : lines)
        segments += l.segments.size();
    for (const ChunkPtr& chunk : {added, followed, copied}) {
        ASSERT_EQ(chunk->lineCount(), int(lines.size()));
        EXPECT_EQ(chunk->segmentCount(), segments);
        for (int line = 0; line < int(lines.size()); ++line) {
            EXPECT_EQ(chunk->line(line).segments, lines[std::size_t(line)].segments) << line;
            EXPECT_EQ(chunk->length(line), lines[std::size_t(line)].length) << line;
            EXPECT_EQ(chunk->untagged(line), lines[std::size_t(line)].segments.empty()) << line;
        }
    }
    // A line whose only segment carries no tags is left untagged.
    builder.follow(0, 0);
    builder.endLine(4);
    const ChunkPtr plain = builder.finish();
    EXPECT_TRUE(plain->untagged(0));
    EXPECT_EQ(plain->segmentCount(), 0u);
    // Untagged chunks, small and large, keep their lines' lengths.
    for (const int count : {3, 3000}) {
        for (int line = 0; line < count; ++line)
            builder.add(std::uint32_t(line % 7), {});
        const ChunkPtr untagged = builder.finish();
        ASSERT_EQ(untagged->lineCount(), count);
        for (int line = 0; line < count; ++line) {
            ASSERT_EQ(untagged->length(line), std::uint32_t(line % 7)) << line;
            ASSERT_TRUE(untagged->line(line).segments.empty()) << line;
        }
    }
}

TEST(TagLinesTest, RetaggingFromASnapshotDoesWhatTheStepsDo) {
    const std::string text =
        "{'a': [1, 2.5, None],\n  'long': '''one\ntwo  three\n''',  # note\n  b'x': \"y\", 7j: {1, 2}}\n\n"
        "x = 'caf\xc3\xa9 \xf0\x9f\x98\x80'  +  f'{z}'\n";
    std::vector<std::uint32_t> textLengths{0};
    for (const int width : characterWidths(text)) {
        if (width < 0)
            textLengths.push_back(0);
        else
            textLengths.back() += std::uint32_t(width);
    }
    auto bitOf = [](core::TokenType type) { return TagMask{1} << (int(type) % 60); };

    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        auto masks = std::make_shared<MaskTable>();
        // Small chunks, so that tokens and changes cross them; with one
        // line each, the text's last line (empty) is a chunk of its own that
        // no colouring changes.
        const std::size_t kLines = 3 - std::size_t(round) % 3;
        // Tags from before, some beginning inside tokens; the first round
        // starts untagged, as a freshly opened file does, and later ones
        // have untagged chunks between tagged ones. Every fourth has lines
        // past the text, which keep their tags.
        std::vector<LineModel> model;
        std::vector<std::uint32_t> lengths = textLengths;
        if (round % 4 == 3)
            lengths.insert(lengths.end(), {4, 0, 9});
        bool untaggedChunk = true;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            if (i % kLines == 0)
                untaggedChunk = round == 0 || rng() % 2 == 0;
            model.push_back(untaggedChunk ? LineModel(lengths[i] + 1, 0) : randomLine(rng, lengths[i]));
        }
        TagSnapshot snapshot{{}, masks};
        TagChunk::Builder builder;
        for (std::size_t i = 0; i < model.size(); ++i) {
            builder.add(std::uint32_t(model[i].size() - 1), compress(model[i], *masks));
            if (builder.lineCount() == int(kLines) || i + 1 == model.size())
                snapshot.chunks.push_back(builder.finish());
        }

        std::vector<ChunkPtr> result = snapshot.chunks;
        std::size_t reported = 0;
        retagTokens(text, snapshot, bitOf, [&](std::size_t index, const TagChunk* from, ChunkPtr to) {
            ASSERT_EQ(from, snapshot.chunks[index].get());
            bool differs = to->lineCount() != from->lineCount();
            for (int i = 0; !differs && i < to->lineCount(); ++i)
                differs = to->length(i) != from->length(i) || to->line(i).segments != from->line(i).segments;
            EXPECT_TRUE(differs) << "round " << round << ": chunk " << index << " reported unchanged";
            result[index] = std::move(to);
            ++reported;
        });
        colourStepByStep(model, text, bitOf);

        std::size_t line = 0;
        for (const ChunkPtr& chunk : result)
            for (int i = 0; i < chunk->lineCount(); ++i, ++line)
                ASSERT_EQ(expand(chunk->line(i).segments, chunk->length(i), *masks), model[line])
                    << "round " << round << " line " << line;

        // Coloured once more, nothing changes.
        TagSnapshot again{result, masks};
        std::size_t changed = 0;
        retagTokens(text, again, bitOf, [&](std::size_t, const TagChunk*, ChunkPtr) { ++changed; });
        EXPECT_EQ(changed, 0u);
        if (round == 0)
            EXPECT_EQ(reported, snapshot.chunks.size()) << "every chunk of an untagged text";
    }
}

}  // namespace
}  // namespace lumeridge::testing
