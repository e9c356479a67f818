// Differential test against the real numpy, when a Python that can import it
// is at hand: a few hundred seeded random arrays, scalars and dtypes of every
// supported kind, byte order, memory order and shape, plus every float16 and
// random float32 and float64 bit patterns, pickled by numpy in protocols 0 to
// 4; each must show exactly as numpy's repr and pprint show the loaded value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "core/pickle/reader.h"
#include "core/render/render.h"
#include "../fixture_manifest.h"
#include "../python_oracle.h"

namespace fs = std::filesystem;
using namespace lumeridge::core;
using fixture_manifest::read_manifest;
using fixture_manifest::slurp;

namespace {

TEST(NumpyDifferential, RandomValuesShowAsNumpyShowsThem) {
    std::string python = lumeridge::oracle::python_with("numpy");
    if (python.empty()) LUMERIDGE_NO_PYTHON("no Python here can import numpy");
    fs::path dir = fs::temp_directory_path() / ("lumeridge-numpy-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    std::string cmd = python + " '" LUMERIDGE_TEST_DATA "/numpy/make_numpy.py' --random 20240611 300 '" +
                      dir.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    auto all = read_manifest(dir);
    EXPECT_GE(all.size(), 300u);
    int failures = 0;
    for (const auto& f : all) {
        SCOPED_TRACE(f.pickle);
        try {
            Document doc = read_pickle_file((dir / f.pickle).string());
            std::string panel = render_panel_text(*doc.root), line = render_literal_line(*doc.root);
            EXPECT_EQ(panel, slurp(dir / f.panel));
            EXPECT_EQ(line, slurp(dir / f.line));
            failures += panel != slurp(dir / f.panel) || line != slurp(dir / f.line);
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
            ++failures;
        }
        if (failures > 5) break;  // the first few say enough
    }
    if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
