// Hand-assembled pandas pickles (see tests/data/pandas/make_forms.py): the
// forms pandas 2 writes show as pandas 1.5 shows the same value, and every
// pandas callable given lying arguments fails to read with a message that
// says what lies, never a crash or a table; a value the text can't be
// written for fails to show with a message.
#include <gtest/gtest.h>

#include <sstream>

#include "core/pickle/reader.h"
#include "core/render/render.h"
#include "../fixture_manifest.h"

using namespace lumeridge::core;
using fixture_manifest::slurp;

namespace {

const std::filesystem::path kDir = LUMERIDGE_TEST_DATA "/pandas";

std::vector<std::pair<std::string, std::string>> rows(const char* name) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(slurp(kDir / name));
    std::string row;
    while (std::getline(in, row)) {
        auto tab = row.find('\t');
        out.emplace_back(row.substr(0, tab), row.substr(tab + 1));
    }
    return out;
}

TEST(PandasForms, PandasTwoFormsShowAsPandasShowsTheSameValue) {
    auto all = rows("forms.tsv");
    ASSERT_GE(all.size(), 6u);
    for (const auto& [pickle, text] : all) {
        SCOPED_TRACE(pickle);
        try {
            Document doc = read_pickle_file((kDir / pickle).string());
            EXPECT_EQ(render_panel_text(*doc.root), slurp(kDir / text));
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(PandasForms, LyingArgumentsAreReadingErrors) {
    auto all = rows("hostile.tsv");
    ASSERT_GE(all.size(), 15u);
    for (const auto& [pickle, error] : all) {
        SCOPED_TRACE(pickle);
        try {
            Document doc = read_pickle_file((kDir / pickle).string());
            ADD_FAILURE() << "read, and shows:\n" << render_panel_text(*doc.root);
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(error), std::string::npos) << e.what();
        }
    }
}

TEST(PandasForms, ValuesPastWhatTheTextCanWriteFailToShow) {
    auto all = rows("unshown.tsv");
    ASSERT_GE(all.size(), 3u);
    for (const auto& [pickle, error] : all) {
        SCOPED_TRACE(pickle);
        Document doc = read_pickle_file((kDir / pickle).string());
        try {
            ADD_FAILURE() << "shows:\n" << render_panel_text(*doc.root);
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(error), std::string::npos) << e.what();
        }
    }
}

}  // namespace
