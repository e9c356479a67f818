#pragma once
// Shared by the GUI thread, refresh threads and tree threads; every single
// read or update is atomic, and the colouring is claimed with one
// compare-and-swap on rf_running.

#include <atomic>

namespace lumeridge {

struct RefreshState {
    std::atomic<bool> rf_running{false};
    std::atomic<bool> rf_allDone{false};
    std::atomic<int> rf_threads{0};
    std::atomic<int> tv_threads{0};
};

}  // namespace lumeridge
