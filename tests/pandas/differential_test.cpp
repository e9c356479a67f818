// Differential test against the real pandas, when a Python that can import
// it is at hand: seeded random frames and series (see make_pandas.py
// --random), pickled by pandas in protocols 2 and 4; each must show exactly
// as pprint shows the value pandas loads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "core/pickle/reader.h"
#include "core/render/render.h"
#include "../python_oracle.h"
#include "../fixture_manifest.h"

namespace fs = std::filesystem;
using namespace lumeridge::core;
using fixture_manifest::read_manifest;
using fixture_manifest::slurp;

namespace {

TEST(PandasDifferential, RandomFramesShowAsPandasShowsThem) {
    std::string python = lumeridge::oracle::python_with("pandas");
    if (python.empty()) LUMERIDGE_NO_PYTHON("no Python here can import pandas");
    fs::path dir = fs::temp_directory_path() / ("lumeridge-pandas-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    std::string cmd = python + " '" LUMERIDGE_TEST_DATA "/pandas/make_pandas.py' --random 20270101 150 '" +
                      dir.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    auto all = read_manifest(dir);
    EXPECT_GE(all.size(), 300u);
    int failures = 0;
    for (const auto& f : all) {
        SCOPED_TRACE(f.pickle);
        try {
            Document doc = read_pickle_file((dir / f.pickle).string());
            std::string panel = render_panel_text(*doc.root);
            EXPECT_EQ(panel, slurp(dir / f.panel));
            failures += panel != slurp(dir / f.panel);
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
            ++failures;
        }
        if (failures > 5) break;  // the first few say enough
    }
    if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
