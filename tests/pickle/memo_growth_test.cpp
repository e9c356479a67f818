// A run of memo indices that each roughly double the last must not grow the
// memo table with them: 26 such opcodes once made the reader zero-fill a
// table of 2^25 entries (256 MiB) for a pickle of 140 bytes.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <string>

#include "core/pickle/reader.h"

using namespace lumeridge::core;

namespace {

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(PickleMemo, DoublingIndicesKeepTheTableSmall) {
    std::string p = "\x80\x02N";
    std::uint32_t first = 1000, idx = first;
    for (; idx < (1u << 25); idx = idx * 2 + 1000) {
        p += 'r';  // LONG_BINPUT
        for (int i = 0; i < 4; ++i) p += static_cast<char>((idx >> (8 * i)) & 0xff);
    }
    p += 'j';  // LONG_BINGET of the first index
    for (int i = 0; i < 4; ++i) p += static_cast<char>((first >> (8 * i)) & 0xff);
    p += '.';

    long before = peak_rss_kib();
    Arena arena;
    EXPECT_EQ(read_pickle(p, arena)->kind, Kind::None);
    EXPECT_LT(peak_rss_kib() - before, 64 * 1024);
}

}  // namespace
