// Texts the parser accepts: each is read by CPython's literal_eval as well and
// must give a type-exact equal value; a few semantics are pinned without
// CPython too.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/literal/parser.h"
#include "core/value/python_ops.h"
#include "literal_test_support.h"
#include "../python_oracle.h"

using namespace lumeridge::core;
using lumeridge::test::dump;

namespace {

// Repeats a text of several characters, such as an escape, where the std::string constructor can
// only repeat a single one.
std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += s;
    return out;
}

// Each entry must be accepted by both readers. Results are matched by position, so entries can be
// added anywhere without touching the test. Several sit on a rounding or range edge:
// 9007199254740993.0 is 2^53 + 1, halfway between two doubles, and rounds to the even neighbour
// 9007199254740992.
const std::string kAccepted[] = {
    // Scalars and signs.
    "None", "True", "False", "0", "-0", "+7", "- 1", "-(1)", "-((2.5))", "(-3)",
    "1_000_000", "0_0", "00", "0x_Ff", "0XDEAD_beef", "0o17", "0O7_7", "0b1_01", "0B0",
    "123456789012345678", "1234567890123456789", "9223372036854775807", "9223372036854775808",
    "-9223372036854775808", "-9223372036854775809", "0x" + std::string(40, 'f'), "0b" + std::string(70, '1'),
    "1" + std::string(5000, '7'), std::string(38, '9'), "1" + std::string(57, '0'), "-" + std::string(700, '1'),
    "1" + std::string(1499, '0'), std::string(1501, '3'), "9" + std::string(19 * 64 - 1, '9'),
    "1" + std::string(19 * 64, '0'), std::string(19 * 128 + 5, '8'), "-5" + std::string(19 * 200, '0') + "1", std::string(2000, '0'), "12345678901234567890123456789_0123456789",
    "1.5", "1.", ".5", "0.", "1e5", "1E-5", "1.e5", "1_0.2_5e1_0", "09.5", "0777e1", "1e400", "-1e400", "1e-400",
    "-0.0", "0e99999999999999999999999", "2.2250738585072014e-308", "4.9e-324", "2.5e-324", "1.7976931348623158e308",
    "0.1", "100000000000000000000000000000000000000000000000000000000000000000.5",
    // Where a float converts in one exact operation and where it no longer can.
    "9007199254740992.0", "9007199254740993.0", "9007199254740993e-3", "1e22", "1e23", "1e-22", "1e-23",
    "4.35e-22", "123456789012345678.9", "1234567890123456789.5", "0.30000000000000004", "7.080770712087204e+17",
    "0.00039047577915766004", "1E+00005", "3.5e-00001", "2e00022", "[1.5, -2.25e3, 7, -8, 0.0, -0.0]",
    "{'a': 1.5, 'b': -2, 'c': [3e-5]}", "(1, 2.5, -3, 4, 5e-1)", "[1e5,2E5]", "{1: 2, -3: 4.5}",
    // Imaginary and complex forms.
    "2j", "2J", "0777j", "1.5e3j", ".5j", "-2j", "-0j", "+0j", "1+2j", "1 - 2j", "-1-0j", "-0.0+1j", "-0.0-0j",
    "0.0-0j", "(1)+2j", "-(1)+2j", "+1+2j", "1e400+1j", "1-1e400j", "-1e400j", "123456789012345678901234567890+1j",
    "0x10+1j", "(1+2j, -3-4j)", "{1+2j: 'c'}",
    // Strings.
    "'a'", "\"a\"", "''", "\"\"", "''''''", "'''a'b\"c'''", "\"\"\"x\n y\"\"\"", "'it''s'", "'a' 'b' \"c\"",
    "b'a' B'b' rb'\\x' bR'\\n'", "r'\\n' '\\n'", "R'\\''", "r'\\\\'", "u'x'", "U'x'", "Rb'\\x'", "rB\"\\\"\"",
    "'\\a\\b\\f\\n\\r\\t\\v\\\\\\'\\\"'", "'\\0\\7\\77\\777\\1234'", "b'\\0\\7\\77\\377\\400\\777'", "'\\x00\\x7f\\x80\\xff'",
    "b'\\x00\\xff'", "b'ab\\x41\\n\\q\\x42\\101c\\xfe'", "b'x\\\r\ny\\x7F\\'\\\\'",
    "b'''a\r\nb\\x41\rc'''", "'\\u00e9\\u4e00\\uD800\\udfff'", "'\\U0001F600\\U0010FFFF'", "'\\ud83d\\ude00'",
    "'\\N{LATIN SMALL LETTER E WITH ACUTE}'", "'\\N{latin small letter e with acute}'", "'\\N{LF}'",
    "'\\N{LINE FEED}'", "'\\N{line feed}'", "'\\N{NULL}'", "'\\N{ZWNBSP}'", "'\\N{BYTE ORDER MARK}'", "'\\N{CJK UNIFIED IDEOGRAPH-4E00}'",
    "'\\N{HANGUL SYLLABLE GA}'", "'\\N{EM DASH}\\N{Em Dash}'", "b'\\N{LF}\\u1234\\U00012345'",
    "'\\q\\8\\9\\ \\\u00e9'", "'a\\\nb'", "'a\\\r\nb'", "r'a\\\nb'", "'''a\r\nb\rc'''", "r'''a\r\nb'''",
    "'caf\u00e9 \u4e00 \U0001F600'", "'\u00a0\u2028'", "'#not a comment'",
    // Containers.
    "[]", "()", "{}", "[1]", "(1,)", "(1)", "((1,),)", "[1, 2,]", "(1, 2,)", "{1}", "{1,}", "{1: 2}", "{1: 2,}",
    "{1: 'a', 1.0: 'b', True: 'c'}", "{True: 'a', 1: 'b'}", "{1, 1.0, True}", "{(1, 2): [3], 'k': {'n': {4}}}",
    "{(1, (2, 'x')), b'y', None, -0.0, 0}", "[[], [[]], [[[]]]]", "{'a': [1, {'b': (2, 3)}]}", "{'': {}, b'': ()}",
    "1, 2", "1,", "(1, 2), [3]", "'a', 'b' 'c'",
    // Layout: comments, blank lines, line breaks, continuations.
    "1 # one", "\n\n1\n\n", "# head\n\n[1, # first\n   2, # second\n]\n# tail\n", "[\n1,\n\n  2\n    ]",
    "{ 'a': 1,\n  'b': 2}\n", "1\\\n+2j", "\\\n1", "[1,\\\n 2]", "[1,\r\n 2]\r\n", "(1,\r2)\r", "1\n   \n",
    "[1,\f2]", "( 'abc'\n  'def')", "[ b'abcd'\n  b'efgh']",
    // Byte strings decoded while scanned, and where that hands over to the general reading.
    "b'\\xff' b'\\x00' b'plain' b'\\n'", "[b'\\x01' b'\\x02', b'\\x03']", "b'" + repeated("\\xab", 300) + "'",
    "b'" + repeated("\\x41", 70) + "\\u0041" + repeated("z", 40) + "'", "b'" + std::string(40, 'x') + "\\101\\\ny'",
};

