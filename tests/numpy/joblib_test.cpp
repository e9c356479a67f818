// Files joblib.dump made (tests/data/joblib/make_joblib.py): each array's
// bytes sit in the stream after its wrapper and show as joblib.load gives
// the array back. Damaged forms of that stream fail with the reason.
#include <gtest/gtest.h>

#include <string>

#include "core/pickle/reader.h"
#include "core/render/render.h"
#include "../fixture_manifest.h"

using namespace lumeridge::core;
using namespace std::string_literals;
using fixture_manifest::read_manifest;
using fixture_manifest::slurp;

namespace {

const std::filesystem::path kDir = LUMERIDGE_TEST_DATA "/joblib";

TEST(Joblib, InlineArraysShowAsJoblibLoadGivesThem) {
    auto all = read_manifest(kDir);
    ASSERT_GE(all.size(), 10u);
    for (const auto& f : all) {
        SCOPED_TRACE(f.pickle);
        try {
            Document doc = read_pickle_file((kDir / f.pickle).string());
            EXPECT_EQ(render_panel_text(*doc.root), slurp(kDir / f.panel));
            EXPECT_EQ(render_literal_line(*doc.root), slurp(kDir / f.line));
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// The same bytes given whole, as a caller that has decompressed a file
// hands them over.
TEST(Joblib, BytesGivenWholeReadTheSame) {
    std::string data = slurp(kDir / "objects.p4.joblib");
    Arena arena;
    EXPECT_EQ(render_panel_text(*read_pickle(data, arena)), slurp(kDir / "objects.txt"));
}

struct Damaged {
    const char* label;
    std::string data;
    const char* message;
};

std::string replaced(std::string data, const std::string& from, const std::string& to) {
    std::size_t at = data.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) data.replace(at, from.size(), to);
    return data;
}

TEST(Joblib, DamagedStreamsFailWithTheReason) {
    const std::string records = slurp(kDir / "records.p2.joblib");
    const std::string objects = slurp(kDir / "objects.p2.joblib");
    // The records' wrapper state ends "...K\x10ub" and its 12 bytes of data
    // follow after the padding.
    std::size_t build = records.find("K\x10ub") + 4;
    const Damaged cases[] = {
        {"data cut short", records.substr(0, build + 5), "the data ends"},
        {"a subclass joblib would make by calling code",
         replaced(records, "cnumpy\nndarray\n", "cnumpy\nmatrix\n"),
         "joblib array of subclass 'numpy.matrix' is not rebuilt"},
        {"an order joblib doesn't write", replaced(records, "X\x01\x00\x00\x00" "C"s, "X\x01\x00\x00\x00" "K"s),
         "joblib array wrapper order of this form is not rebuilt"},
        {"a shape past any file", replaced(records, "K\x01\x85"s, "\x8a\x08\xff\xff\xff\xff\xff\xff\xff\x3f\x85"s),
         "joblib array wrapper shape past any file's size is not rebuilt"},
        {"an object array's pickle cut short", objects.substr(0, objects.find("\x80\x02", 10) + 40),
         "in the pickle of a joblib object array"},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.label);
        Arena arena;
        try {
            read_pickle(c.data, arena);
            ADD_FAILURE() << "was read";
        } catch (const PickleError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
