#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/heap/huge_page_heap.h"

namespace {

// The probe's whole standard output, started by /bin/sh with `environment`
// as the words that set up GLIBC_TUNABLES for it.
std::string runProbe(const std::string& environment) {
    const std::string command = "env " + environment + " " + LUMERIDGE_HEAP_PROBE;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "popen failed";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    pclose(pipe);
    return out;
}

struct Start {
    const char* environment;
    const char* tunablesSeen;  // as the probe prints them afterwards
    bool restarts;             // where the system gives huge pages on request only
    bool ownThreshold;         // a mapping threshold of the user's
};

TEST(HugePageHeap, RestartsOnceAndGivesBackTheUsersTunables) {
    const bool madvise = lumeridge::platform::hugePagesOnlyWhereAsked();
    const Start starts[] = {
        {"-u GLIBC_TUNABLES", "unset", true, false},
        {"GLIBC_TUNABLES=", "\"\"", true, false},
        {"GLIBC_TUNABLES=glibc.malloc.arena_max=2", "\"glibc.malloc.arena_max=2\"", true, false},
        // The user's own malloc settings win over ours.
        {"GLIBC_TUNABLES=glibc.malloc.mmap_threshold=1048576", "\"glibc.malloc.mmap_threshold=1048576\"", true,
         true},
        {"GLIBC_TUNABLES=glibc.malloc.hugetlb=0", "\"glibc.malloc.hugetlb=0\"", false, false},
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(s.environment);
        const bool restarted = madvise && s.restarts;
        std::string expected = restarted ? "start\nstart\n" : "start\n";
#ifndef __SANITIZE_ADDRESS__
        expected += std::string("heap asks for huge pages: ") + (restarted ? "1" : "0") + "\n";
        // glibc's own first threshold is 128 KiB.
        const bool mapped = !restarted || s.ownThreshold;
        expected += std::string("4 MiB block mapped on its own: ") + (mapped ? "1" : "0") + "\n";
#endif
        expected += std::string("GLIBC_TUNABLES: ") + s.tunablesSeen + "\n" + "marker: gone\n";
        EXPECT_EQ(runProbe(s.environment), expected);
    }
}

}  // namespace
