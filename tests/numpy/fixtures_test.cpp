// Pickles of numpy values made by numpy itself in protocols 0 to 4 (see
// tests/data/numpy/make_numpy.py): each shows the text pprint gives the value
// numpy loads, its one-line form is numpy's repr on one line, and the literal
// parser refuses both, so a save can never turn an array into a list, while
// the data tree's reading of shown notations takes the one-line form.
#include <gtest/gtest.h>

#include "core/literal/parser.h"
#include "core/pickle/reader.h"
#include "core/render/render.h"
#include "../fixture_manifest.h"

using namespace lumeridge::core;
using fixture_manifest::read_manifest;
using fixture_manifest::slurp;

namespace {

const std::filesystem::path kDir = LUMERIDGE_TEST_DATA "/numpy";

TEST(NumpyFixtures, ShowAsNumpyAndPprintShowThem) {
    auto all = read_manifest(kDir);
    ASSERT_GE(all.size(), 200u);
    for (const auto& f : all) {
        SCOPED_TRACE(f.pickle);
        try {
            Document doc = read_pickle_file((kDir / f.pickle).string());
            EXPECT_EQ(render_panel_text(*doc.root), slurp(kDir / f.panel));
            EXPECT_EQ(render_literal_line(*doc.root), slurp(kDir / f.line));
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(NumpyFixtures, TheirTextsAreNoLiterals) {
    for (const auto& f : read_manifest(kDir)) {
        SCOPED_TRACE(f.pickle);
        Document doc = read_pickle_file((kDir / f.pickle).string());
        for (const std::string& text : {render_panel_text(*doc.root), render_literal_line(*doc.root)}) {
            Arena arena;
            EXPECT_THROW(parse_literal(text, arena), ParseError) << text;
        }
    }
}

TEST(NumpyFixtures, TheirOneLineFormsReadBackForTheTree) {
    ParseOptions shown;
    shown.objects = true;
    for (const auto& f : read_manifest(kDir)) {
        SCOPED_TRACE(f.pickle);
        Document doc = read_pickle_file((kDir / f.pickle).string());
        std::string line = render_literal_line(*doc.root);
        // numpy writes a masked element as "--", which reads as no value:
        // the tree takes a masked array's items from the value read.
        if (line.find("masked_array(") != std::string::npos) continue;
        Arena arena;
        try {
            parse_literal(line, arena, shown);
        } catch (const ParseError& e) {
            ADD_FAILURE() << e.what() << "\n" << line;
        }
    }
}

}  // namespace
