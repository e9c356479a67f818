// lumeridge-cli inspect and show --all, driven through the built program:
// the exit status that tells a script the verdict, the report and listing,
// and several pickles of one file shown in order.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli_support.h"

using namespace std::string_literals;

namespace {

using InspectCli = lumeridge::test::CliFixture;

// The literal is split after \x02 because the c that follows would be taken as another hex digit,
// and the s suffix keeps the zero bytes at which a plain C string would end. NEWOBJ sits at byte
// 16 and STOP at byte 28, so the pickle is 29 bytes long; tests below rely on both numbers.
const std::string kInstance = "\x80\x02" "cmymod\nPoint\n)\x81}X\x01\x00\x00\x00xK\x01sb."s;
const std::string kSystemCall = "cposix\nsystem\n(S'true'\ntR.";
// GLOBAL fills bytes 2 to 10, then come EMPTY_TUPLE at 11, REDUCE at 12 and STOP at 13. kInstance
// builds its object through NEWOBJ, while this calls its global through REDUCE.
const std::string kUnknownCall = "\x80\x02" "cmymod\nf\n)R."s;

// Status 0 goes with class instances and standard value constructors, 3 with a pickle that
// executes code. Both are completed inspections, so standard error stays empty.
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
        lumeridge::test::CliRun r = cli({"inspect", file("p.pkl", c.data)});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(InspectCli, ReportsProtocolSizeAndOpcodes) {
    // The 4 bytes of junk lie past STOP, so they are counted apart and the size stays 29.
    lumeridge::test::CliRun r = cli({"inspect", file("p.pkl", kInstance + "junk")});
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
    lumeridge::test::CliRun r = cli({"inspect", "--disasm", file("p.pkl", kUnknownCall)});
    EXPECT_EQ(r.status, 3);
    // The listing is printed ahead of the report, so cutting at the report's first label leaves
    // the opcodes alone.
    EXPECT_EQ(r.out.substr(0, r.out.find("protocol:")),
              "       0  PROTO            2\n"
              "       2  GLOBAL           mymod f\n"
              "      11  EMPTY_TUPLE\n"
              "      12  REDUCE\n"
              "      13  STOP\n");
}

TEST_F(InspectCli, NoPickleIsFailure) {
    // The last case ends inside the four-byte text length that kInstance holds at bytes 19 to 22.
    for (const std::string& data : {""s, "not a pickle"s, kInstance.substr(0, 20)}) {
        lumeridge::test::CliRun r = cli({"inspect", file("p.pkl", data)});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    // A missing file gives 1, as bad data does; a command line without a file or with an unknown
    // option gives 2.
    EXPECT_EQ(cli({"inspect", (dir_ / "missing.pkl").string()}).status, 1);
    EXPECT_EQ(cli({"inspect"}).status, 2);
    EXPECT_EQ(cli({"inspect", "--bogus", "x"}).status, 2);
}

TEST_F(InspectCli, ShowAllShowsEveryPickleInOrder) {
    // The second pickle has no PROTO opcode, and the third needs the s suffix for the zero byte
    // after q.
    std::string path = file("p.pkl", kInstance + "K\x05." + "\x80\x03]q\x00(K\x01K\x02" "e."s);
    lumeridge::test::CliRun r = cli({"show", "--all", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "mymod.Point(x=1)\n\n5\n\n[1, 2]\n");
    // Plain show keeps to the first.
    EXPECT_EQ(cli({"show", path}).out, "mymod.Point(x=1)\n");
}

TEST_F(InspectCli, ShowAllPrintsNothingWhenOnePickleFails) {
    // The first pickle is good by itself, yet none of it may be printed once the second fails.
    // Pickles count from 1, and the second starts at 29, the length of kInstance.
    lumeridge::test::CliRun r = cli({"show", "--all", file("p.pkl", kInstance + kSystemCall)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("pickle 2 from byte 29: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("'posix.system'"), std::string::npos) << r.err;
}

TEST_F(InspectCli, NoRegularFileIsRefusedAtOnceByEveryReadingCommand) {
    const std::string fifo = path("pipe.pkl").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string zeros = file("zeros.pkl", std::string(1 << 20, '\0'));
    // With --all, a path refused before decoding is reported as pickle 0. The file of zeros is a
    // regular file, so decoding starts and the failure belongs to pickle 1.
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"show", fifo}, "cannot read '" + fifo + "': it is a named pipe, not a regular file"},
        {{"show", "--all", fifo}, "pickle 0 from byte 0: cannot read '" + fifo + "': it is a named pipe, not a regular file"},
        {{"inspect", fifo}, "cannot read '" + fifo + "': it is a named pipe, not a regular file"},
        {{"show", "--all", "/dev/zero"}, "pickle 0 from byte 0: cannot read '/dev/zero': it is a character device, not a regular file"},
        {{"inspect", "/dev/zero"}, "cannot read '/dev/zero': it is a character device, not a regular file"},
        {{"show", "--all", zeros}, "pickle 1 from byte 0: at byte 0: unknown opcode 0x00, so the data is not a pickle"},
    };
    // A command that waits on the pipe ends the run here instead of holding it.
    ::alarm(120);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        lumeridge::test::CliRun r = cli(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.line + "\n");
    }
    ::alarm(0);
}

}  // namespace

namespace {

// joblib's arrays lie outside any opcode: the scan steps over them, so the
// whole file is judged, and a nested object-array pickle's STOP doesn't end
// the report early. The tree's Cython class is called by REDUCE.
TEST_F(InspectCli, JoblibFilesAreScannedPastTheirInlineArrays) {
    const std::string dir = LUMERIDGE_TEST_DATA "/sklearn/";
    struct Case {
        const char* file;
        int status;
    } cases[] = {{"tree.joblib", 3}, {"forest.joblib", 3}, {"pipeline.joblib", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        lumeridge::test::CliRun r = cli({"inspect", dir + c.file});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out.find("more bytes follow it"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

// A joblib file the reader refuses: the arrays before the refusal are
// placed, so the part up to it is judged; the refused call runs code, so
// the file does. A file cut short runs nothing up to the cut and is no
// verdict: it fails.
TEST_F(InspectCli, JoblibFilesTheReaderRefusesAreJudgedUpToTheRefusal) {
    const std::string dir = LUMERIDGE_TEST_DATA "/joblib/";
    lumeridge::test::CliRun r = cli({"inspect", dir + "refused.p4.joblib"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("scanned: 355 bytes, up to where it can't be read (REDUCE at byte 354: calls "
                         "'numpy.random._pickle.__generator_ctor', which is not rebuilt"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("REDUCE     numpy.random._pickle.__generator_ctor      executes code\n"), std::string::npos)
        << r.out;
    const std::string whole = lumeridge::test::slurp(dir + "arrays.p4.joblib");
    lumeridge::test::CliRun cut = cli({"inspect", file("cut.joblib", whole.substr(0, whole.size() / 2))});
    EXPECT_EQ(cut.status, 1) << cut.out;
    EXPECT_NE(cut.err.find("can't be placed because it can't be read"), std::string::npos) << cut.err;
}

}  // namespace