TEST(LiteralParserAccepts, SameValueAsCPython) {
    if (!lumeridge::test::python_available()) LUMERIDGE_NO_PYTHON("python3 3.11 not found");
    std::string input;
    // Hex keeps every text on one input line, though many hold line breaks, carriage returns or
    // quotes of their own.
    for (const std::string& text : kAccepted) input += lumeridge::test::hex(text) + "\n";
    auto lines = lumeridge::test::run_oracle("eval", input);
    // run_oracle gives nothing when the script fails; stopping here keeps the lines below from
    // reading an empty optional.
    ASSERT_TRUE(lines.has_value());
    // The loop pairs texts and answers by index, so a missing or extra line would shift each later
    // comparison.
    ASSERT_EQ(lines->size(), std::size(kAccepted));
    for (std::size_t k = 0; k < std::size(kAccepted); ++k) {
        const std::string& text = kAccepted[k];
        // A new arena for each text owns the parsed value until the end of the round; dump has
        // turned it into a string by then.
        Arena arena;
        std::string ours;
        try {
            // The prefix has to match the one on the oracle's line. dump runs with its default
            // here, so the signs of zero parts in complex numbers are compared as well.
            ours = "ok " + dump(*parse_literal(text, arena));
        } catch (const Error& e) {
            // A refusal becomes text too: the comparison below then shows the parser's message
            // beside CPython's answer, and the loop carries on with the next text.
            ours = std::string("failed: ") + e.what();
        }
        EXPECT_EQ(ours, (*lines)[k]) << "text: " << text;
    }
}

