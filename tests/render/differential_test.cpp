// Renders seeded random values both ways, ours and CPython's pformat/repr,
// and compares byte for byte.

#include <gtest/gtest.h>

#include <string>

#include "core/render/render.h"
#include "value_notation.h"
#include "../python_oracle.h"

namespace lumeridge::core {
namespace {

// The neighbourhood of the first byte where two texts part, for a readable
// failure message.
std::string first_difference(const std::string& expected, const std::string& actual) {
    // If one text is a prefix of the other, this stops at the shorter one's length, so from never
    // passes the end of either text and substr cannot throw.
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    // A plain subtraction would wrap around for an early difference. One at byte 1000 gives from =
    // 700, which shows 300 bytes before it and 100 from it on.
    std::size_t from = at > 300 ? at - 300 : 0;
    return "--- CPython, from byte " + std::to_string(from) + ":\n" + expected.substr(from, 400) +
           "\n--- ours:\n" + actual.substr(from, 400);
}

constexpr int kCasesPerSeed = 750;

class Differential : public ::testing::TestWithParam<int> {};

TEST_P(Differential, MatchesPformatAndRepr) {
    if (!testing::python3_available()) LUMERIDGE_NO_PYTHON("python3 (3.11 or later) not found");
    bool ok = false;
    std::string script = std::string(LUMERIDGE_SOURCE_DIR) + "/tests/render/differential_cases.py";
    std::string data = testing::run_command(
        "python3 '" + script + "' " + std::to_string(GetParam()) + " " + std::to_string(kCasesPerSeed), ok);
    ASSERT_TRUE(ok) << "the case generator failed";
    // This position runs through the whole output. Each case is a value, then its P blob, then its
    // R blob, and they must be read in that order.
    std::size_t pos = 0;
    int cases = 0, panel_mismatches = 0, line_mismatches = 0;
    while (pos < data.size()) {
        Arena arena;
        Value* v = testing::read_notation(data, pos, arena);
        std::string expected_panel = testing::read_blob(data, pos, 'P');
        std::string expected_line = testing::read_blob(data, pos, 'R');
        ++cases;
        std::string panel = render_panel_text(*v);
        // Every mismatch is counted, but only the first three of each kind are printed in full.
        if (panel != expected_panel && ++panel_mismatches <= 3)
            ADD_FAILURE() << "case " << cases << " panel text differs\n" << first_difference(expected_panel, panel);
        std::string line = render_literal_line(*v);
        if (line != expected_line && ++line_mismatches <= 3)
            ADD_FAILURE() << "case " << cases << " literal line differs\n" << first_difference(expected_line, line);
    }
    // Empty output would skip the loop and leave both mismatch counts at 0; this check makes that
    // fail.
    EXPECT_EQ(cases, kCasesPerSeed);
    EXPECT_EQ(panel_mismatches, 0);
    EXPECT_EQ(line_mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Differential, ::testing::Values(1, 2, 3, 4));

}  // namespace
}  // namespace lumeridge::core
