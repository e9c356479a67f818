// lumeridge-cli's contract, driven through the built program: what goes to
// standard output and standard error, the exit status, and that a failed
// pack leaves the output file exactly as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_support.h"
#include "lumeridge_version.h"
#include "core/literal/parser.h"
#include "core/pickle/reader.h"
#include "core/pickle/writer.h"
#include "core/value/python_ops.h"
#include "../python_oracle.h"

namespace fs = std::filesystem;
using namespace lumeridge::core;

namespace {

using lumeridge::test::CliRun;
using lumeridge::test::shell_quote;
using lumeridge::test::slurp;
using lumeridge::test::spit;

// Adds a listing of the scratch folder to the fixture, for tests that must show the program left
// nothing extra behind. cli() deletes its own stdout and stderr files before it returns, so what
// is listed comes from the test or from lumeridge-cli.
class CliTest : public lumeridge::test::CliFixture {
protected:
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        // A directory iterator gives its entries in no set order, so without the sort a comparison
        // with a fixed list could fail at random.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Python's sys.exit turns False into status 0 and True into 1. Version 3.12 compares as not below
// (3, 11) and exits 0; 3.10 exits 1, and a python3 that isn't there gives the shell's own nonzero
// status, so both count as not available.
bool python_available() { return std::system("python3 -c 'import sys; sys.exit(sys.version_info < (3, 11))' >/dev/null 2>&1") == 0; }

// A failure: exit 1, nothing on standard output, exactly one line on standard error.
void expect_failure(const CliRun& r, const std::string& text = "") {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // This has to come before the line count: for an empty string size() - 1 wraps round to npos,
    // which is also what find returns, and the next check would pass. An ASSERT here leaves only
    // this helper; the calling test goes on.
    ASSERT_FALSE(r.err.empty());
    // The first line break must also be the last character, which rules out a second line as well
    // as a last line left unended.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    if (!text.empty()) {
        EXPECT_EQ(r.err, text + "\n");
    }
}

// These are pasted into a Python script as expressions, so they may use operators and calls such
// as list(range(40)). The doubled backslashes reach Python as single ones, and Python then
// resolves the escapes.
const char* kLiterals[] = {
    "{'count': 42, 'label': 'first series of values', 'measurements': [[1.25, 2.5, 3.75, 5.0, 6.25, 7.5, 8.75, 10.0], "
    "[11.25, 12.5, 13.75, 15.0, 16.25, 17.5]], 'note': ('single',), 'ok': True}",
    "[{1, 2, 3}, (1+2j), -0j, b'\\x00' * 0, 'x' * 200, b'ab' * 60, 10 ** 50, {None: 1, 1: 2, 'x': 3}]",
    "'line one\\nline two ' * 8",
    "list(range(40))",
    "{'caf\\u00e9': '\\U0001F600', 'tab\\t': '\\ud800'}",
};

TEST_F(CliTest, ShowPrintsWhatPprintPrintsForEveryProtocol) {
    if (!python_available()) LUMERIDGE_NO_PYTHON("python3 3.11 not found");
    // One CPython run makes every fixture: v<literal>-<protocol>.pkl and
    // v<literal>.txt, the pformat text.
    std::string script = "import pickle, pprint, sys, os\nvalues = [\n";
    // The order of the array becomes the order of the script's list, so the i in a fixture's file
    // name is also the index into kLiterals used further down.
    for (const char* literal : kLiterals) script += "    " + std::string(literal) + ",\n";
    script +=
        "]\nfor i, v in enumerate(values):\n"
        "    text = pprint.PrettyPrinter(indent=2).pformat(v)\n"
        "    open(os.path.join(sys.argv[1], f'v{i}.txt'), 'w', encoding='utf-8', errors='surrogatepass').write(text)\n"
        "    for p in range(5):\n"
        "        open(os.path.join(sys.argv[1], f'v{i}-{p}.pkl'), 'wb').write(pickle.dumps(v, protocol=p))\n";
    spit(path("make.py"), script);
    // Stops the test if the script fails, since the comparisons below would otherwise run against
    // missing files, which slurp reads as empty text.
    ASSERT_EQ(std::system(("python3 " + shell_quote(path("make.py").string()) + " " + shell_quote(dir_.string())).c_str()), 0);
    for (std::size_t i = 0; i < std::size(kLiterals); ++i) {
        // The script writes the pformat text without a final line break, while show ends its
        // output with one.
        std::string expected = slurp(path("v" + std::to_string(i) + ".txt")) + "\n";
        for (int protocol = 0; protocol <= 4; ++protocol) {
            CliRun r = cli({"show", path("v" + std::to_string(i) + "-" + std::to_string(protocol) + ".pkl").string()});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, expected) << "protocol " << protocol << ": " << kLiterals[i];
        }
    }
}

