// Layout cases whose expected texts are CPython 3.11's
// pprint.PrettyPrinter(indent=2).pformat output, plus the cases where we
// choose: recursion markers, nesting and size limits, kinds without literals.

#include <gtest/gtest.h>

#include <string>

#include "core/error.h"
#include "core/render/render.h"
#include "core/render/size_bound.h"
#include "core/value/python_ops.h"

namespace lumeridge::core {
namespace {

// The helpers build values in one arena that belongs to the fixture, so the values of a test can
// share parts freely and stay valid until it ends.
class PanelText : public ::testing::Test {
protected:
    Value* s(std::string_view text) { return arena.str(text); }
    Value* i(std::int64_t v) { return arena.integer(v); }
    Value* list(std::vector<Value*> items) { return arena.list(std::move(items)); }
    // Entries go in one by one in the order given, so a test can insert keys out of order and see
    // whether the renderer sorts them.
    Value* dict(std::vector<std::pair<Value*, Value*>> entries) {
        Value* d = arena.dict();
        for (auto [k, v] : entries) dict_set(*d, k, v);
        return d;
    }
    // Items are added in the order given, which the tests of sorted and unsorted sets depend on.
    Value* set(std::vector<Value*> items, bool frozen = false) {
        Value* v = frozen ? arena.frozenset() : arena.set();
        for (Value* x : items) set_add(*v, x);
        return v;
    }
    static std::string repeat(std::string_view unit, int n) {
        std::string out;
        for (int k = 0; k < n; ++k) out += unit;
        return out;
    }
    Arena arena;
};

// The keys are inserted in reverse, so the expected order comes from sorting. The two float lists
// take 45 and 39 columns: each fits in the 80 columns when it starts at column 20, but together on
// one line they would need 88, so only the list around them is broken.
TEST_F(PanelText, MappingExampleBreaksOnlyWhatDoesNotFit) {
    auto floats = [&](std::vector<double> xs) {
        std::vector<Value*> items;
        for (double x : xs) items.push_back(arena.floating(x));
        return list(items);
    };
    Value* v = dict({{s("ok"), arena.boolean(true)},
                     {s("note"), arena.tuple({s("single")})},
                     {s("measurements"), list({floats({1.25, 2.5, 3.75, 5.0, 6.25, 7.5, 8.75, 10.0}),
                                               floats({11.25, 12.5, 13.75, 15.0, 16.25, 17.5})})},
                     {s("label"), s("first series of values")},
                     {s("count"), i(42)}});
    EXPECT_EQ(render_panel_text(*v),
              "{ 'count': 42,\n"
              "  'label': 'first series of values',\n"
              "  'measurements': [ [1.25, 2.5, 3.75, 5.0, 6.25, 7.5, 8.75, 10.0],\n"
              "                    [11.25, 12.5, 13.75, 15.0, 16.25, 17.5]],\n"
              "  'note': ('single',),\n"
              "  'ok': True}");
}

TEST_F(PanelText, KeysOfMixedTypesSortByTypeName) {
    Value* v = dict({{i(1), s("a")}, {s("x"), s("b")}, {arena.none(), s("c")}, {arena.bytes("k"), i(1)},
                     {arena.tuple({i(1)}), i(2)}, {arena.floating(2.5), i(3)}});
    EXPECT_EQ(render_panel_text(*v), "{None: 'c', b'k': 1, 1: 'a', 2.5: 3, 'x': 'b', (1,): 2}");
}

// Indent, quoted key and colon take 2 + 78 + 2 = 82 columns, so each value starts past the margin
// of 80. An empty value has nothing to break and must follow its key directly.
TEST_F(PanelText, EmptyContainersPastTheMarginStayOnOneLine) {
    std::vector<std::pair<Value*, Value*>> entries;
    entries.push_back({s(repeat("k", 76)), list({})});
    entries.push_back({s(repeat("j", 76)), arena.tuple({})});
    entries.push_back({s(repeat("i", 76)), arena.dict()});
    entries.push_back({s(repeat("h", 76)), arena.set()});
    entries.push_back({s(repeat("g", 76)), arena.frozenset()});
    entries.push_back({s(repeat("f", 76)), s("")});
    std::string expected = "{ '" + repeat("f", 76) + "': '',\n  '" + repeat("g", 76) + "': frozenset(),\n  '" +
                           repeat("h", 76) + "': set(),\n  '" + repeat("i", 76) + "': {},\n  '" +
                           repeat("j", 76) + "': (),\n  '" + repeat("k", 76) + "': []}";
    EXPECT_EQ(render_panel_text(*dict(entries)), expected);
}

// A line break ends a piece whatever the width, and \r\n counts as one break. U+2028 and \x0b are
// breaks too, as in Python's splitlines. A line too long for the width is cut after a run of
// spaces, which stays with the word before it.
TEST_F(PanelText, TextIsCutAfterLineBreaksAndSpaces) {
    // The literal is split after \x0b because a hex escape takes all the hex digits that follow:
    // joined to "fourth", it would swallow the f.
    Value* top = s(repeat("The quick brown fox jumps over the lazy dog. ", 3) +
                   "line\r\nnext\u2028third\x0b" "fourth");
    EXPECT_EQ(render_panel_text(*top),
              "('The quick brown fox jumps over the lazy dog. The quick brown fox jumps over '\n"
              " 'the lazy dog. The quick brown fox jumps over the lazy dog. line\\r\\n'\n"
              " 'next\\u2028'\n"
              " 'third\\x0b'\n"
              " 'fourth')");
    // Inside a list the pieces get no parentheses. The x text has no space to cut at and stays
    // whole past the margin. Fifteen words of five characters, two quotes and the indent make 79
    // columns, so a sixteenth word goes to the next line. Quotes are chosen per piece, hence the
    // double ones around it's.
    Value* nested = list({s(repeat("x", 90)), s(repeat("word ", 20)), s(repeat("it's ", 20))});
    EXPECT_EQ(render_panel_text(*nested),
              "[ '" + repeat("x", 90) + "',\n"
              "  'word word word word word word word word word word word word word word word '\n"
              "  'word word word word word ',\n"
              "  \"it's it's it's it's it's it's it's it's it's it's it's it's it's it's it's \"\n"
              "  \"it's it's it's it's it's \"]");
}

// Lines of characters that stand for themselves and spaces are measured a
// block of bytes at a time, the others a character at a time: both must cut
// as CPython does, at the top (in parentheses) and inside a list.
TEST_F(PanelText, LongLinesOfWordsAreCutAsCPythonCutsThem) {
    // The two expected texts differ because the room does. At the top the opening parenthesis
    // leaves 79 columns; in the list the indent leaves 78. The last line of a text gives up one
    // more, for the closing parenthesis or the comma. So the first w and v line, 79 columns with
    // quotes and \n, stays whole at the top and is cut in the list. The last line fits at the top
    // with 78 columns and is cut when one more t makes it 79.
    struct Case {
        std::string text, top, in_list;
    } const cases[] = {
        // a space before a line break is part of the line's last part
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb \n"
         "end",
         "('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa '\n"
         " 'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb \\n'\n"
         " 'end')",
         "[ 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa '\n"
         "  'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb \\n'\n"
         "  'end',\n"
         "  1]"},
        // widths in code points, characters across blocks of 16 bytes
        {"café 東京 naïve Zürich Ωmega café 東京 naïve Zürich Ωmega café 東京 naïve Zürich Ωmega "
         "café 東京 naïve Zürich Ωmega café 東京 naïve Zürich Ωmega ",
         "('café 東京 naïve Zürich Ωmega café 東京 naïve Zürich Ωmega café 東京 naïve Zürich '\n"
         " 'Ωmega café 東京 naïve Zürich Ωmega café 東京 naïve Zürich Ωmega ')",
         "[ 'café 東京 naïve Zürich Ωmega café 東京 naïve Zürich Ωmega café 東京 naïve Zürich '\n"
         "  'Ωmega café 東京 naïve Zürich Ωmega café 東京 naïve Zürich Ωmega ',\n"
         "  1]"},
        // runs of spaces, leading ones too
        {"  lead  two   three   lead  two   three   lead  two   three   lead  two   three   "
         "lead  two   three   lead  two   three \n",
         "('  lead  two   three   lead  two   three   lead  two   three   lead  two   '\n"
         " 'three   lead  two   three   lead  two   three \\n')",
         "[ '  lead  two   three   lead  two   three   lead  two   three   lead  two   '\n"
         "  'three   lead  two   three   lead  two   three \\n',\n"
         "  1]"},
        // a tab: not a plain line
        {"plain words plain words plain words plain words plain words plain words plain words plain words "
         "\tthen a tab \tthen a tab \tthen a tab ",
         "('plain words plain words plain words plain words plain words plain words '\n"
         " 'plain words plain words \\tthen a tab \\tthen a tab \\tthen a tab ')",
         "[ 'plain words plain words plain words plain words plain words plain words '\n"
         "  'plain words plain words \\tthen a tab \\tthen a tab \\tthen a tab ',\n"
         "  1]"},
        // quotes and \r\n: not plain lines
        {"say 'hi' say 'hi' say 'hi' say 'hi' say 'hi' say 'hi' say 'hi' say 'hi' say 'hi' say 'hi' \r\n"
         "end",
         "(\"say 'hi' say 'hi' say 'hi' say 'hi' say 'hi' say 'hi' say 'hi' say 'hi' say \"\n"
         " \"'hi' say 'hi' \\r\\n\"\n"
         " 'end')",
         "[ \"say 'hi' say 'hi' say 'hi' say 'hi' say 'hi' say 'hi' say 'hi' say 'hi' say \"\n"
         "  \"'hi' say 'hi' \\r\\n\"\n"
         "  'end',\n"
         "  1]"},
        // lines one column within and past the width, the last with the allowance
        {"wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv\n"
         "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv\n"
         "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu tttttttttttttttttttttttttttttttttttttt",
         "('wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv\\n'\n"
         " 'wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww '\n"
         " 'vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv\\n'\n"
         " 'uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu tttttttttttttttttttttttttttttttttttttt')",
         "[ 'wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww '\n"
         "  'vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv\\n'\n"
         "  'wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww '\n"
         "  'vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv\\n'\n"
         "  'uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu '\n"
         "  'tttttttttttttttttttttttttttttttttttttt',\n"
         "  1]"},
        {"wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv\n"
         "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv\n"
         "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu ttttttttttttttttttttttttttttttttttttttt",
         "('wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv\\n'\n"
         " 'wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww '\n"
         " 'vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv\\n'\n"
         " 'uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu '\n"
         " 'ttttttttttttttttttttttttttttttttttttttt')",
         "[ 'wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww '\n"
         "  'vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv\\n'\n"
         "  'wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww '\n"
         "  'vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv\\n'\n"
         "  'uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu '\n"
         "  'ttttttttttttttttttttttttttttttttttttttt',\n"
         "  1]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render_panel_text(*s(c.text)), c.top);
        // The 1 after the text keeps it from being the last item, so that a comma follows it and
        // not the closing bracket.
        EXPECT_EQ(render_panel_text(*list({s(c.text), i(1)})), c.in_list);
    }
}

// Each of these characters is 3 bytes in UTF-8, so the texts are 222 and 231 bytes long but 74 and
// 77 columns wide. Neither holds a space to cut at, so the second stays whole although quotes and
// indent take it to 81.
TEST_F(PanelText, WidthsCountCodePoints) {
    Value* v = list({s(repeat("\u4e2d", 74)), s(repeat("\u4e2d", 77))});
    EXPECT_EQ(render_panel_text(*v), "[ '" + repeat("\u4e2d", 74) + "',\n  '" + repeat("\u4e2d", 77) + "']");
}

// Escapes count at their written width. The first 20 bytes take 74 columns, 77 with b and the
// quotes; the next group of four would add 16 and pass the 79 that the parenthesis leaves, so the
// cut falls after \x13.
TEST_F(PanelText, BytesAreCutBetweenGroupsOfFour) {
    std::string all;
    for (int k = 0; k < 48; ++k) all += static_cast<char>(k);
    EXPECT_EQ(render_panel_text(*arena.bytes(all)),
              "(b'\\x00\\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08\\t\\n\\x0b\\x0c\\r\\x0e\\x0f\\x10\\x11\\x12\\x13'\n"
              " b'\\x14\\x15\\x16\\x17\\x18\\x19\\x1a\\x1b\\x1c\\x1d\\x1e\\x1f !\"#$%&\\'()*+,-./')");
    // A length that is a multiple of 4 never charges the closing bracket.
    Value* v = list({arena.bytes(repeat("abcdefgh", 10)), arena.bytes(repeat("abcdefgh", 9) + "abc")});
    // The indent leaves 78 columns. In the first item 72 bytes take 75 and four more would take
    // 79, so it is cut there. The second item's last group has three bytes and would end at
    // exactly 78, but this short group does pay for the closing bracket and so moves to a line of
    // its own.
    EXPECT_EQ(render_panel_text(*v),
              "[ b'" + repeat("abcdefgh", 9) + "'\n  b'abcdefgh',\n  b'" + repeat("abcdefgh", 9) +
                  "'\n  b'abc']");
}

// The numbers go in from 29 down to 0 and must come out sorted. Broken items line up behind "[
// frozenset({ ", which is 14 columns wide. The bytes line up at column 12, behind "bytearray(",
// which leaves 68 columns: 64 bytes take 67 with b and the quotes, and another group of four would
// not fit.
TEST_F(PanelText, FrozensetAndBytearrayAsCPythonShowsThem) {
    std::vector<Value*> numbers;
    for (int k = 29; k >= 0; --k) numbers.push_back(i(k));
    Value* v = list({set(numbers, true), arena.bytearray(repeat("q", 90))});
    std::string expected = "[ frozenset({ 0,\n";
    for (int k = 1; k < 29; ++k) expected += "              " + std::to_string(k) + ",\n";
    expected += "              29}),\n  bytearray(b'" + repeat("q", 64) + "'\n            b'" + repeat("q", 26) +
                "')]";
    EXPECT_EQ(render_panel_text(*v), expected);
    // A bytearray that fits on the line is shown as its repr, which uses double quotes here and
    // still escapes the apostrophe.
    EXPECT_EQ(render_panel_text(*arena.bytearray("it's")), "bytearray(b\"it\\'s\")");
}

// The comma must survive in both layouts, broken and on one line, because without it the text
// would read back as a plain value in parentheses.
TEST_F(PanelText, OneElementTupleKeepsItsComma) {
    EXPECT_EQ(render_panel_text(*arena.tuple({s(repeat("y", 80))})), "( '" + repeat("y", 80) + "',)");
    EXPECT_EQ(render_panel_text(*arena.tuple({i(1)})), "(1,)");
}

// The first set fits on its line and keeps the order 3, 1, 2 in which it was filled. The second
// would take 86 columns on one line, so it is broken and sorted, with the ints before the str by
// type name.
TEST_F(PanelText, SetsAreSortedOnlyWhenBroken) {
    Value* v = list({set({i(3), i(1), i(2)}), set({i(30), s(repeat("a", 70)), i(10), i(20)})});
    EXPECT_EQ(render_panel_text(*v), "[ {3, 1, 2},\n  { 10,\n    20,\n    30,\n    '" + repeat("a", 70) + "'}]");
}

TEST_F(PanelText, ContainerInsideItselfBecomesAMarker) {
    Value* l = list({i(1)});
    // A list cannot be passed to its own construction, so the cycle is closed by adding to its
    // items afterwards.
    l->seq->items.push_back(l);
    // The marker names only the type. CPython's also carries the object's id, which would change
    // from run to run.
    EXPECT_EQ(render_panel_text(*l), "[1, <Recursion on list>]");
    EXPECT_EQ(render_literal_line(*l), "[1, <Recursion on list>]");
    Value* d = arena.dict();
    dict_set(*d, s("self"), d);
    // The long text forces the dict to be broken, so the marker is also checked in the layout with
    // one entry per line.
    dict_set(*d, s("text"), s(repeat("z", 70)));
    EXPECT_EQ(render_panel_text(*d), "{ 'self': <Recursion on dict>,\n  'text': '" + repeat("z", 70) + "'}");
    // A value shared without a cycle is written out at every place.
    Value* shared = list({i(7)});
    // Only containers still open around the current one may count as recursion. If every container
    // already written counted, the second [7] would become a marker.
    EXPECT_EQ(render_panel_text(*list({shared, shared})), "[[7], [7]]");
}

TEST_F(PanelText, CycleClosedAtTheNestingLimitIsStillAMarker) {
    // The size bound's walk stops short of the innermost list, so it cannot
    // tell that the cycle closes there.
    Value* root = list({});
    Value* inner = root;
    // The loop hangs kMaxNesting lists below the root, each inside the one before, so kMaxNesting
    // + 1 lists are open when the innermost one reaches the root again.
    for (int k = 0; k < kMaxNesting; ++k) {
        Value* next = list({});
        inner->seq->items.push_back(next);
        inner = next;
    }
    inner->seq->items.push_back(root);
    const std::string text = render_panel_text(*root);
    // The text is one deep run of brackets with the marker at its centre, so the second half is
    // enough for a failure message.
    EXPECT_TRUE(text.find("<Recursion on list>") != std::string::npos) << text.substr(text.size() / 2);
}

// A true no_recursion is a promise that the text will hold no marker; false only means that one
// cannot be ruled out. The object case shows the difference, as it contains no cycle and still
// expects false. The cyclic case puts the cycle below the outermost list, so looking at the root
// alone would not find it.
TEST_F(PanelText, SizeBoundTellsWhenNoMarkerCanBeWritten) {
    Value* cyclic = list({i(1)});
    cyclic->seq->items.push_back(cyclic);
    Value* shared = list({i(7)});
    Value* object = arena.object(arena.global("m", "C"));
    struct Case {
        Value* value;
        bool no_recursion;
    } cases[] = {
        {i(3), true},
        {list({s("a"), dict({{s("k"), list({})}})}), true},
        {list({shared, shared}), true},  // shared without a cycle
        {list({i(0), cyclic}), false},
        {list({object}), false},  // what an object holds is not walked
    };
    // The failure message renders the value itself, which ends even for the cyclic case because
    // the renderer writes a marker there.
    for (const Case& c : cases)
        EXPECT_EQ(render::text_size_bounds(*c.value).no_recursion, c.no_recursion) << render_literal_line(*c.value);
}

// Exactly kMaxNesting lists around an int must still render in both forms. Five more must give an
// Error that the caller can catch, not an exhausted stack. The levels in between are left open by
// this test.
TEST_F(PanelText, NestingBeyondTheLimitFailsCleanly) {
    Value* shallow = i(0);
    for (int k = 0; k < kMaxNesting; ++k) shallow = list({shallow});
    EXPECT_NO_THROW(render_panel_text(*shallow));
    EXPECT_NO_THROW(render_literal_line(*shallow));
    Value* deep = shallow;
    for (int k = 0; k < 5; ++k) deep = list({deep});
    EXPECT_THROW(render_panel_text(*deep), Error);
    EXPECT_THROW(render_literal_line(*deep), Error);
}

TEST_F(PanelText, SharedPartsThatExplodeHitTheOutputBudget) {
    // 2^40 leaves through 40 shared levels: far past the budget, found early.
    Value* v = s(repeat("w", 50));
    // Each step makes one new list that holds the previous value twice, so 40 lists are all the
    // memory needed while the text doubles at every level. Nothing here is a cycle, so no marker
    // cuts the output short and only the budget can stop it.
    for (int k = 0; k < 40; ++k) v = list({v, v});
    EXPECT_THROW(render_panel_text(*v), Error);
    EXPECT_THROW(render_literal_line(*v), Error);
}

TEST_F(PanelText, KindsWithoutLiteralsUseMarkedForms) {
    Value* g = arena.global("collections", "OrderedDict");
    // The object is made from one class and then given another module and name. The expected
    // app.models.Point() therefore shows that its own fields are written, not those of the global
    // it was made from.
    Value* o = arena.object(g);
    o->obj->module = "app.models";
    o->obj->qualname = "Point";
    EXPECT_EQ(render_panel_text(*list({g, o})), "[collections.OrderedDict, app.models.Point()]");
}

// The literal line differs from the panel text in two ways checked here: keys stay as inserted, b
// before a before 3, and nothing is broken, although the text of 100 characters alone passes 80
// columns. A complex number with a real part of zero is written as 1j.
TEST(LiteralLine, KeepsEntriesInTheirOwnOrder) {
    Arena arena;
    Value* d = arena.dict();
    dict_set(*d, arena.str("b"), arena.integer(1));
    dict_set(*d, arena.str("a"), arena.list({arena.str(std::string(100, 'x'))}));
    dict_set(*d, arena.integer(3), arena.complex(0.0, 1.0));
    EXPECT_EQ(render_literal_line(*d), "{'b': 1, 'a': ['" + std::string(100, 'x') + "'], 3: 1j}");
}

// Written to a sink, the text arrives in pieces as it is made, and the
// pieces joined are the text render_panel_text makes: records broken over
// many lines, and one long text broken into hundreds of thousands of pieces.
TEST_F(PanelText, StreamedTextIsTheRenderedTextInPieces) {
    // The records cover both layouts. With k from 10 to 99 a record takes 77 columns, just what
    // the indent and the comma leave, and stays on one line. From k = 100 on it takes 80 or more
    // and is broken.
    Value* records = list({});
    for (int k = 0; k < 40000; ++k)
        records->seq->items.push_back(dict({{s("id"), i(k)}, {s("name"), s("record number " + std::to_string(k))},
                                            {s("tags"), list({s("red"), s("green"), s("blue"), i(-k)})}}));
    // Each copy is 23 bytes with one line break, so 3 MiB takes about 137,000 copies, and every
    // break forces a new piece whatever the width.
    std::string words;
    while (words.size() < (std::size_t{3} << 20)) words += "a few words\nand a line ";
    // The long text is tried at the top, where it gets parentheses, and inside a list, where it
    // does not and more output follows it.
    for (Value* v : {records, s(words), list({s(words), records})}) {
        const std::string whole = render_panel_text(*v);
        std::string joined;
        int pieces = 0;
        // The sink copies each piece before it returns, so the test does not depend on how long
        // the memory behind the view lasts.
        write_panel_text(*v, kMaxRenderedBytes, [&](std::string_view piece) {
            joined += piece;
            ++pieces;
        });
        EXPECT_EQ(joined, whole);
        // Comparing the joined text alone would also pass if everything arrived in a single call.
        EXPECT_GT(pieces, 1);
    }
}

}  // namespace
}  // namespace lumeridge::core
