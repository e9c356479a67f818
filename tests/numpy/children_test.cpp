// The items the data tree takes from a numpy array the reader made: rows of
// a many-dimensional array as arrays, elements of a one-dimensional one as
// values, a masked element as none.
#include <gtest/gtest.h>

#include <string>

#include "core/pickle/reader.h"
#include "core/render/numpy_children.h"
#include "core/render/render.h"

using namespace lumeridge::core;

namespace {

const std::string kDir = LUMERIDGE_TEST_DATA "/numpy/";

struct Item {
    const char* file;
    std::size_t count;
    std::size_t index;
    const char* text;  // null: a masked element
};

TEST(NumpyChildren, RowsAndElementsAsNumpyIndexingGivesThem) {
    const Item cases[] = {
        {"fortran.p2.pkl", 2, 1, "array([3, 4, 5], dtype='>i2')"},
        {"uint64_max.p2.pkl", 2, 1, "18446744073709551615"},
        {"objects_2d.p2.pkl", 3, 1, "array([None, \"it's\"], dtype=object)"},
        {"datetimes.p2.pkl", 2, 0, "np.datetime64('2020-01-01T00:00:00.000000000')"},
        {"structured.p2.pkl", 2, 0, "array((1, 2.5, 'ab'), dtype=[('a', '<i4'), ('b', '<f8'), ('c', '<U3')])"},
        {"masked.p2.pkl", 3, 2, "3"},
        {"masked.p2.pkl", 3, 1, nullptr},
        {"masked_2d.p2.pkl", 2, 0,
         "masked_array(data=[1.5, --],\n             mask=[False,  True],\n       fill_value=1e+20)"},
    };
    for (const Item& c : cases) {
        SCOPED_TRACE(c.file);
        Document doc = read_pickle_file(kDir + c.file);
        ASSERT_EQ(render::numpy_child_count(*doc.root), c.count);
        const Value* child = render::numpy_child(*doc.root, c.index, *doc.arena);
        if (!c.text) {
            EXPECT_EQ(child, nullptr);
            continue;
        }
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(render_panel_text(*child), c.text);
    }
}

TEST(NumpyChildren, AnArrayOfNoDimensionHasNone) {
    Document doc = read_pickle_file(kDir + "zero_dim.p2.pkl");
    EXPECT_EQ(render::numpy_child_count(*doc.root), 0u);
    EXPECT_THROW(render::numpy_child(*doc.root, 0, *doc.arena), Error);
}

}  // namespace
