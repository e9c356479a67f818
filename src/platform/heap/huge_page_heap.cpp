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
constexpr const char* kHugeHeap = "glibc.malloc.hugetlb=1";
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
    if (before.find("glibc.malloc.hugetlb") != std::string::npos || !hugePagesOnlyWhereAsked())
        return;
    const std::string marker = old ? "=" + before : std::string();
    const std::string tuned = before.empty() ? kHugeHeap : before + ":" + kHugeHeap;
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
