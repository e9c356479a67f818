// Models scikit-learn writes (tests/data/sklearn/make_sklearn.py) and the
// other calls read as instances: a tree is its class called on its
// arguments then given a state, Cython's generic unpickle makes an instance
// of the class it names. None of them is called.
#include <gtest/gtest.h>

#include <string>

#include "core/pickle/numpy_model.h"
#include "core/pickle/reader.h"
#include "core/render/render.h"
#include "../fixture_manifest.h"

using namespace lumeridge::core;
using namespace std::string_literals;
using fixture_manifest::slurp;

namespace {

const std::filesystem::path kDir = LUMERIDGE_TEST_DATA "/sklearn";

// Scans the object's state dict for a str key and returns the first match as a pointer into the
// tree, so the Document must outlive its use. A value that isn't an object, an object without a
// state, a state that isn't a dict and a missing key all give null, so callers check the result
// before following it.
const Value* field(const Value& object, std::string_view name) {
    if (object.kind != Kind::Object || !object.obj->state || object.obj->state->kind != Kind::Dict) return nullptr;
    for (const DictEntry& e : object.obj->state->dict->entries)
        if (e.key->kind == Kind::Str && e.key->str() == name) return e.value;
    return nullptr;
}

// joblib.load and pickle.loads give the same model, so its two files show
// the same text.
TEST(ClassCalls, ModelsReadAlikeFromPickleAndJoblib) {
    for (const char* name : {"tree", "forest", "pipeline"}) {
        SCOPED_TRACE(name);
        // Caught inside the loop, so a model that fails to read is reported under its own name and
        // the remaining ones are still compared.
        try {
            Document plain = read_pickle_file((kDir / (std::string(name) + ".pkl")).string());
            Document joblib = read_pickle_file((kDir / (std::string(name) + ".joblib")).string());
            EXPECT_EQ(render_panel_text(*plain.root), render_panel_text(*joblib.root));
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(ClassCalls, ATreeKeepsItsArgumentsAndItsNodes) {
    Document doc = read_pickle_file((kDir / "tree.pkl").string());
    const Value* tree = field(*doc.root, "tree_");
    // Fatal rather than EXPECT, since the lines below follow tree->obj and field gives null for a
    // missing key.
    ASSERT_TRUE(tree && tree->kind == Kind::Object);
    EXPECT_EQ(tree->obj->module + "." + tree->obj->qualname, "sklearn.tree._tree.Tree");
    ASSERT_TRUE(tree->obj->args);
    ASSERT_EQ(tree->obj->args->seq->items.size(), 3u);
    EXPECT_EQ(tree->obj->args->seq->items[0]->i, 2);  // n_features
    const Value* nodes = field(*tree, "nodes");
    ASSERT_TRUE(nodes);
    numpy::ArrayView a = numpy::array_of(*nodes);
    ASSERT_TRUE(a.dtype.fields);
    EXPECT_EQ((*a.dtype.fields)[0].name, "left_child");
    EXPECT_EQ(a.size(), 5u);
}

TEST(ClassCalls, APipelineShowsItsFeatureNames) {
    Document doc = read_pickle_file((kDir / "pipeline.pkl").string());
    EXPECT_NE(render_panel_text(*doc.root).find("feature_names_in_=array(['a', 'b'], dtype=object)"), std::string::npos);
}

std::string show(const std::string& body) {
    Arena arena;
    // The body is wrapped in the protocol 2 header and the STOP opcode. The text is rendered while
    // the local arena is alive, because the value read lives in it.
    return render_panel_text(*read_pickle("\x80\x02"s + body + ".", arena));
}

TEST(ClassCalls, HandBuiltForms) {
    struct Case {
        const char* label;
        std::string body;
        const char* text;
    };
    // Both bodies call the global on a tuple of the class, the integer 12345 (bytes 39 30 00 00)
    // and a state. With None there, BUILD brings the dict {'w': 2}, shown as w=2; the tuple (1, 2)
    // has no attribute names, so it shows whole as __state__. The s suffix keeps the NUL bytes, at
    // which a plain literal would end.
    const Case cases[] = {
        {"Cython's generic unpickle, then BUILD",
         "cfast._lib\n__pyx_unpickle_Box\ncfast._lib\nBox\nJ\x39\x30\0\0N\x87R}X\x01\0\0\0wK\x02sb"s,
         "fast._lib.Box(w=2)"},
        {"Cython's generic unpickle with its state",
         "cfast._lib\n__pyx_unpickle_Box\ncfast._lib\nBox\nJ\x39\x30\0\0K\x01K\x02\x86\x87R"s,
         "fast._lib.Box(__state__=(1, 2))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            EXPECT_EQ(show(c.body), c.text);
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

}  // namespace
