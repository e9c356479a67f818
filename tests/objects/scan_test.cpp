// The safety scan behind lumeridge-cli inspect: it flags every pickle of the
// hostile table, passes the CPython-made object fixtures, follows protocol 5
// and refuses what is no pickle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/pickle/pickle_scan.h"
#include "core/pickle/reader.h"

namespace fs = std::filesystem;
using namespace lumeridge::core;
using namespace std::string_literals;

namespace {

// A file that can't be opened gives an empty string and no error. For the manifest this means no
// rows, which the count at the end of the test catches.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A name that is missing fails the test at once; the verdict returned after that only lets the
// caller go on.
NameVerdict verdict_of(const PickleScan& scan, const std::string& name) {
    for (const NameUse& n : scan.names)
        if (n.name == name) return n.verdict;
    ADD_FAILURE() << name << " not among the names";
    return NameVerdict::Reference;
}

TEST(PickleScan, FlagsEveryPickleOfTheHostileTable) {
    // The process id keeps test runs at the same time out of each other's directory, and the
    // removal below clears what an earlier process with the same id may have left.
    fs::path dir = fs::temp_directory_path() / ("lumeridge-scan-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    std::string cmd = "python3 '" LUMERIDGE_SOURCE_DIR "/tests/hostile/make_hostile.py' '" + dir.string() + "'";
    // An assertion and not an expectation, since without the generated files there is nothing to
    // scan.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::istringstream manifest(slurp(dir / "manifest.tsv"));
    std::string line;
    int count = 0;
    while (std::getline(manifest, line)) {
        std::string file = line.substr(0, line.find('\t'));
        // Takes the second column, the name that must be flagged. For a line "a.pkl", tab,
        // "os.system", tab and more, file has 5 characters and the second tab is at 15, so this is
        // substr(6, 9).
        std::string refused = line.substr(file.size() + 1, line.find('\t', file.size() + 1) - file.size() - 1);
        SCOPED_TRACE(file);
        PickleScan scan = scan_pickle(slurp(dir / file), false);
        EXPECT_TRUE(scan.executes());
        EXPECT_EQ(verdict_of(scan, refused), NameVerdict::Executes);
        ++count;
    }
    fs::remove_all(dir);
    // Guards against a short or empty manifest, with which the loop would pass without checking
    // much.
    EXPECT_GE(count, 25);
}

TEST(PickleScan, PassesTheObjectFixtures) {
    const fs::path dir = LUMERIDGE_TEST_DATA "/objects";
    int count = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (e.path().extension() != ".pkl") continue;
        SCOPED_TRACE(name);
        std::string data = slurp(e.path());
        // Asks for the opcode list too, so that its length can be compared with op_count below.
        PickleScan scan = scan_pickle(data, true);
        EXPECT_FALSE(scan.executes());
        // STOP must be the last byte of the file, so the scan has followed every opcode's argument
        // to its true length.
        EXPECT_EQ(scan.end, data.size());
        EXPECT_EQ(scan.op_count, scan.ops.size());
        // NAME.pN.pkl; below 2 a pickle says its protocol only by the opcodes
        // it happens to use.
        int written = name[name.size() - 5] - '0';
        // The digit is the fifth character from the end: in "x.p4.pkl" it is at index 3. From
        // protocol 2 on, a pickle opens with PROTO, so the scan must report exactly that number.
        if (written >= 2) EXPECT_EQ(scan.protocol, written);
        else EXPECT_LE(scan.protocol, written);
        ++count;
    }
    EXPECT_GE(count, 150);
}

TEST(PickleScan, GivesEachNameItsVerdict) {
    // An OrderedDict of an instance made by copyreg.__newobj__, a class
    // named as a value, and a call of an unknown function.
    std::string data = "\x80\x02" "ccollections\nOrderedDict\n)R"
                       "ccopyreg\n__newobj__\ncmymod\nC\n\x85R"
                       "cmymod\nHelper\n"
                       "cmymod\nf\n)R"
                       "\x87."s;
    // The three REDUCE calls come in the order OrderedDict, __newobj__, f. Helper is pushed but
    // not called, so it stays a Reference, while C is an Instance because __newobj__ receives it
    // as the class to build.
    PickleScan scan = scan_pickle(data, false);
    EXPECT_EQ(verdict_of(scan, "collections.OrderedDict"), NameVerdict::Constructor);
    EXPECT_EQ(verdict_of(scan, "copyreg.__newobj__"), NameVerdict::Constructor);
    EXPECT_EQ(verdict_of(scan, "mymod.C"), NameVerdict::Instance);
    EXPECT_EQ(verdict_of(scan, "mymod.Helper"), NameVerdict::Reference);
    EXPECT_EQ(verdict_of(scan, "mymod.f"), NameVerdict::Executes);
    ASSERT_EQ(scan.calls.size(), 3u);
    EXPECT_EQ(scan.callable(scan.calls[2]), "mymod.f");
    // The search starts at f because the first ")R" belongs to OrderedDict. Adding 1 steps over
    // the empty tuple to the REDUCE itself.
    EXPECT_EQ(scan.calls[2].offset, data.find(")R", data.find("mymod\nf")) + 1);
    EXPECT_TRUE(scan.executes());
}

TEST(PickleScan, ListsOpcodesWithTheirOffsets) {
    PickleScan scan = scan_pickle("\x80\x02" "cmymod\nC\n)\x81." "trailing"s, true);
    std::vector<std::pair<std::size_t, std::string>> got;
    // An opcode without an argument still gets the space, hence "STOP " in the expected list.
    for (const ScannedOp& op : scan.ops) got.emplace_back(op.offset, std::string(op.name) + " " + op.argument);
    std::vector<std::pair<std::size_t, std::string>> want = {
        {0, "PROTO 2"}, {2, "GLOBAL mymod C"}, {11, "EMPTY_TUPLE "}, {12, "NEWOBJ "}, {13, "STOP "}};
    EXPECT_EQ(got, want);
    // GLOBAL takes 9 bytes from offset 2, which puts STOP at 13 and the end at 14. The bytes after
    // STOP are not scanned.
    EXPECT_EQ(scan.end, 14u);
    EXPECT_EQ(scan.protocol, 2);
}

TEST(PickleScan, FollowsProtocolFive) {
    // bytearray(b'ab') in protocol 5, then an out-of-band buffer made read-only.
    PickleScan scan = scan_pickle("\x80\x05\x96\x02\x00\x00\x00\x00\x00\x00\x00" "ab" "\x97\x98\x86."s, false);
    EXPECT_EQ(scan.protocol, 5);
    // PROTO, the bytearray with its eight-byte length, the buffer, its read-only mark, the pair
    // and STOP.
    EXPECT_EQ(scan.op_count, 6u);
    EXPECT_FALSE(scan.executes());
}

TEST(PickleScan, RefusesWhatIsNoPickle) {
    // Each case breaks one rule: the X string claims 5 bytes where 3 are left, R has nothing to
    // call, h asks for a memo entry that was not stored, and \x93 needs two strings but finds None
    // and a tuple.
    const std::pair<std::string, const char*> cases[] = {
        {"", "empty"},
        {"\x80\x06N."s, "protocol 6"},
        {"\x80\x02N", "without STOP"},
        {"X\x05\x00\x00\x00ab."s, "data ends"},
        {"\xff."s, "unknown opcode 0xff"},
        {"R.", "stack is empty"},
        {"h\x03."s, "memo index 3"},
        {"N)\x93."s, "not both str"},
    };
    for (const auto& [data, says] : cases) {
        SCOPED_TRACE(says);
        try {
            scan_pickle(data, false);
            ADD_FAILURE() << "was scanned";
        } catch (const PickleError& e) {
            EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
        }
    }
}

}  // namespace
