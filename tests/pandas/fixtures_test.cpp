// Pickles of pandas values made by pandas itself in protocols 2 and 4 (see
// tests/data/pandas/make_pandas.py): each shows the text pprint gives the
// value pandas loads, and a save refuses that text with the message for
// tables or for the names it holds.
#include <gtest/gtest.h>

#include "core/literal/parser.h"
#include "core/literal/shown_table.h"
#include "core/pickle/reader.h"
#include "core/render/render.h"
#include "../fixture_manifest.h"

using namespace lumeridge::core;
using fixture_manifest::read_manifest;
using fixture_manifest::slurp;

namespace {

const std::filesystem::path kDir = LUMERIDGE_TEST_DATA "/pandas";

TEST(PandasFixtures, ShowAsPandasAndPprintShowThem) {
    auto all = read_manifest(kDir);
    ASSERT_GE(all.size(), 50u);
    for (const auto& f : all) {
        SCOPED_TRACE(f.pickle);
        try {
            Document doc = read_pickle_file((kDir / f.pickle).string());
            EXPECT_EQ(render_panel_text(*doc.root), slurp(kDir / f.panel));
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(PandasFixtures, ASaveRefusesTheirTexts) {
    for (const auto& f : read_manifest(kDir)) {
        SCOPED_TRACE(f.pickle);
        std::string text = slurp(kDir / f.panel);
        Arena arena;
        try {
            parse_literal(text, arena);
            ADD_FAILURE() << "parsed: " << text;
        } catch (const ParseError& e) {
            // A table gets the table's message; a repr names what it calls,
            // unless it is an angle form such as pytz's zones, which is no
            // Python at all.
            bool table = literal::is_shown_table(text);
            bool angle = text[text.find_first_not_of("[ ")] == '<';
            if (table)
                EXPECT_EQ(e.message(), literal::kShownTableMessage);
            else if (angle)
                EXPECT_NE(e.message().find("got '<'"), std::string::npos) << e.what();
            else
                EXPECT_NE(e.message().find("is not allowed"), std::string::npos) << e.what();
        }
    }
}

TEST(PandasFixtures, ATableIsKnownFromItsLayoutAndALiteralIsNot) {
    struct Case {
        const char* text;
        bool table;
    };
    const Case cases[] = {
        {"          0         1\n0  0.000000  0.142857", true},
        {"0    1.5\n1    2.0\nName: x, dtype: float64", true},
        {"0    1\n1    2\ndtype: int64", true},
        {"    0\n0   1\n..\n\n[61 rows x 1 columns]", true},
        {"Empty DataFrame\nColumns: []\nIndex: []", true},
        {"[1, 2]", false},
        {"{ 'dtype': 'int64',\n  'name': 'x'}", false},
        {"'Name: x, dtype: float64'", false},
    };
    for (const Case& c : cases) EXPECT_EQ(literal::is_shown_table(c.text), c.table) << c.text;
}

}  // namespace
