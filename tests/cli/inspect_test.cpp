// lumeridge-cli inspect and show --all, driven through the built program:
// the exit status that tells a script the verdict, the report and listing,
// and several pickles of one file shown in order.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

struct Ran {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class InspectCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("lumeridge-inspect-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string file(const std::string& name, const std::string& data) const {
        std::ofstream(dir_ / name, std::ios::binary) << data;
        return (dir_ / name).string();
    }

    Ran cli(const std::vector<std::string>& args) const {
        std::string cmd = "'" LUMERIDGE_CLI "'";
        for (const std::string& a : args) cmd += " '" + a + "'";
        cmd += " > '" + (dir_ / "out").string() + "' 2> '" + (dir_ / "err").string() + "' < /dev/null";
        int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir_ / "out"), slurp(dir_ / "err")};
    }

    fs::path dir_;
};

const std::string kInstance = "\x80\x02" "cmymod\nPoint\n)\x81}X\x01\x00\x00\x00xK\x01sb."s;
const std::string kSystemCall = "cposix\nsystem\n(S'true'\ntR.";
const std::string kUnknownCall = "\x80\x02" "cmymod\nf\n)R."s;

TEST_F(InspectCli, ExitStatusIsTheVerdict) {
    struct Case {
        std::string data;
        int status;
        const char* line;
    } cases[] = {
        {kInstance, 0, "  mymod.Point  class instance\n"},
        {"\x80\x04" "\x8c\x0b" "collections\x8c\x0bOrderedDict\x93)R."s, 0,
         "  collections.OrderedDict  standard value constructor\n"},
        {kSystemCall, 3, "  posix.system  executes code\n"},
        {kUnknownCall, 3, "  byte 12       REDUCE     mymod.f  executes code\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Ran r = cli({"inspect", file("p.pkl", c.data)});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(InspectCli, ReportsProtocolSizeAndOpcodes) {
    Ran r = cli({"inspect", file("p.pkl", kInstance + "junk")});
    EXPECT_EQ(r.out,
              "protocol: 2\n"
              "size: 29 bytes (4 more bytes follow it)\n"
              "opcodes: 10\n"
              "names: 1\n"
              "  mymod.Point  class instance\n"
              "calls: 1\n"
              "  byte 16       NEWOBJ     mymod.Point  class instance\n"
              "verdict: loading it runs nothing outside the fixed list\n");
}

TEST_F(InspectCli, DisasmListsOpcodesAtTheirOffsets) {
    Ran r = cli({"inspect", "--disasm", file("p.pkl", kUnknownCall)});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out.substr(0, r.out.find("protocol:")),
              "       0  PROTO            2\n"
              "       2  GLOBAL           mymod f\n"
              "      11  EMPTY_TUPLE\n"
              "      12  REDUCE\n"
              "      13  STOP\n");
}

TEST_F(InspectCli, NoPickleIsFailure) {
    for (const std::string& data : {""s, "not a pickle"s, kInstance.substr(0, 20)}) {
        Ran r = cli({"inspect", file("p.pkl", data)});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    EXPECT_EQ(cli({"inspect", (dir_ / "missing.pkl").string()}).status, 1);
    EXPECT_EQ(cli({"inspect"}).status, 2);
    EXPECT_EQ(cli({"inspect", "--bogus", "x"}).status, 2);
}

TEST_F(InspectCli, ShowAllShowsEveryPickleInOrder) {
    std::string path = file("p.pkl", kInstance + "K\x05." + "\x80\x03]q\x00(K\x01K\x02" "e."s);
    Ran r = cli({"show", "--all", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "mymod.Point(x=1)\n\n5\n\n[1, 2]\n");
    // Plain show keeps to the first.
    EXPECT_EQ(cli({"show", path}).out, "mymod.Point(x=1)\n");
}

TEST_F(InspectCli, ShowAllPrintsNothingWhenOnePickleFails) {
    Ran r = cli({"show", "--all", file("p.pkl", kInstance + kSystemCall)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("pickle 2 from byte 29: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("'posix.system'"), std::string::npos) << r.err;
}

}  // namespace
