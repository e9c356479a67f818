// Pickles made by CPython (data/make_fixtures.py) read back to the values
// CPython rebuilds from them, compared through their canonical text.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "canonical.h"
#include "core/pickle/reader.h"
#include "core/pickle/writer.h"

namespace lumeridge::core {
namespace {

namespace fs = std::filesystem;

const std::string PICKLE_DATA = std::string(LUMERIDGE_TEST_DATA) + "/pickle";

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The expected text lies beside the pickle under the same stem. Trailing newlines are dropped so
// that a text file's last line end doesn't count as a difference; a missing file gives an empty
// string, which equals no canonical text.
std::string expected_for(const fs::path& pkl) {
    std::string text = slurp(fs::path(pkl).replace_extension(".expected"));
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::vector<fs::path> fixtures() {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(PICKLE_DATA))
        if (entry.path().extension() == ".pkl") out.push_back(entry.path());
    // A directory is listed in no set order. The mutation test draws from one random stream across
    // all fixtures, so only a sorted list gives each file the same damage on every run.
    std::sort(out.begin(), out.end());
    return out;
}

// Looks for 5 x 3 = 15 names such as scalars_p0.pkl. The read-back test below would pass on an
// empty directory, and this one catches that.
TEST(PickleFixtures, EveryProtocolIsPresent) {
    std::vector<fs::path> all = fixtures();
    for (int proto = 0; proto <= 4; ++proto)
        for (const char* kind : {"scalars", "containers", "shared"})
            EXPECT_NE(std::find(all.begin(), all.end(),
                                fs::path(PICKLE_DATA) / (std::string(kind) + "_p" + std::to_string(proto) + ".pkl")),
                      all.end())
                << kind << " protocol " << proto;
}

TEST(PickleFixtures, ReadBackToWhatCPythonRebuilds) {
    for (const fs::path& p : fixtures()) {
        SCOPED_TRACE(p.filename().string());
        Arena arena;
        // The bytes are a temporary that is gone after this line, so the comparison below relies
        // on v not pointing into them.
        Value* v = read_pickle(slurp(p), arena);
        EXPECT_EQ(testing::canonical(*v), expected_for(p));
    }
}

TEST(PickleFixtures, ReadFromFile) {
    fs::path p = fs::path(PICKLE_DATA) / "shared_p2.pkl";
    Document doc = read_pickle_file(p.string());
    ASSERT_NE(doc.root, nullptr);
    EXPECT_EQ(testing::canonical(*doc.root), expected_for(p));
}

TEST(PickleFixtures, FileThatCannotBeOpenedNamesTheReason) {
    std::string missing = std::string(PICKLE_DATA) + "/no such file.pkl";
    try {
        read_pickle_file(missing);
        FAIL() << "no failure";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("no such file.pkl"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
    // POSIX lets a directory be opened for reading, so a check of the open alone wouldn't catch
    // this.
    EXPECT_THROW(read_pickle_file(PICKLE_DATA), Error);
}

// Every strict prefix of a pickle lacks its STOP, so each must fail cleanly.
TEST(PickleFixtures, TruncationAtEveryByteFails) {
    for (const char* name : {"scalars_p0.pkl", "scalars_p2.pkl", "scalars_p4.pkl", "shared_p1.pkl",
                             "shared_p3.pkl", "py2_proto2.pkl", "form_calls.pkl"}) {
        std::string data = slurp(fs::path(PICKLE_DATA) / name);
        ASSERT_FALSE(data.empty()) << name;
        for (std::size_t n = 0; n < data.size(); ++n) {
            Arena arena;
            try {
                read_pickle(std::string_view(data).substr(0, n), arena);
                ADD_FAILURE() << name << " cut to " << n << " bytes was read";
            } catch (const PickleError& e) {
                EXPECT_NE(std::string(e.what()).find("at byte " + std::to_string(e.offset())), std::string::npos) << e.what();
                // The offset may equal n, since running out of data is noticed just past the last
                // byte kept.
                EXPECT_LE(e.offset(), n);
            }
        }
    }
}

// Damaged copies of real pickles either read or fail with a PickleError;
// nothing else escapes (run under AddressSanitizer to catch worse).
TEST(PickleFixtures, MutatedPicklesReadOrFailCleanly) {
    // The fixed seed repeats the same damage in each run, so the file and round in a failure
    // message are enough to find it again.
    std::mt19937 rng(12345);
    int failures = 0, reads = 0;
    for (const fs::path& p : fixtures()) {
        const std::string original = slurp(p);
        for (int round = 0; round < 300; ++round) {
            std::string data = original;
            for (int edits = 1 + static_cast<int>(rng() % 3); edits > 0; --edits) {
                // Needs data that isn't empty, or the remainder would divide by zero; that is why
                // one byte is put back after an erase that leaves nothing.
                std::size_t at = rng() % data.size();
                switch (rng() % 3) {
                case 0: data[at] = static_cast<char>(rng()); break;
                case 1: data.insert(at, 1, static_cast<char>(rng())); break;
                // Removes 1 to 8 bytes, cut off at the end of the string: at position 3 of 5
                // bytes, a count of 8 removes 2.
                default: data.erase(at, 1 + rng() % 8); break;
                }
                if (data.empty()) data = "\x80";
            }
            Arena arena;
            try {
                read_pickle(data, arena);
                ++reads;
            } catch (const PickleError&) {
                ++failures;
            } catch (const std::exception& e) {
                ADD_FAILURE() << p.filename() << " round " << round << ": " << e.what();
            }
        }
    }
    EXPECT_GT(failures, 0);
    EXPECT_GT(reads, 0);
}

// What we write reads back, through our reader, to the same canonical text:
// values, types, sharing and self-containment survive.
TEST(PickleFixtures, WrittenProtocol3ReadsBackUnchanged) {
    for (const fs::path& p : fixtures()) {
        SCOPED_TRACE(p.filename().string());
        Arena arena;
        Value* v = read_pickle(slurp(p), arena);
        std::string out = write_pickle(*v);
        // A two-byte PROTO and STOP already make 3. Stopping here keeps back() from running on an
        // empty string.
        ASSERT_GE(out.size(), 3u);
        EXPECT_EQ(out.substr(0, 2), std::string("\x80\x03", 2));
        EXPECT_EQ(out.back(), '.');
        Arena again;
        // Compares with CPython's text rather than with that of v. Since the text numbers shared
        // containers, a writer that duplicated one would fail here.
        EXPECT_EQ(testing::canonical(*read_pickle(out, again)), expected_for(p));

        std::ostringstream streamed;
        write_pickle(*v, streamed);
        EXPECT_EQ(streamed.str(), out);
    }
}

}  // namespace
}  // namespace lumeridge::core
