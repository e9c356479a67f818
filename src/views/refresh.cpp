/*
 * Each refresh colours on the calling thread, then starts a worker for the tree, with atomics
 * deciding whether either step runs.
 */
#include "views/refresh.h"

#include <exception>

#include "runtime/dispatcher.h"
#include "runtime/log.h"

namespace lumeridge {

void RefreshScheduler::setSteps(std::function<void()> colour, std::function<void()> treeThread) {
    colour_ = std::move(colour);
    treeThread_ = std::move(treeThread);
}

void RefreshScheduler::refreshManager() {
    ++rf_threads;
    bool idle = false;
    // The claim: of several refreshes testing at once, one goes on.
    if (!rf_allDone && rf_running.compare_exchange_strong(idle, true)) {
        try {
            colour_();
        } catch (const std::exception& e) {
            // The tree is still rebuilt and the refresh still counts as done.
            log("Error while coloring:", e.what());
        }
        rebuildTree();
        rf_running = false;
        rf_allDone = true;
    }
    --rf_threads;
}

void RefreshScheduler::rebuildTree() {
    int none = 0;
    // A failed start gives the count back; left at 1 it would block later tree threads.
    if (tv_threads.compare_exchange_strong(none, 1) && !startWorker(treeThread_))
        --tv_threads;
}

void RefreshScheduler::refreshNow() {
    rf_allDone = false;
    refreshManager();
}

void RefreshScheduler::ask(bool editing) {
    rf_allDone = false;
    // Outside edit mode the cleared flag just waits for a later refreshManager call.
    if (editing && !rf_running && rf_threads < 2)
        startWorker([this] { refreshManager(); });
}

void RefreshScheduler::reset() {
    rf_running = false;
    rf_allDone = false;
    rf_threads = 0;
    tv_threads = 0;
}

}  // namespace lumeridge