// The two pickles stand back to back in one file with nothing between them. Each ends in its own
// stop opcode, so the reader can tell where the first is over, and the bytes after it must cause
// neither output nor an error.
TEST_F(CliTest, ShowReadsTheFirstPickleOnly) {
    Arena arena;
    std::string first = write_pickle(*parse_literal("[1, 'a']", arena));
    std::string second = write_pickle(*parse_literal("{'b': 2}", arena));
    spit(path("two.pkl"), first + second);
    CliRun r = cli({"show", path("two.pkl").string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[1, 'a']\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, ShowFailuresPrintOneLineAndNothingElse) {
    Arena arena;
    std::string pickle = write_pickle(*parse_literal("{'a': [1, 2, 3], 'b': 'text'}", arena));
    spit(path("empty.pkl"), "");
    spit(path("text.pkl"), "just some text\nover two lines\n");
    // Half of the bytes leaves out at least the stop opcode at the end, so the stream breaks off
    // in the middle of a value.
    spit(path("truncated.pkl"), pickle.substr(0, pickle.size() / 2));
    // Protocol 5 with its data out of band: not in the file.
    spit(path("out_of_band.pkl"), "\x80\x05\x97.");
    fs::create_directory(path("folder"));
    // missing.pkl is deliberately not created above, and folder exists but is a directory, so
    // failures to open or read are covered along with bad content.
    for (const char* name : {"missing.pkl", "empty.pkl", "text.pkl", "truncated.pkl", "out_of_band.pkl", "folder"}) {
        SCOPED_TRACE(name);
        expect_failure(cli({"show", path(name).string()}));
    }
}

TEST_F(CliTest, PackWritesAProtocol3PickleOfTheText) {
    // The appended line break lets a last line end in a comment or a
    // backslash continuation.
    const std::string texts[] = {
        "{ 'count': 42,\n  'note': ('single',),\n  'ok': True}",
        "[1, 2] # a comment on the last line",
        "[1, 2]\\",
        "(1+2j, {1, 2}, b'\\x00', 'caf\\u00e9', 12345678901234567890123)",
        "[1, 2] + [3]",
    };
    for (std::size_t k = 0; k < std::size(texts); ++k) {
        const std::string& text = texts[k];
        SCOPED_TRACE(text);
        Arena arena;
        // Stays null when the parser throws, and that choice decides which outcome is demanded of
        // pack. The parser linked into the test thus sets the expectation, and no text needs a
        // hand-written verdict.
        Value* expected = nullptr;
        try {
            expected = parse_literal(text + "\n", arena);
        } catch (const ParseError& e) {
            // No literal: pack must refuse it too.
        }
        spit(path("in.txt"), text);
        CliRun r = cli({"pack", path("in.txt").string(), path("out.pkl").string()});
        if (!expected) {
            expect_failure(r);
            EXPECT_FALSE(fs::exists(path("out.pkl")));
            continue;
        }
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        std::string data = slurp(path("out.pkl"));
        // The two header bytes and the stop opcode make three. Checking the size first matters
        // because back() on an empty string is undefined.
        ASSERT_GE(data.size(), 3u);
        EXPECT_EQ(data.substr(0, 2), "\x80\x03");
        EXPECT_EQ(data.back(), '.');
        Arena back;
        // Compares the values read back and not the bytes, so the test doesn't depend on which
        // opcodes the writer picks.
        EXPECT_TRUE(py_equal(*read_pickle(data, back), *expected));
        // The next text may be one that pack refuses, and its check that out.pkl doesn't exist
        // would trip over this round's file.
        fs::remove(path("out.pkl"));
    }
}

TEST_F(CliTest, PackedFilesLoadInCPythonAsTheLiteral) {
    if (!python_available()) LUMERIDGE_NO_PYTHON("python3 3.11 not found");
    const std::string text = "{'a': [1, -2.5, 1e400, 1e-400], (1, 'b'): {b'c', None}, 'd': (-0j, 2**70)}";
    // The same value as `text`, with 2**70 written out in digits, so that the file holds a plain
    // number where the Python check can use the power.
    spit(path("in.txt"), "{'a': [1, -2.5, 1e400, 1e-400], (1, 'b'): {b'c', None}, 'd': (-0j, 1180591620717411303424)}");
    ASSERT_EQ(cli({"pack", path("in.txt").string(), path("out.pkl").string()}).status, 0);
    // The comparison alone would accept a float, as 2.0**70 equals the integer in Python, hence
    // the extra test of the type. The script stands in double quotes for the shell, so `text` may
    // hold single quotes but no double ones.
    std::string check = "python3 -c \"import pickle, sys; v = pickle.load(open(sys.argv[1], 'rb')); sys.exit(v != " +
                        text + " or type(v['d'][1]) is not int)\" " + shell_quote(path("out.pkl").string());
    EXPECT_EQ(std::system(check.c_str()), 0);
}

// Large texts are read another way than small ones; they still end with
// the panel's line break, whether or not the file ends on a page's edge.
TEST_F(CliTest, LargeTextsPackAsTheSmallOnesDo) {
    for (std::size_t size : {std::size_t{1} << 20, (std::size_t{1} << 20) + 123, std::size_t{3} << 20}) {
        // Each text is filled up to exactly `size` characters: two quotes and size - 2 letters, or
        // 6 + (size - 7) + 1 for the list with its backslash. The last one opens a list and never
        // closes it.
        const std::string texts[] = {
            "'" + std::string(size - 2, 'a') + "'",
            "[1, 2]" + std::string(size - 7, ' ') + "\\",  // continued onto the line break
            "[" + std::string(size - 1, ' '),
        };
        for (const std::string& text : texts) {
            // Names the text by its first eight characters and its last, as a failure message
            // would otherwise carry a megabyte or more.
            SCOPED_TRACE(std::to_string(size) + ": " + text.substr(0, 8) + "..." + text.substr(text.size() - 1));
            ASSERT_EQ(text.size(), size);
            spit(path("in.txt"), text);
            CliRun r = cli({"pack", path("in.txt").string(), path("out.pkl").string()});
            Arena arena;
            try {
                Value* expected = parse_literal(text + "\n", arena);
                ASSERT_EQ(r.status, 0) << r.err;
                Arena back;
                EXPECT_TRUE(py_equal(*read_pickle(slurp(path("out.pkl")), back), *expected));
                fs::remove(path("out.pkl"));
            } catch (const ParseError& e) {
                // Reached when the parser refuses the text. pack ran before the try block, so its
                // result is at hand here, and its one line must be the parser's own message.
                expect_failure(r, e.what());
                EXPECT_FALSE(fs::exists(path("out.pkl")));
            }
        }
    }
}

// A text that is no regular file, such as a pipe from another command, is
// read to its end: here more than the first buffer of the read holds.
TEST_F(CliTest, PackReadsATextFromAPipe) {
    const std::string text = "{'a': [1, 2]," + std::string(200000, ' ') + "'b': 'c'}";
    spit(path("in.txt"), text);
    // Built by hand because cli() ends its command with a redirection from /dev/null, which would
    // take the place of the pipe.
    const std::string cmd = "cat " + shell_quote(path("in.txt").string()) + " | " + shell_quote(LUMERIDGE_CLI) +
                            " pack /dev/stdin " + shell_quote(path("out.pkl").string());
    // A pipeline's status is that of its last command, so this checks lumeridge-cli and not cat.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    Arena arena, back;
    EXPECT_TRUE(py_equal(*read_pickle(slurp(path("out.pkl")), back), *parse_literal(text + "\n", arena)));
}

TEST_F(CliTest, FailedPackLeavesTheOutputFileAsItWas) {
    spit(path("bad.txt"), "[1, x]");
    spit(path("old.pkl"), "previous content");
    CliRun r = cli({"pack", path("bad.txt").string(), path("old.pkl").string()});
    // Lines count from one but columns from zero: in "[1, x]" the x is the fifth character, at
    // offset 4.
    expect_failure(r, "line 1, column 4: name 'x' is not allowed");
    EXPECT_EQ(slurp(path("old.pkl")), "previous content");

    r = cli({"pack", path("bad.txt").string(), path("new.pkl").string()});
    expect_failure(r, "line 1, column 4: name 'x' is not allowed");
    EXPECT_FALSE(fs::exists(path("new.pkl")));

    // Failures outside the text: a missing input, an output that can't be made.
    expect_failure(cli({"pack", path("missing.txt").string(), path("old.pkl").string()}));
    EXPECT_EQ(slurp(path("old.pkl")), "previous content");
    spit(path("good.txt"), "[1]");
    const std::string nowhere = path("no-such-folder/out.pkl").string();
    expect_failure(cli({"pack", path("good.txt").string(), nowhere}), "cannot write '" + nowhere + "': " + std::strerror(ENOENT));
    fs::create_directory(path("dir.pkl"));
    expect_failure(cli({"pack", path("good.txt").string(), path("dir.pkl").string()}));

    // A write that fails part way names the file asked for and the system's
    // reason; a file size limit of 512 bytes stands in for a full disk.
    std::string long_list = "[";
    // The items differ, so none can be stored as a reference to another. Their characters alone
    // come to 60 + 630 + 800 = 1490 bytes, well over the limit set below.
    for (int k = 0; k < 200; ++k) long_list += "'item " + std::to_string(k) + "', ";
    spit(path("long.txt"), long_list + "]");
    const std::string out = path("old.pkl").string();
    // Going over the limit raises XFSZ, which would kill the program. A signal ignored in the
    // shell stays ignored in the programs it starts, so the write fails with EFBIG instead and the
    // program can report it. The limit holds for the captured output files too.
    r = cli({"pack", path("long.txt").string(), out}, "ulimit -f 1; trap '' XFSZ; ");
    expect_failure(r, "cannot write '" + out + "': " + std::strerror(EFBIG));
    EXPECT_EQ(slurp(path("old.pkl")), "previous content");

    // No temporary file is left behind.
    EXPECT_EQ(entries(), (std::vector<std::string>{"bad.txt", "dir.pkl", "good.txt", "long.txt", "old.pkl"}));
}

TEST_F(CliTest, PackReplacesAnExistingFileWhole) {
    spit(path("in.txt"), "'short'");
    spit(path("out.pkl"), std::string(100000, 'x'));
    // The mode is set after the file is written and is compared at the end: replacing the content
    // must not change who may read the file.
    fs::permissions(path("out.pkl"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(cli({"pack", path("in.txt").string(), path("out.pkl").string()}).status, 0);
    Arena arena;
    EXPECT_EQ(read_pickle(slurp(path("out.pkl")), arena)->str(), "short");
    // Reading the pickle back can't reveal leftovers, because the reader stops at the end of the
    // first pickle. Only the size shows that none of the 100000 old bytes remain.
    EXPECT_LT(fs::file_size(path("out.pkl")), 100u);
    EXPECT_EQ(fs::status(path("out.pkl")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.txt", "out.pkl"}));
}

TEST_F(CliTest, ShowThenPackThenShowGivesTheSameText) {
    Arena arena;
    // The long string and the long bytes are there to make show break them over several lines,
    // which pack must then join into the same values.
    spit(path("a.pkl"), write_pickle(*parse_literal(
                            "{'k': ['" + std::string(100, 'w') + " " + std::string(50, 'z') + "\\n', b'" +
                                std::string(90, 'q') + "', {1, 2, 3}, (1.5, 2j, -1-2j), {(1, 2): None}]}",
                            arena)));
    CliRun first = cli({"show", path("a.pkl").string()});
    ASSERT_EQ(first.status, 0);
    // Takes off the line break show adds after the value, leaving the bare text; pack supplies a
    // line break of its own.
    spit(path("a.txt"), first.out.substr(0, first.out.size() - 1));
    ASSERT_EQ(cli({"pack", path("a.txt").string(), path("b.pkl").string()}).status, 0);
    CliRun second = cli({"show", path("b.pkl").string()});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, first.out);
}

// Status 2 sets a wrong command line apart from a failed show or pack, which exits 1. The message
// may run over several lines, so expect_failure doesn't fit here.
TEST_F(CliTest, UsageErrorsExitWith2) {
    const std::vector<std::vector<std::string>> wrong = {
        {}, {"frobnicate"}, {"show"}, {"show", "a", "b"}, {"pack", "a"}, {"pack", "a", "b", "c"}, {"--help", "x"},
        {"--bogus"},
    };
    for (const auto& args : wrong) {
        CliRun r = cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
    }
}

TEST_F(CliTest, HelpAndVersion) {
    CliRun help = cli({"--help"});
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(help.out.rfind("Usage: lumeridge-cli ", 0), 0u);
    for (const char* mention : {"show", "pack TEXTFILE OUTFILE", "--version", "textconv"})
        EXPECT_NE(help.out.find(mention), std::string::npos) << mention;
    EXPECT_EQ(help.err, "");
    CliRun version = cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("lumeridge-cli ") + lumeridge::build::version + "\n");
}

}  // namespace
