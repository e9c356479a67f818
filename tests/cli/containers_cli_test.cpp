// lumeridge-cli on the files model code keeps (tests/data/containers): show
// --all of a legacy torch file, and inspect over every pickle a loader
// reads, with the format it read, persistent IDs and out-of-band buffers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// pickle.dumps of a tensor calls torch.storage._load_from_bytes, which
// hands its bytes to torch.load: whatever they hold runs, so the call runs
// code outside the fixed list, however harmless the bytes look.
TEST_F(ContainersCli, InspectCountsTorchLoadOfHeldBytesAsRunningCode) {
    const std::string evil = "\x80\x02" "ctorch.storage\n_load_from_bytes\nC\x19"
                             "\x80\x02" "cos\nsystem\nX\x04\x00\x00\x00true\x85R." "\x85R."s;
    for (const std::string& path : {kFixtures + "tensor_dumps.p2.pkl", kFixtures + "tensor_dumps.p4.pkl",
                                    file("evil.pkl", evil)}) {
        SCOPED_TRACE(path);
        lumeridge::test::CliRun r = cli({"inspect", path});
        EXPECT_EQ(r.status, 3) << r.err;
        const std::size_t call = r.out.find("REDUCE     torch.storage._load_from_bytes ");
        ASSERT_NE(call, std::string::npos) << r.out;
        const std::string line = r.out.substr(call, r.out.find('\n', call) - call);
        EXPECT_TRUE(line.ends_with(" executes code")) << line;
        EXPECT_NE(r.out.find("verdict: loading it would run code outside the fixed list\n"), std::string::npos);
    }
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

// A compressed file's stated limits: by default a small file may hold at
// most 100 times its size past 128 MiB, and --max-decompressed sets one
// limit of its own. A gzip trailer that claims more is refused unread.
TEST_F(ContainersCli, DecompressingStopsAtTheStatedLimit) {
    const std::string gz = lumeridge::test::slurp(kFixtures + "value.pkl.gz");  // 74 bytes decompressed
    std::string claims = gz;
    claims.replace(claims.size() - 4, 4, "\x00\x00\x80\x0c"s);  // 209715200 bytes
    const std::string hint = " (--max-decompressed=SIZE reads up to SIZE)\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"show", file("claims.gz", claims)},
         "the gzip-compressed data holds more than 128 MiB once decompressed: past 128 MiB, no more than 100 "
         "times its compressed size (85 bytes) is read (its trailer says 209715200 bytes)" + hint},
        {{"inspect", file("claims.gz", claims)},
         "the gzip-compressed data holds more than 128 MiB once decompressed: past 128 MiB, no more than 100 "
         "times its compressed size (85 bytes) is read (its trailer says 209715200 bytes)" + hint},
        {{"show", "--all", "--max-decompressed=64", kFixtures + "value.pkl.gz"},
         "pickle 0 from byte 0: the gzip-compressed data holds more than 64 bytes once decompressed, more than is "
         "read (its trailer says 74 bytes)" + hint},
        {{"show", "--max-decompressed=74", kFixtures + "value.pkl.gz"}, ""},
        {{"inspect", "--max-decompressed=1K", kFixtures + "value.pkl.gz"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        lumeridge::test::CliRun r = cli(c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
    }
    for (const char* size : {"--max-decompressed=0", "--max-decompressed=", "--max-decompressed=1T",
                             "--max-decompressed=-5", "--max-decompressed=99999999999999999999G"}) {
        SCOPED_TRACE(size);
        lumeridge::test::CliRun r = cli({"show", size, kFixtures + "value.pkl.gz"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("--max-decompressed takes a size such as 4096, 512M or 2G"), std::string::npos) << r.err;
    }
}

}  // namespace
