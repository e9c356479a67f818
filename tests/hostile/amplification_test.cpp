// Small inputs that denote huge values: sharing that multiplies one object
// 2^40 times, length fields that claim more than the data holds. Reading
// stays proportional to the input; rendering refuses the huge text before
// writing any of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "allocation_probe.h"
#include "../fixture_manifest.h"
#include "core/literal/parser.h"
#include "core/pickle/nesting.h"
#include "core/pickle/reader.h"
#include "core/render/render.h"
#include "core/render/size_bound.h"

namespace fs = std::filesystem;
using namespace lumeridge::core;
using lumeridge::test::largest_allocation;
using lumeridge::test::reset_largest_allocation;

namespace {

// Level 0 is an empty container; level k holds level k-1 twice (or, for
// the self-containing form, twice and itself), so that the text of level k
// is about 2^k times that of level 0.
std::string tuple_bomb(int levels) {
    std::string p = "\x80\x02)";  // PROTO 2, EMPTY_TUPLE
    for (int k = 0; k < levels; ++k) p += "2\x86";  // DUP, TUPLE2
    return p + ".";
}

std::string list_bomb(int levels) {
    std::string p = "\x80\x02]q";  // EMPTY_LIST, BINPUT 0
    p += '\0';
    for (int k = 1; k <= levels; ++k) {
        std::string prev{'h', static_cast<char>(k - 1)};
        p += "(" + prev + prev + "lq";  // MARK, BINGET, BINGET, LIST, BINPUT
        p += static_cast<char>(k);
    }
    return p + ".";
}

std::string dict_bomb(int levels) {
    std::string p = "\x80\x02}q";  // EMPTY_DICT, BINPUT 0
    p += '\0';
    for (int k = 1; k <= levels; ++k) {
        std::string prev{'h', static_cast<char>(k - 1)};
        p += "(U\x01" "a" + prev + "U\x01" "b" + prev + "dq";  // MARK, 'a', prev, 'b', prev, DICT, BINPUT
        p += static_cast<char>(k);
    }
    return p + ".";
}

std::string self_containing_bomb(int levels) {
    std::string p = "\x80\x02]q";
    p += '\0';
    for (int k = 1; k <= levels; ++k) {
        std::string prev{'h', static_cast<char>(k - 1)};
        // EMPTY_LIST, BINPUT k, MARK, prev, prev, itself, APPENDS
        p += "]q";
        p += static_cast<char>(k);
        p += "(" + prev + prev + "h";
        p += static_cast<char>(k);
        p += "e";
    }
    return p + ".";
}

struct Bomb {
    const char* name;
    std::function<std::string(int)> make;
};

const Bomb kBombs[] = {
    {"tuples", tuple_bomb},
    {"lists", list_bomb},
    {"dicts", dict_bomb},
    {"self-containing lists", self_containing_bomb},
};

TEST(Amplification, TwoToTheFortyCopiesAreRefusedBeforeRendering) {
    for (const Bomb& b : kBombs) {
        SCOPED_TRACE(b.name);
        const std::string data = b.make(40);
        EXPECT_LT(data.size(), 600u);
        Arena arena;
        Value* v = read_pickle(data, arena);
        EXPECT_LT(arena.value_count(), 200u);
        // Refused by the bound computed before the first byte is written.
        EXPECT_GT(render::text_size_lower_bound(*v), kMaxRenderedBytes);
        for (auto render : {render_panel_text, render_literal_line}) {
            try {
                render(*v);
                ADD_FAILURE() << "rendered";
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(), "The value's text is too large to be shown (more than 256 MiB)");
            }
        }
    }
}

