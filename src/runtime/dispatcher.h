#pragma once
// Carrying out widget and dialog work on the GUI thread on behalf of worker
// threads, and keeping track of the workers so that the program ends only
// once all of them have.
//
// Life of the main loop: not yet started -> running -> ended. Work handed
// over before the loop runs is held until it runs (even if a modal box spins
// a nested loop during start-up); work handed over after it has ended is
// refused at once, so a worker never waits for a GUI thread that no longer
// serves it. The GUI thread never waits for a worker.

#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace lumeridge {

// Records the calling thread as the GUI thread; call once, before any worker
// starts. Needs a QCoreApplication.
void attachDispatcherToGuiThread();

bool isGuiThread();

// Runs `work` on the GUI thread and waits until it has run. On the GUI thread
// itself it runs at once. Returns false, without running it, when the main
// loop has ended before the GUI thread got to it.
bool runOnGui(std::function<void()> work);

// runOnGui for work with a result; empty when the work was refused.
template <class F>
auto callOnGui(F&& work) -> std::optional<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    std::optional<R> result;
    if (!runOnGui([&] { result.emplace(work()); }))
        return std::nullopt;
    return result;
}

// Runs the main loop (QCoreApplication::exec) and marks its start and end for
// the dispatcher. Returns the loop's exit code.
int runMainLoop();

// Stops the main loop; start-up then goes on after runMainLoop().
void stopMainLoop();

// True once a handler has asked the main loop to stop (tests read this, since
// they run handlers without a loop).
bool mainLoopStopRequested();

// Starts a thread that runs `routine` once. Returns false when the thread
// cannot be started. A routine that throws has its failure logged; the
// thread ends either way.
bool startWorker(std::function<void()> routine);

// Waits until every worker started so far, and every worker they start in
// turn, has ended.
void joinWorkers();

// What the process does with its workers when it ends through exit() with
// the main loop still running: GUI work is refused from then on and every
// worker is waited for. attachDispatcherToGuiThread registers it with
// std::atexit.
void endWorkersAtExit();

// Test support: back to "loop not started", with no stop requested.
void resetDispatcherForTests();
// Test support: the loop-start and loop-end marks without running a loop.
void markMainLoopStarted();
void markMainLoopEnded();
// Test support: jobs handed over to the GUI thread that have neither run nor
// been refused yet.
std::size_t jobsHandedOverForTests();

}  // namespace lumeridge