// The same facts without CPython at hand.
TEST(LiteralParserAccepts, PythonSemanticsOfNumbers) {
    Arena a;
    // Too large a float becomes infinity and too small a one becomes zero, as in Python; neither
    // is an error.
    EXPECT_EQ(parse_literal("1e400", a)->f, INFINITY);
    EXPECT_EQ(parse_literal("1e-400", a)->f, 0.0);
    // -0.0 compares equal to 0.0, so only the sign bit can tell that the minus was kept.
    EXPECT_TRUE(std::signbit(parse_literal("-0.0", a)->f));
    Value* big = parse_literal("-9223372036854775809", a);
    // One below INT64_MIN no longer fits the 64-bit field. The flag is asserted first because the
    // next line reads through bigint.
    ASSERT_TRUE(big->big);
    EXPECT_EQ(big->bigint->get_str(), "-9223372036854775809");
    Value* min = parse_literal("-9223372036854775808", a);
    // The digits alone, 9223372036854775808, are one past INT64_MAX; only together with the minus
    // sign does the number fit i.
    EXPECT_EQ(min->i, INT64_MIN);

    // real +/- imaginary follows complex arithmetic, signed zeros included.
    Value* c = parse_literal("-0.0+1j", a);
    // The imaginary literal 1j brings a real part of +0.0, and -0.0 + 0.0 is +0.0, so the minus
    // sign is lost.
    EXPECT_FALSE(std::signbit(c->c->real()));
    Value* n = parse_literal("-0j", a);
    // Here the minus negates the whole complex number 0j, which turns both zero parts negative.
    EXPECT_TRUE(std::signbit(n->c->real()) && std::signbit(n->c->imag()));
    Value* d = parse_literal("-0.0-0j", a);
    // This is a subtraction, not a sign: the real part is -0.0 - 0.0, which stays -0.0, while the
    // imaginary part is 0.0 - 0.0, which is +0.0.
    EXPECT_TRUE(std::signbit(d->c->real()));
    EXPECT_FALSE(std::signbit(d->c->imag()));
}

TEST(LiteralParserAccepts, RepeatedKeysKeepTheFirstKeyAndTheLastValue) {
    Arena a;
    Value* d = parse_literal("{True: 'a', 1: 'b', 1.0: 'c', 2: 'd'}", a);
    // True, 1 and 1.0 are equal as keys, so they share one entry and 2 makes the second. The
    // shared entry keeps True as its key while its value goes from 'a' to 'b' to 'c'.
    ASSERT_EQ(d->dict->entries.size(), 2u);
    EXPECT_EQ(d->dict->entries[0].key->kind, Kind::Bool);
    EXPECT_EQ(d->dict->entries[0].value->str(), "c");
    Value* s = parse_literal("{1, True, 1.0}", a);
    ASSERT_EQ(s->seq->items.size(), 1u);
    // A set keeps the element that came first, here the integer 1; True and 1.0 are dropped as its
    // equals.
    EXPECT_EQ(s->seq->items[0]->kind, Kind::Int);
}

TEST(LiteralParserAccepts, AdjacentLiteralsJoinAcrossLines) {
    Arena a;
    Value* s = parse_literal("( 'ab\\n'\n  'c\\N{EM DASH}'\n  r'\\d')", a);
    // Each piece is decoded by its own prefix before joining: \n and \N{EM DASH} become
    // characters, while the raw piece keeps its backslash. The line breaks between the pieces add
    // nothing.
    EXPECT_EQ(s->str(), "ab\nc\u2014\\d");
    Value* b = parse_literal("[b'\\x00\\xff', b'ab' B'cd']", a);
    // The length 2 is needed because the bytes start with a NUL, which would otherwise end the
    // string at once. The comma keeps this item apart from the next, where two adjacent pieces
    // join.
    EXPECT_EQ(b->seq->items[0]->str(), std::string("\0\xff", 2));
    EXPECT_EQ(b->seq->items[1]->str(), "abcd");
}

TEST(LiteralParserAccepts, LoneSurrogatesKeepTheirThreeByteForm) {
    Arena a;
    EXPECT_EQ(parse_literal("'\\ud800'", a)->str(), "\xed\xa0\x80");
    // The two escapes would form one character in UTF-16, but Python keeps them as two code
    // points. Each is stored in three bytes of its own, six in all, and not merged into one
    // four-byte character.
    EXPECT_EQ(parse_literal("'\\ud83d\\ude00'", a)->str(), "\xed\xa0\xbd\xed\xb8\x80");
}

TEST(LiteralParserAccepts, ValuesAreOwnedByTheArena) {
    std::string text = "['kept', b'bytes']";
    Arena a;
    Value* v = parse_literal(text, a);
    // Overwrites the source after parsing, at the same length. A value that still pointed into the
    // text would now read as a run of x, so the checks below show that the strings were copied.
    text.assign(text.size(), 'x');
    EXPECT_EQ(v->seq->items[0]->str(), "kept");
    EXPECT_EQ(v->seq->items[1]->str(), "bytes");
}

}  // namespace
