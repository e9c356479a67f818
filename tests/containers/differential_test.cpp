// Differential test against torch, where a Python that imports it is at
// hand: seeded random tensors of every dtype read, of many shapes, scales
// and layouts (summarised, transposed, with requires_grad, as parameters),
// and storages on their own, each saved by torch.save; each must show as pprint shows what torch.load
// returns.
#include <gtest/gtest.h>

#include "core/container/pickle_file.h"
#include "core/render/render.h"
#include "support.h"

using namespace lumeridge::core;
using namespace container_tests;

namespace {

TEST(TorchDifferential, RandomTensorsShowAsTorchShowsThem) {
    const std::string python = python_with("torch");
    if (python.empty()) GTEST_SKIP() << "no Python here can import torch";
    Scratch dir("torch-differential");
    const std::string cmd = python + " '" LUMERIDGE_TEST_DATA "/containers/make_containers.py' --random 20240611 300 '" +
                            dir.dir().string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const auto rows = manifest(dir.dir());
    EXPECT_EQ(rows.size(), 330u);
    int failures = 0;
    for (const auto& [file, text] : rows) {
        SCOPED_TRACE(file);
        try {
            container::PickleFile f((dir / file).string());
            Document doc = f.read_value();
            const std::string shown = render_panel_text(*doc.root);
            EXPECT_EQ(shown, slurp(dir / text));
            failures += shown != slurp(dir / text);
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
            ++failures;
        }
        if (failures > 5) break;  // the first few say enough
    }
}

}  // namespace