// The bound only ever refuses what the renderer could not finish: it never
// exceeds the real size of either text, shared and self-containing parts
// included, whether measured by the quick walk or once per shared object
// (instances' fields and library containers among them).
TEST(Amplification, SizeBoundNeverExceedsTheRealText) {
    auto check = [](const std::string& what, const std::string& data) {
        SCOPED_TRACE(what);
        Arena arena;
        Value* v = read_pickle(data, arena);
        const std::size_t text = std::min(render_panel_text(*v).size(), render_literal_line(*v).size());
        for (WalkBudget budget : {WalkBudget{}, WalkBudget{0, 0}}) {
            std::size_t bound = render::text_size_lower_bound(*v, budget);
            EXPECT_LE(bound, text);
            EXPECT_GT(bound, 0u);
        }
    };
    for (const Bomb& b : kBombs)
        for (int levels : {0, 1, 2, 9})
            check(std::string(b.name) + " " + std::to_string(levels), b.make(levels));
    int fixtures = 0;
    for (const char* dir : {"/pickle", "/objects", "/library", "/containers"})
        for (const auto& e : fs::recursive_directory_iterator(std::string(LUMERIDGE_TEST_DATA) + dir)) {
            if (e.path().extension() != ".pkl") continue;
            const std::string data = fixture_manifest::slurp(e.path());
            // Fixtures of files the reader refuses have no text to bound.
            Arena arena;
            try {
                read_pickle(data, arena);
            } catch (const Error&) {
                continue;
            }
            check(e.path().filename().string(), data);
            ++fixtures;
        }
    EXPECT_GT(fixtures, 150);
}

// A bomb just under the budget still renders in full.
// Both ways of measuring a value, the quick walk over every reference and
// the walk that measures each shared container once (what a value gets when
// the quick walk runs out of budget), agree on the nesting limit, and both
// size bounds stay under the real text.
TEST(Amplification, QuickAndSharedMeasuresAgree) {
    const WalkBudget none{0, 0};
    auto check = [&](const std::string& what, const Value& v) {
        SCOPED_TRACE(what);
        for (int limit : {1, 2, 3, 10, kMaxNesting})
            EXPECT_EQ(nesting_exceeds(v, limit), nesting_exceeds(v, limit, none)) << "limit " << limit;
        if (nesting_exceeds(v, kMaxNesting)) return;
        const std::size_t text = std::min(render_panel_text(v).size(), render_literal_line(v).size());
        EXPECT_LE(render::text_size_lower_bound(v), text);
        EXPECT_LE(render::text_size_lower_bound(v, none), text);
    };
    for (const Bomb& b : kBombs)
        for (int levels : {0, 1, 3, 8}) {
            Arena arena;
            check(std::string(b.name) + " " + std::to_string(levels), *read_pickle(b.make(levels), arena));
        }
    // Chains at and around the limit, with a shared tail and a loop back to
    // the top at the bottom.
    for (int depth : {kMaxNesting - 1, kMaxNesting, kMaxNesting + 1}) {
        Arena arena;
        Value* top = arena.list();
        Value* at = top;
        Value* shared = arena.list({arena.integer(7)});
        for (int k = 1; k < depth; ++k) {
            Value* next = arena.list();
            at->seq->items.push_back(next);
            at->seq->items.push_back(shared);
            at = next;
        }
        at->seq->items.push_back(top);
        check("chain of " + std::to_string(depth), *top);
    }
}

TEST(Amplification, SharedValueUnderTheBudgetRenders) {
    Arena arena;
    Value* v = read_pickle(tuple_bomb(16), arena);
    std::string line = render_literal_line(*v);
    EXPECT_GT(line.size(), std::size_t{1} << 17);
    Arena again;
    Value* back = parse_literal(line, again);
    EXPECT_EQ(render_literal_line(*back), line);
}

