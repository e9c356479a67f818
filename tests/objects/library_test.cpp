// Pickles of library values that pickle stores through builtins.getattr or
// library functions, made by CPython in every protocol: each shows the text
// pprint gives the value CPython loads (see make_library.py for what stands
// in for a value the pickle holds only by name), and the safety scan reports
// exactly those whose load calls getattr.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../fixture_manifest.h"
#include "core/pickle/pickle_scan.h"
#include "core/pickle/reader.h"
#include "core/render/render.h"

using namespace lumeridge::core;

namespace {

const std::string kDir = LUMERIDGE_TEST_DATA "/library/";

using fixture_manifest::slurp;

struct Fixture {
    std::string pickle;
    std::string expected;
    bool calls;
};

// The manifest's third column says "calls" for a pickle whose load calls
// getattr.
std::vector<Fixture> fixtures() {
    std::vector<Fixture> out;
    for (const fixture_manifest::Entry& e : fixture_manifest::read_manifest(kDir))
        out.push_back({e.pickle, e.panel, e.line == "calls"});
    return out;
}

TEST(LibraryFixtures, ShowAsPprintShowsTheLoadedValue) {
    auto all = fixtures();
    ASSERT_GE(all.size(), 30u);
    for (const Fixture& f : all) {
        SCOPED_TRACE(f.pickle);
        try {
            Document doc = read_pickle_file(kDir + f.pickle);
            EXPECT_EQ(render_panel_text(*doc.root), slurp(kDir + f.expected));
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(LibraryFixtures, TheScanReportsEachGetattrAsACall) {
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.pickle);
        PickleScan scan = scan_pickle(slurp(kDir + f.pickle), false);
        EXPECT_EQ(scan.executes(), f.calls);
    }
}

}  // namespace
