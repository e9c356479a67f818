// Pickles of class instances and library values made by CPython in every
// protocol it writes them in: each reads and shows the text pprint gives the
// value CPython loads from it (instances as dataclasses named module.qualname,
// see make_objects.py), and the literal parser refuses every such text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/literal/parser.h"
#include "core/pickle/reader.h"
#include "core/render/render.h"

using namespace lumeridge::core;

namespace {

const std::string kDir = LUMERIDGE_TEST_DATA "/objects/";

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Fixture {
    std::string pickle;
    std::string expected;
};

std::vector<Fixture> fixtures() {
    std::vector<Fixture> out;
    std::istringstream manifest(slurp(kDir + "manifest.tsv"));
    std::string line;
    while (std::getline(manifest, line)) {
        auto tab = line.find('\t');
        out.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return out;
}

TEST(ObjectFixtures, ShowAsPprintShowsTheLoadedValue) {
    auto all = fixtures();
    ASSERT_GE(all.size(), 150u);
    for (const Fixture& f : all) {
        SCOPED_TRACE(f.pickle);
        try {
            Document doc = read_pickle_file(kDir + f.pickle);
            EXPECT_EQ(render_panel_text(*doc.root), slurp(kDir + f.expected));
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(ObjectFixtures, TheirTextsAreNoLiterals) {
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.pickle);
        Document doc = read_pickle_file(kDir + f.pickle);
        for (const std::string& text : {render_panel_text(*doc.root), render_literal_line(*doc.root)}) {
            Arena arena;
            EXPECT_THROW(parse_literal(text, arena), ParseError) << text;
        }
    }
}

}  // namespace
