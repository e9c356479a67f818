#include "heap_tuning.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#if defined(__linux__) && defined(__GLIBC__)
#include <unistd.h>
#endif

namespace lumeridge::cli {

#if defined(__linux__) && defined(__GLIBC__)

namespace {
constexpr const char* kTunables = "GLIBC_TUNABLES";
constexpr const char* kHugeHeap = "glibc.malloc.hugetlb=1";
// Set for the second start only, so that a failed or refused restart can
// never loop.
constexpr const char* kRestarted = "LUMERIDGE_CLI_RESTARTED";
constexpr std::uintmax_t kWorthRestarting = std::uintmax_t{4} << 20;
}  // namespace

void restart_with_huge_page_heap(char** argv, const char* input) {
    if (std::getenv(kRestarted)) {
        unsetenv(kRestarted);
        return;
    }
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(input, ec);
    if (ec || size < kWorthRestarting) return;
    const char* old = std::getenv(kTunables);
    const std::string before = old ? old : "";
    if (before.find("glibc.malloc.hugetlb") != std::string::npos) return;
    const std::string tuned = before.empty() ? kHugeHeap : before + ":" + kHugeHeap;
    if (setenv(kTunables, tuned.c_str(), 1) != 0 || setenv(kRestarted, "1", 1) != 0) return;
    execv("/proc/self/exe", argv);
    // Still here: no /proc, or the program can't be started again. Carry on
    // as started, with the environment as it was.
    unsetenv(kRestarted);
    if (old)
        setenv(kTunables, before.c_str(), 1);
    else
        unsetenv(kTunables);
}

#else

void restart_with_huge_page_heap(char**, const char*) {}

#endif

}  // namespace lumeridge::cli
