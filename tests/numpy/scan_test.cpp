// What lumeridge-cli inspect says of numpy pickles: numpy's constructors are
// on the reader's fixed list, so numpy's own pickles, protocol 5 included,
// make no call that would run code; numpy's other constructors would.
#include <gtest/gtest.h>

#include <string>

#include "core/pickle/pickle_scan.h"
#include "core/pickle/reader.h"
#include "../fixture_manifest.h"

using namespace lumeridge::core;
using fixture_manifest::slurp;

namespace {

const std::filesystem::path kDir = LUMERIDGE_TEST_DATA "/numpy";

NameVerdict verdict_of(const PickleScan& scan, const std::string& name) {
    for (const NameUse& n : scan.names)
        if (n.name == name) return n.verdict;
    ADD_FAILURE() << name << " not among the names";
    return NameVerdict::Executes;
}

TEST(NumpyScan, NumpysPicklesOnlyCallValueConstructors) {
    for (const auto& f : fixture_manifest::read_manifest(kDir)) {
        SCOPED_TRACE(f.pickle);
        PickleScan scan = scan_pickle(slurp(kDir / f.pickle), false);
        EXPECT_FALSE(scan.executes());
        for (const ScannedCall& c : scan.calls) {
            if (scan.callable(c).starts_with("numpy")) {
                EXPECT_EQ(c.verdict, NameVerdict::Constructor) << scan.callable(c);
            }
        }
    }
    PickleScan scan = scan_pickle(slurp(kDir / "ints.p2.pkl"), false);
    EXPECT_EQ(verdict_of(scan, "numpy.core.multiarray._reconstruct"), NameVerdict::Constructor);
    EXPECT_EQ(verdict_of(scan, "numpy.dtype"), NameVerdict::Constructor);
    EXPECT_EQ(verdict_of(scan, "numpy.ndarray"), NameVerdict::Reference);
}

// The reader refuses protocol 5 whatever it holds; the scan reads it, and
// finds numpy's protocol-5 constructor on the list.
TEST(NumpyScan, Protocol5IsScannedButNotRead) {
    std::string data = slurp(kDir / "protocol5.pkl");
    PickleScan scan = scan_pickle(data, false);
    EXPECT_EQ(scan.protocol, 5);
    EXPECT_FALSE(scan.executes());
    EXPECT_EQ(verdict_of(scan, "numpy.core.numeric._frombuffer"), NameVerdict::Constructor);
    Arena arena;
    EXPECT_THROW(read_pickle(data, arena), PickleError);
}

TEST(NumpyScan, NumpysOtherConstructorsWouldRunCode) {
    PickleScan scan = scan_pickle(slurp(kDir / "random_generator.pkl"), false);
    EXPECT_TRUE(scan.executes());
    EXPECT_EQ(verdict_of(scan, "numpy.random._pickle.__generator_ctor"), NameVerdict::Executes);
}

}  // namespace
