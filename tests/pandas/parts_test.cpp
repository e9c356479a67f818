// The parts a data tree shows of pandas values, read from the value itself
// a page at a time: a frame's columns, a column's cells by row label, a
// series' cells by index label, an index's labels.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/pickle/reader.h"
#include "core/render/pandas_children.h"

using namespace lumeridge::core;
using render::PandasItem;
using render::PandasNode;

namespace {

const std::filesystem::path kDir = LUMERIDGE_TEST_DATA "/pandas";

// Each test keeps the returned Document in a local while it uses nodes, since a PandasNode starts
// from the root pointer it holds.
Document read(const char* name) { return read_pickle_file((kDir / name).string()); }

// An item that opens becomes "[...]" and its own text is dropped, so no comparison here checks
// that text.
std::vector<std::pair<std::string, std::string>> shown(const std::vector<PandasItem>& items) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const PandasItem& i : items) out.emplace_back(i.label, i.opens ? "[...]" : i.text);
    return out;
}

using Shown = std::vector<std::pair<std::string, std::string>>;

TEST(PandasParts, AFrameIsItsColumnsAndAColumnItsCellsByRowLabel) {
    Document doc = read("frame_named_axes.p4.pkl");
    ASSERT_TRUE(render::has_pandas_parts(*doc.root));
    PandasNode frame{doc.root};
    EXPECT_EQ(render::pandas_part_count(frame), 2u);
    std::vector<PandasItem> columns = render::pandas_parts(frame, 0, 10);
    EXPECT_EQ(shown(columns), (Shown{{"name", "[...]"}, {"score", "[...]"}}));
    // The node of a column's item goes back into the same call to step one level down, to that
    // column's cells.
    EXPECT_EQ(shown(render::pandas_parts(columns[0].node, 0, 10)), (Shown{{"r1", "alice"}, {"r2", "bob"}}));
    EXPECT_EQ(shown(render::pandas_parts(columns[1].node, 0, 10)), (Shown{{"r1", "1.5"}, {"r2", "nan"}}));
}

TEST(PandasParts, PagesOfALongSeriesComeByPosition) {
    Document doc = read("series_int_long.p4.pkl");
    PandasNode series{doc.root};
    EXPECT_EQ(render::pandas_part_count(series), 100u);
    // Asking for 10 from position 97 of 100 gives the 3 that are left: the page is cut at the end.
    EXPECT_EQ(shown(render::pandas_parts(series, 97, 10)), (Shown{{"97", "97"}, {"98", "98"}, {"99", "99"}}));
    // A start equal to the count, like one far past it, gives an empty page and no error.
    EXPECT_TRUE(render::pandas_parts(series, 100, 10).empty());
    EXPECT_TRUE(render::pandas_parts(series, 500, 10).empty());
}

TEST(PandasParts, RowLabelsOfEachIndexKind) {
    struct Case {
        const char* pickle;
        std::size_t column;
        Shown first_two;
    };
    // Labels must come from the index and not from the position: the stepped range expects 10 and
    // 20 where the positions are 0 and 1.
    const Case cases[] = {
        {"frame_multiindex_rows.p4.pkl", 0, {{"(a, 1)", "1.5"}, {"(a, 2)", "2.0"}}},
        {"series_weekly_index.p4.pkl", 0, {{"2020-01-05", "1"}, {"2020-01-12", "2"}}},
        {"series_category.p4.pkl", 0, {{"0", "a"}, {"1", "b"}}},
        {"frame_nullable_missing.p4.pkl", 0, {{"0", "1"}, {"1", "<NA>"}}},
        {"series_range_step.p4.pkl", 0, {{"10", "1"}, {"20", "2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pickle);
        Document doc = read(c.pickle);
        PandasNode node{doc.root};
        // Only a frame needs a column picked: with none set its parts are the columns, as in the
        // first test. For a series the row's column number goes unused.
        if (doc.root->obj->form == ObjectForm::PandasFrame) node.column = static_cast<std::int64_t>(c.column);
        EXPECT_EQ(shown(render::pandas_parts(node, 0, 2)), c.first_two);
    }
}

}  // namespace
