// The parser reads back what the panel shows. CPython's pprint makes the
// panel text form of a few thousand seeded random values; the parser must
// read each text to the value CPython's literal_eval reads from it, type for
// type and bit for bit. The same values rendered by our own renderer, in the
// panel text form and as the one-line literal of the data tree, read back to
// themselves (up to the sign of a complex number's zero part, which Python's
// notation can't keep). Each text packed straight to a pickle reads back to
// the same value.

#include <gtest/gtest.h>

#include <string>

#include "core/literal/parser.h"
#include "core/pickle/literal_pack.h"
#include "core/pickle/reader.h"
#include "core/render/render.h"
#include "literal_test_support.h"
#include "../python_oracle.h"

using namespace lumeridge::core;

namespace {

void check_seed(int seed, int count) {
    auto lines = lumeridge::test::run_oracle("pformat " + std::to_string(seed) + " " + std::to_string(count));
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), static_cast<std::size_t>(count));
    int mismatches = 0;
    for (const std::string& line : *lines) {
        std::size_t space = line.find(' ');
        std::string text = lumeridge::test::unhex(std::string_view(line).substr(0, space));
        std::string expected = line.substr(space + 1);
        Arena arena;
        std::string ours;
        try {
            ours = lumeridge::test::dump(*parse_literal(text, arena));
        } catch (const Error& e) {
            ours = std::string("failed: ") + e.what();
        }
        if (ours != expected && ++mismatches <= 5) ADD_FAILURE() << "text:\n" << text << "\nours:   " << ours << "\nCPython: " << expected;
        if (ours != expected) continue;

        std::string packed;
        try {
            Arena read;
            packed = lumeridge::test::dump(*read_pickle(pack_literal(text), read));
        } catch (const Error& e) {
            packed = std::string("failed: ") + e.what();
        }
        if (packed != expected && ++mismatches <= 5)
            ADD_FAILURE() << "text:\n" << text << "\npacked: " << packed << "\nCPython: " << expected;

        Value* value = parse_literal(text, arena);
        std::string loose = lumeridge::test::dump(*value, false);
        for (const std::string& again : {render_panel_text(*value), render_literal_line(*value)}) {
            Arena second;
            std::string back;
            try {
                back = lumeridge::test::dump(*parse_literal(again, second), false);
            } catch (const Error& e) {
                back = std::string("failed: ") + e.what();
            }
            if (back != loose && ++mismatches <= 5) ADD_FAILURE() << "rendered:\n" << again << "\nread back: " << back << "\nexpected:  " << loose;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(LiteralParserRoundTrip, ReadsBackPrettyPrintedValues) {
    if (!lumeridge::test::python_available()) LUMERIDGE_NO_PYTHON("python3 3.11 not found");
    check_seed(20240611, 3000);
}

}  // namespace
