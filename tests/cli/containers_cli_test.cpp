// lumeridge-cli on the files model code keeps (tests/data/containers): show
// --all of a legacy torch file, and inspect over every pickle a loader
// reads, with the format it read, persistent IDs and out-of-band buffers.

#include <gtest/gtest.h>

#include <string>

#include "cli_support.h"

using namespace std::string_literals;

namespace {

using ContainersCli = lumeridge::test::CliFixture;

const std::string kFixtures = LUMERIDGE_TEST_DATA "/containers/";

TEST_F(ContainersCli, ShowAllOfALegacyFileShowsItsFivePickles) {
    lumeridge::test::CliRun r = cli({"show", "--all", kFixtures + "state_dict_legacy.pt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("119547037146038801333356\n\n1001\n\n{ 'little_endian': True,", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(lumeridge::test::slurp(kFixtures + "state_dict_legacy.pt.txt") + "\n\n['"), std::string::npos)
        << r.out;
}

TEST_F(ContainersCli, InspectOfATorchFileListsItsStoragesAndExits3) {
    for (const char* file : {"state_dict.pt", "state_dict_legacy.pt"}) {
        SCOPED_TRACE(file);
        lumeridge::test::CliRun r = cli({"inspect", kFixtures + file});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(r.out.rfind("format: ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("persistent IDs: 2 (torch.load's persistent_load reads a storage for each)\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("('storage', torch.FloatStorage, '"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("BINPERSID  persistent_load"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("verdict: loading it would run code outside the fixed list\n"), std::string::npos);
    }
    lumeridge::test::CliRun legacy = cli({"inspect", kFixtures + "state_dict_legacy.pt"});
    EXPECT_NE(legacy.out.find("pickles: 5\n"), std::string::npos) << legacy.out;
    EXPECT_NE(legacy.out.find("pickle 5, from byte "), std::string::npos) << legacy.out;
}

TEST_F(ContainersCli, InspectSaysWhichFormatItRead) {
    const std::pair<const char*, const char*> cases[] = {
        {"value.pkl.gz", "format: gzip-compressed pickle\n"},
        {"joblib.lzma", "format: lzma-compressed pickle\n"},
        {"state_dict.pt", "format: PyTorch zip archive (torch.save), reading 'state_dict/data.pkl'\n"},
    };
    for (const auto& [file, line] : cases) {
        SCOPED_TRACE(file);
        lumeridge::test::CliRun r = cli({"inspect", kFixtures + file});
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), line) << r.err;
    }
}

TEST_F(ContainersCli, InspectCoversEveryPickleOfAPlainFile) {
    const std::string safe = "\x80\x02K\x01."s;
    const std::string call = "\x80\x02" "cmymod\nf\n)R."s;
    lumeridge::test::CliRun r = cli({"inspect", file("p.pkl", safe + call)});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("pickles: 2\npickle 1, from byte 0:\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pickle 2, from byte 5:\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  byte 12       REDUCE     mymod.f  executes code\n"), std::string::npos) << r.out;
}

TEST_F(ContainersCli, InspectFlagsOutOfBandBuffersAndForeignPersistentIds) {
    lumeridge::test::CliRun r = cli({"inspect", file("p.pkl", "\x80\x05\x97\x98" "\x8c\x02idQ\x86."s)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("out-of-band buffers: 1 (their data is not in the file"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("persistent IDs: 1 (pickle.load refuses them: it has no persistent_load)\n  byte 8 "),
              std::string::npos)
        << r.out;
}

}  // namespace
