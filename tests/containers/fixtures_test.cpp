// The files torch 1.13, joblib 1.2 and CPython write (make_containers.py):
// each shows as pprint shows what the library's own loader returns, and the
// window's reader refuses the ones it does not read with a text that names
// what they are.
#include <gtest/gtest.h>

#include "core/container/pickle_file.h"
#include "core/pickle/reader.h"
#include "core/render/render.h"
#include "support.h"

using namespace lumeridge::core;
using namespace container_tests;

namespace {

TEST(ContainerFixtures, EachShowsAsPprintShowsWhatItsLoaderReturns) {
    const auto rows = manifest(kFixtures);
    ASSERT_FALSE(rows.empty());
    for (const auto& [file, text] : rows) {
        SCOPED_TRACE(file);
        try {
            container::PickleFile f((kFixtures / file).string());
            Document doc = f.read_value();
            EXPECT_EQ(render_panel_text(*doc.root), slurp(kFixtures / text));
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(ContainerFixtures, FormatsAreToldApart) {
    const std::pair<const char*, container::Format> cases[] = {
        {"state_dict.pt", container::Format::TorchZip},
        {"state_dict_legacy.pt", container::Format::TorchLegacy},
        {"value.pkl.bz2", container::Format::Compressed},
        {"joblib.lzma", container::Format::Compressed},
        {"protocol5.pkl", container::Format::Pickle},
        {"tensor_dumps.p2.pkl", container::Format::Pickle},
    };
    for (const auto& [file, format] : cases) {
        SCOPED_TRACE(file);
        EXPECT_EQ(container::PickleFile((kFixtures / file).string()).format(), format);
    }
}

// A whole model's modules are instances here, never their reprs; its
// parameters show as torch shows them.
TEST(ContainerFixtures, ModelParametersShowAsTorchShowsThem) {
    container::PickleFile f((kFixtures / "model.pt").string());
    Document doc = f.read_value();
    const std::string text = render_panel_text(*doc.root);
    EXPECT_NE(text.find("torch.nn.modules.container.Sequential("), std::string::npos) << text;
    const std::string params = slurp(kFixtures / "model.params");
    std::size_t count = 0;
    for (std::size_t at = 0, end; (end = params.find('\0', at)) != std::string::npos; at = end + 1, ++count)
        EXPECT_NE(text.find(params.substr(at, end - at)), std::string::npos) << params.substr(at, end - at);
    EXPECT_EQ(count, 2u);  // the Linear layer's weight and bias
}

TEST(ContainerFixtures, TheWindowNamesWhatItDoesNotRead) {
    const std::pair<const char*, const char*> cases[] = {
        {"state_dict.pt", "the file is a zip archive (a PyTorch checkpoint?)"},
        {"value.pkl.gz", "the file is gzip-compressed data"},
        {"value.pkl.bz2", "the file is bzip2-compressed data"},
        {"value.pkl.xz", "the file is xz-compressed data"},
        {"value.pkl.zlib", "the file is zlib-compressed data"},
        {"joblib.lzma", "the file is lzma-compressed data"},
        {"protocol5.pkl", "the file is a pickle of protocol 5: the window reads protocols 0 to 4"},
    };
    for (const auto& [file, text] : cases) {
        SCOPED_TRACE(file);
        try {
            read_pickle_file((kFixtures / file).string());
            ADD_FAILURE() << "read";
        } catch (const PickleError& e) {
            EXPECT_EQ(std::string(e.what()).find(text), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find("lumeridge-cli show reads it"), std::string::npos) << e.what();
        }
    }
}

// Protocols 0 to 4 from the first byte: a pickled tensor is such a pickle,
// and a legacy file's first pickle is its magic number.
TEST(ContainerFixtures, TheWindowReadsTensorPicklesAndALegacyFilesFirstPickle) {
    Document tensor = read_pickle_file((kFixtures / "tensor_dumps.p2.pkl").string());
    EXPECT_EQ(render_panel_text(*tensor.root), slurp(kFixtures / "tensor_dumps.p2.pkl.txt"));
    Document legacy = read_pickle_file((kFixtures / "state_dict_legacy.pt").string());
    EXPECT_EQ(render_panel_text(*legacy.root), "119547037146038801333356");
}

}  // namespace