std::string le(std::uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

// Length fields that claim more than the data holds fail before any memory
// of that size is asked for.
TEST(Amplification, LengthFieldsBeyondTheDataNeverAllocate) {
    struct Case {
        const char* name;
        std::string data;
    } cases[] = {
        {"BINUNICODE 4 GiB", "\x80\x03X" + le(0xFFFFFFFFu, 4) + "abc"},
        {"BINUNICODE8 2^63", "\x80\x04\x8d" + le(std::uint64_t{1} << 63, 8) + "abc"},
        {"BINUNICODE8 2^64-1", "\x80\x04\x8d" + le(~std::uint64_t{0}, 8) + "abc"},
        {"BINBYTES 4 GiB", "\x80\x03" "B" + le(0xFFFFFFFFu, 4) + "abc"},
        {"BINBYTES8 2^63", "\x80\x04\x8e" + le(std::uint64_t{1} << 63, 8)},
        {"BINSTRING 2 GiB", "T" + le(0x7FFFFFFFu, 4) + "abc"},
        {"SHORT_BINBYTES 255", "\x80\x03" "C\xff" "abc"},
        {"LONG4 2 GiB", "\x80\x02\x8b" + le(0x7FFFFFFFu, 4) + "\x01"},
        {"FRAME 2^63", "\x80\x04\x95" + le(std::uint64_t{1} << 63, 8) + "N."},
        {"LONG_BINGET 4G", "\x80\x02Nj" + le(0xFFFFFFFFu, 4) + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arena arena;
        reset_largest_allocation();
        EXPECT_THROW(read_pickle(c.data, arena), PickleError);
        EXPECT_LT(largest_allocation(), std::size_t{1} << 16);
    }
}

// Memo indices far apart cost a map entry each, not a table up to the
// largest index.
TEST(Amplification, FarMemoIndicesNeverAllocateTheGaps) {
    std::string p = "\x80\x02N";
    for (std::uint64_t idx = 1000; idx < (std::uint64_t{1} << 32); idx = idx * 2 + 1000)
        p += "r" + le(idx, 4);  // LONG_BINPUT
    p += "j" + le(1000, 4) + ".";  // LONG_BINGET the first
    Arena arena;
    reset_largest_allocation();
    Value* v = read_pickle(p, arena);
    EXPECT_EQ(v->kind, Kind::None);
    EXPECT_LT(largest_allocation(), std::size_t{1} << 20);
}

// A literal text can't refer to a value twice, so the value it builds is
// never larger than the text. Long integers are converted by GMP in
// O(n log^2 n), so they need no digit limit: ten million digits parse in
// about two seconds.
TEST(Amplification, LiteralValuesGrowWithTheirText) {
    const std::string digits = "1" + std::string(200000, '0');
    Arena arena;
    reset_largest_allocation();
    Value* v = parse_literal(digits, arena);
    EXPECT_EQ(render_literal_line(*v), digits);
    EXPECT_LT(largest_allocation(), 4 * digits.size());
}

// With the limit that a large input allows, a small pickle that names a
// huge text is still refused before the first byte of it is written, and a
// value just past a limit is refused with that limit in the message.
TEST(Amplification, StreamedBombsAreRefusedBeforeAnyOutput) {
    const std::size_t limit = text_limit_for_input(std::size_t{1} << 30);
    EXPECT_GT(limit, kMaxRenderedBytes);
    for (const Bomb& b : kBombs) {
        SCOPED_TRACE(b.name);
        Arena arena;
        Value* v = read_pickle(b.make(40), arena);
        bool wrote = false;
        EXPECT_THROW(write_panel_text(*v, limit, [&](std::string_view) { wrote = true; }), Error);
        EXPECT_FALSE(wrote);
    }
    Arena arena;
    Value* v = read_pickle(tuple_bomb(20), arena);  // about 8 MiB of text
    bool wrote = false;
    try {
        write_panel_text(*v, std::size_t{2} << 20, [&](std::string_view) { wrote = true; });
        ADD_FAILURE() << "rendered";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "The value's text is too large to be shown (more than 2 MiB)");
    }
    EXPECT_FALSE(wrote);
}

// A value that is large because its input is large (no part shared) stays
// within the limit its input size allows, for the widest shapes short of deep
// nesting (whose indentation can outgrow any allowance per byte): escaped
// byte strings, and small integers broken one per line a few levels down.
TEST(Amplification, DistinctValuesStayWithinTheirInputsAllowance) {
    auto check = [](const std::string& what, const std::string& data) {
        SCOPED_TRACE(what);
        Arena arena;
        Value* v = read_pickle(data, arena);
        EXPECT_LE(render_panel_text(*v).size(), kTextPerInputByte * data.size());
    };
    std::string binary = "\x80\x03" "B" + le(60000, 4);
    for (int k = 0; k < 60000; ++k) binary += static_cast<char>(k * 7);
    check("binary bytes", binary + ".");
    // [[[[1, 1, ...]]], ...]: EMPTY_LIST three times, MARK, BININT1 1 many
    // times, APPENDS, then APPEND twice.
    std::string ints = "\x80\x02]";
    for (int k = 0; k < 100; ++k) {
        ints += "]]](";
        for (int j = 0; j < 500; ++j) ints += "K\x01";
        ints += "eaaa";
    }
    check("small integers three levels down", ints + ".");
}

}  // namespace
