#include "platform/heap/huge_page_heap.h"

#include <cstdlib>
#include <fstream>
#include <string>

#if defined(__linux__) && defined(__GLIBC__)
#include <unistd.h>
#endif

namespace lumeridge::platform {

#if defined(__linux__) && defined(__GLIBC__)

namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kHugeHeap = "glibc.malloc.hugetlb";

struct Tunable {
    const char* name;
    const char* value;
};
// Huge pages for the heap; and blocks of up to 32 MiB taken from the heap,
// which is where the huge pages are, with up to 64 MiB of freed memory kept
// at its top for the next open instead of given back at once. glibc comes to
// those two on its own once a block of 32 MiB has been freed, so they change
// the first open only, which otherwise maps and faults in every large block
// afresh.
constexpr Tunable kHeapTunables[] = {
    {kHugeHeap, "1"},
    {"glibc.malloc.mmap_threshold", "33554432"},
    {"glibc.malloc.trim_threshold", "67108864"},
};
// Present for the second start only, so that a failed or refused restart can
// never loop. It carries the user's GLIBC_TUNABLES: "=" and the value, or
// nothing when there was none.
constexpr const char* kRestarted = "LUMERIDGE_HEAP_RESTARTED";

void setTunablesBack(const char* marker) {
    if (marker[0] == '=')
        setenv(kTunables, marker + 1, 1);
    else
        unsetenv(kTunables);
}

}  // namespace

bool hugePagesOnlyWhereAsked() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(in, modes);
    return modes.find("[madvise]") != std::string::npos;
}

void restartWithHugePageHeap(char** argv) {
    if (const char* marker = std::getenv(kRestarted)) {
        setTunablesBack(marker);
        unsetenv(kRestarted);
        return;
    }
    const char* old = std::getenv(kTunables);
    const std::string before = old ? old : "";
    if (before.find(kHugeHeap) != std::string::npos || !hugePagesOnlyWhereAsked())
        return;
    const std::string marker = old ? "=" + before : std::string();
    // A setting of the user's stays theirs.
    std::string tuned = before;
    for (const Tunable& t : kHeapTunables) {
        if (before.find(t.name) != std::string::npos)
            continue;
        tuned += (tuned.empty() ? "" : ":") + std::string(t.name) + "=" + t.value;
    }
    if (setenv(kRestarted, marker.c_str(), 1) != 0 || setenv(kTunables, tuned.c_str(), 1) != 0) {
        setTunablesBack(marker.c_str());
        unsetenv(kRestarted);
        return;
    }
    execv("/proc/self/exe", argv);
    // Still here: no /proc, or the program can't be started again. Carry on
    // as started, with the environment as it was.
    setTunablesBack(marker.c_str());
    unsetenv(kRestarted);
}

#else

bool hugePagesOnlyWhereAsked() { return false; }
void restartWithHugePageHeap(char**) {}

#endif

}  // namespace lumeridge::platform
