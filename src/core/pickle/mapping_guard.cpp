#include "core/pickle/mapping_guard.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#if defined(__linux__)
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace lumeridge::core {

namespace {

#if defined(__linux__)
// A handler can take no lock: each slot is claimed by a compare-and-swap on
// `start` (0: free), and its end is written before its start is published.
struct Slot {
    std::atomic<std::uintptr_t> start{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> hit{false};
};

constexpr int kSlots = 64;
Slot g_slots[kSlots];
struct sigaction g_before {};
std::once_flag g_installed;
bool g_handler_ok = false;

void on_bus_error(int signal, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& s : g_slots) {
        const std::uintptr_t start = s.start.load(std::memory_order_acquire);
        if (start == 0 || at < start || at >= s.end.load(std::memory_order_relaxed)) continue;
        // A private page of zero bytes where the file's page was: the read
        // that faulted runs again and finds it.
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        void* base = reinterpret_cast<void*>(at & ~(page - 1));
        if (mmap(base, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) break;
        s.hit.store(true, std::memory_order_release);
        return;
    }
    // Not ours: what would have happened without this handler.
    if (g_before.sa_flags & SA_SIGINFO) {
        if (g_before.sa_sigaction) {
            g_before.sa_sigaction(signal, info, context);
            return;
        }
    } else if (g_before.sa_handler != SIG_DFL && g_before.sa_handler != SIG_IGN) {
        g_before.sa_handler(signal);
        return;
    }
    // The default action, once the fault is met again on return.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(SIGBUS, &plain, nullptr);
}

void install() {
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    g_handler_ok = sigaction(SIGBUS, &action, &g_before) == 0;
}
#endif

}  // namespace

MappingGuard::MappingGuard(const void* start, std::size_t size) noexcept {
#if defined(__linux__)
    const auto from = reinterpret_cast<std::uintptr_t>(start);
    if (from == 0 || size == 0) return;
    std::call_once(g_installed, install);
    if (!g_handler_ok) return;
    for (int k = 0; k < kSlots; ++k) {
        Slot& s = g_slots[k];
        // A claim marks the slot with an address no fault has, until the
        // range is written.
        std::uintptr_t expected = 0;
        if (!s.start.compare_exchange_strong(expected, UINTPTR_MAX, std::memory_order_acq_rel)) continue;
        s.hit.store(false, std::memory_order_relaxed);
        s.end.store(from + size, std::memory_order_relaxed);
        s.start.store(from, std::memory_order_release);
        slot_ = k;
        return;
    }
#else
    (void)start;
    (void)size;
#endif
}

MappingGuard::~MappingGuard() {
#if defined(__linux__)
    if (slot_ >= 0) g_slots[slot_].start.store(0, std::memory_order_release);
#endif
}

bool MappingGuard::shrank() const noexcept {
#if defined(__linux__)
    return slot_ >= 0 && g_slots[slot_].hit.load(std::memory_order_acquire);
#else
    return false;
#endif
}

}  // namespace lumeridge::core
