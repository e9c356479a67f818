// A text packed straight to a pickle reads back to the value the parser
// makes of it, type for type, in the shapes where the packer writes what it
// only learns late: tuples past three items, a dict or set whose first key
// is itself a tuple, repeated keys, batches of items, grouping parentheses.

#include <gtest/gtest.h>

#include <string>

#include "core/literal/parser.h"
#include "core/pickle/literal_pack.h"
#include "core/pickle/reader.h"
#include "literal_test_support.h"

using namespace lumeridge::core;

namespace {

std::string items(const char* open, int n, const char* close, bool dict = false) {
    std::string s = open;
    for (int k = 0; k < n; ++k) s += (k ? ", " : "") + std::to_string(k) + (dict ? ": (" + std::to_string(k) + ",)" : "");
    return s + close;
}

TEST(LiteralPack, ReadsBackAsTheParsedValue) {
    const std::string texts[] = {
        "1", "-5", "None", "'x'", "b'\\x00\\xff'", "(1+2j)", "-(1-0j)", "()", "[]", "{}", "12345678901234567890123",
        "-340282366920938463463374607431768211456", "-(2)", "((((1))))", "((1, 2))",
        "(1,)", "(1, 2)", "(1, 2, 3)", "(1, 2, 3, 4)", "(1, 2, 3, 4, 5,)", "((1, 2), (3, (4, 5, 6, 7)), 8, 9)",
        "1,", "1, 2", "1, 2, 3", "1, 2, 3, 4", "1, 2, 3, 4, 5,\n", "[1], (2,), {3: 4}, 5\n",
        "[(), [], {}, ([],), [[]], ({},)]", "{(): 1, (2, 3): [4]}", "{(1, 2, 3, 4): 0, (): ()}", "{(1,), ('a', b'b')}",
        "{'a': 1, 'b': 2, 'a': 3}", "{1: 'int', True: 'bool', 1.0: 'float'}", "{1, True, 1.0, 2}",
        "{(1, 2): 'a', (1, 2): 'b'}", "{float('nan'): 1}" /* refused alike: a call */,
        "['a' 'b', b'x' b'\\n', 'caf\\u00e9\\N{BULLET}', r'\\d']",
        // Runs of plain scalars after a comma, and what ends them.
        "[1, -2, 3.5, -4.25e-3, 'a', \"b\", True, False, None, 123456789012345678901234567890, -0.0, 7]",
        "{'a': 1, 'b': 'x', 'c': None, 'd': -5, 'e': 2.5, 'f': -9223372036854775808}",
        "[0,\n 1,\n  'x',\n   None,\n]", "(1, 2, 3, 4, 5, 6)", "{'k': 1, 'k': 2, 'j': [1, 2], 'z': 3}",
        "[1, 2  , 3, # note\n 4, 'a' 'b', 'caf\u00e9', '', '''t''', b'x', r'y', 1+2j, 5, 1_0, 0x1f, 2j]",
        "[1, 2, 3 4]", "[1, 2, 'a' 5]", "{'a': 1, 'b': 2 'c': 3}", "[1, 2, 3x]", "{'a': 1, 'b' 2}", "[1, 2, 'a\\tb', 'c\nd']",
        "[1, 'an ASCII text longer than the sixty-four bytes read ahead at a time, and more', 2]",
        items("[", 2500, "]"), items("(", 2500, ")"), items("{", 2500, "}"), items("{", 2500, "}", true),
        "[" + items("[", 1000, "]") + ", " + items("{", 1001, "}", true) + "]",
    };
    for (const std::string& text : texts) {
        std::string want, got;
        try {
            Arena arena;
            want = lumeridge::test::dump(*parse_literal(text, arena));
        } catch (const Error& e) {
            want = std::string("failed: ") + e.what();
        }
        try {
            Arena arena;
            got = lumeridge::test::dump(*read_pickle(pack_literal(text), arena));
        } catch (const Error& e) {
            got = std::string("failed: ") + e.what();
        }
        EXPECT_EQ(got, want) << "text: " << text.substr(0, 200);
    }
}

}  // namespace
