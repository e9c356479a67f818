// Reader, writer and value rules with exact texts; these hold without python3.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ini/ini.h"

namespace lumeridge::core {
namespace {

// The whole what() text is compared with message, so line numbers, quoting, tabs and the escaped
// \n are all part of what the reader must keep.
struct ReadErrorCase {
    const char* text;
    const char* message;
};

TEST(IniRead, FaultsReadLikeConfigparser) {
    const std::vector<ReadErrorCase> cases = {
        {"[WINDOW]\n[WINDOW]\n", "While reading from '<string>' [line  2]: section 'WINDOW' already exists"},
        {"geometry = 1\n", "File contains no section headers.\nfile: '<string>', line: 1\n'geometry = 1\\n'"},
        {"[a]\nX = 1\nx = 2\n", "While reading from '<string>' [line  3]: option 'x' in section 'a' already exists"},
        {"[a]\njunk\nk = v\nit's bad", "Source contains parsing errors: '<string>'\n\t[line  2]: 'junk\\n'\n\t[line  4]: \"it's bad\""},
        {"[a]\nk = \xff\n", "'utf-8' codec can't decode byte 0xff in position 8: invalid start byte"},
    };
    for (const auto& c : cases) {
        IniDocument doc;
        SCOPED_TRACE(c.text);
        try {
            doc.read(c.text);
            // Records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const IniError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(IniRead, ValuesReplaceDefaultsKeyByKeyAndKeepTheirPlace) {
    IniDocument doc;
    // These two settings act as defaults only because they are made before the read. The text then
    // replaces state and leaves geometry alone, and WINDOW stays first although the text names
    // Other first.
    doc.set("WINDOW", "geometry", "981x407+182+182");
    doc.set("WINDOW", "state", "normal");
    doc.read("[Other]\nA = 1\n[WINDOW]\nSTATE = zoomed\n");
    ASSERT_EQ(doc.sections().size(), 2u);
    EXPECT_EQ(doc.sections()[0].first, "WINDOW");
    EXPECT_EQ(doc.raw("WINDOW", "State"), "zoomed");
    EXPECT_EQ(doc.write(),
              "[WINDOW]\ngeometry = 981x407+182+182\nstate = zoomed\n\n[Other]\na = 1\n\n");
}

TEST(IniRead, ValuesTakenBeforeAFaultStay) {
    IniDocument doc;
    doc.set("WINDOW", "geometry", "1x1+0+0");
    // The first [WINDOW] is accepted although set already made that section, because duplicates
    // count within one read only. The indented line joins geometry after a newline, the blank line
    // is dropped, and the second [WINDOW] throws before state is reached.
    EXPECT_THROW(doc.read("[WINDOW]\ngeometry = 5x5+1+1\n  wide\n\n[WINDOW]\nstate = iconic\n"), IniError);
    EXPECT_EQ(doc.raw("WINDOW", "geometry"), "5x5+1+1\nwide");
    EXPECT_EQ(doc.raw("WINDOW", "state"), std::nullopt);
}

TEST(IniRead, DefaultSectionIsSharedButNotListed) {
    IniDocument doc;
    doc.read("[DEFAULT]\nroot = /r\n[a]\np = %(root)s/x\n");
    EXPECT_FALSE(doc.has_section("DEFAULT"));
    EXPECT_TRUE(doc.has_section("a"));
    // Section names keep their case, while option names are folded: "P" below finds p.
    EXPECT_FALSE(doc.has_section("A"));
    ASSERT_EQ(doc.sections().size(), 1u);
    EXPECT_EQ(doc.get("a", "P"), "/r/x");
    EXPECT_EQ(doc.get("a", "root"), "/r");
    // The shared section helps existing sections only, so an unknown section gives nothing even
    // for a key that DEFAULT holds.
    EXPECT_EQ(doc.get("missing", "root"), std::nullopt);
    EXPECT_EQ(doc.get("a", "nope"), std::nullopt);
    EXPECT_EQ(doc.write(), "[DEFAULT]\nroot = /r\n\n[a]\np = %(root)s/x\n\n");
}

// Each row sets just one of result and message, and the test picks its branch by whether result is
// null.
struct InterpolationCase {
    const char* value;
    const char* result;  // null when it fails
    const char* message;
};

TEST(IniInterpolation, PercentRules) {
    const std::vector<InterpolationCase> cases = {
        {"a%%20b", "a%20b", nullptr},
        {"%(other)s!", "x!", nullptr},
        {"%x", nullptr, "'%' must be followed by '%' or '(', found: '%x'"},
        {"100%", nullptr, "'%' must be followed by '%' or '(', found: '%'"},
        {"%(other)d", nullptr, "bad interpolation variable reference '%(other)d'"},
        {"%(gone)s", nullptr,
         "Bad value substitution: option 'k' in section 's' contains an interpolation key 'gone' which is not a "
         "valid option name. Raw value: '%(gone)s'"},
        {"%(k)s", nullptr,
         "Recursion limit exceeded in value substitution: option 'k' in section 's' contains an interpolation key "
         "which cannot be substituted in 10 steps. Raw value: '%(k)s'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        IniDocument doc;
        doc.set("s", "other", "x");
        doc.set("s", "K", c.value);
        // A malformed value can be stored and read raw; the fault appears only when get expands
        // it.
        EXPECT_EQ(doc.raw("s", "k"), c.value);
        if (c.result) {
            EXPECT_EQ(doc.get("s", "k"), c.result);
            continue;
        }
        try {
            doc.get("s", "k");
            ADD_FAILURE() << "no error";
        } catch (const IniInterpolationError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(IniInterpolation, FanOutIsBounded) {
    // Ten levels of eight references each would expand to 8^10 copies.
    IniDocument doc;
    doc.set("s", "v0", std::string(64, 'x'));
    // Each level holds eight references to the one below, so v2 expands to 8 * 8 * 64 = 4096
    // characters, the 64 * 64 checked below, while v9 would need 8^9 * 64.
    for (int level = 1; level <= 9; ++level) {
        std::string value;
        for (int i = 0; i < 8; ++i) value += "%(v" + std::to_string(level - 1) + ")s";
        doc.set("s", "v" + std::to_string(level), value);
    }
    EXPECT_THROW(doc.get("s", "v9"), IniInterpolationError);
    EXPECT_EQ(doc.get("s", "v2")->size(), 64u * 64u);
}

TEST(IniWrite, MultiLineValuesAndEmptyDocument) {
    IniDocument doc;
    EXPECT_EQ(doc.write(), "");
    doc.add_section("S");
    // Adding a section again changes nothing: the output below has a single [S] header.
    doc.add_section("S");
    doc.set("S", "Notes", "one\ntwo");
    // The tab marks the second line as a continuation; without it the reader could not tell it
    // from a new option. Reading strips it again.
    EXPECT_EQ(doc.write(), "[S]\nnotes = one\n\ttwo\n\n");
    IniDocument back;
    back.read(doc.write());
    EXPECT_EQ(back.raw("S", "notes"), "one\ntwo");
}

}  // namespace
}  // namespace lumeridge::core
