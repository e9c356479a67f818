// Handing work from worker threads to the GUI thread across the life of the
// main loop, and joining the workers.

#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "../gui_support/gui_test_support.h"

namespace lumeridge::testing {
namespace {

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { resetDispatcherForTests(); }
    void TearDown() override {
        joinWorkers();
        // Work left in the queue meets an ended loop and is dropped.
        QApplication::processEvents();
        resetDispatcherForTests();
    }
};

TEST_F(DispatcherTest, OnTheGuiThreadWorkRunsAtOnce) {
    int runs = 0;
    EXPECT_TRUE(runOnGui([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(callOnGui([] { return 7; }), 7);
}

TEST_F(DispatcherTest, WorkAskedForBeforeTheLoopRunsWaitsForIt) {
    std::atomic<int> result{0};
    std::atomic<bool> ranOnGui{false};
    ASSERT_TRUE(startWorker([&] {
        auto r = callOnGui([&] {
            ranOnGui = isGuiThread();
            return 5;
        });
        result = r.value_or(-1);
    }));
    // Handed over, not merely about to be: one asked for after the loop has
    // ended is refused.
    while (jobsHandedOverForTests() == 0)
        std::this_thread::yield();
    // A nested loop during start-up (a modal box) must not run it yet.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    EXPECT_EQ(result.load(), 0);
    QTimer::singleShot(0, [] { stopMainLoop(); });
    runMainLoop();
    joinWorkers();
    EXPECT_EQ(result.load(), 5);
    EXPECT_TRUE(ranOnGui.load());
}

TEST_F(DispatcherTest, WorkAskedForAfterTheLoopEndedIsRefused) {
    markMainLoopStarted();
    markMainLoopEnded();
    std::atomic<int> outcome{0};
    std::atomic<bool> ran{false};
    startWorker([&] { outcome = runOnGui([&] { ran = true; }) ? 1 : 2; });
    joinWorkers();
    EXPECT_EQ(outcome.load(), 2);
    QApplication::processEvents();
    EXPECT_FALSE(ran.load());
}

TEST_F(DispatcherTest, AWorkerWaitingWhenTheLoopEndsIsReleased) {
    std::atomic<bool> asked{false};
    std::atomic<int> outcome{0};
    startWorker([&] {
        asked = true;
        outcome = runOnGui([] {}) ? 1 : 2;
    });
    while (!asked)
        std::this_thread::yield();
    // The loop never gets to the work: it ends before running any event.
    stopMainLoop();
    runMainLoop();
    joinWorkers();
    EXPECT_EQ(outcome.load(), 2);
}

// Qt calls exit() from the running loop when its display goes away.
TEST_F(DispatcherTest, ExitWithAWorkerWaitingForTheGuiEndsCleanly) {
    EXPECT_EXIT(
        {
            markMainLoopStarted();
            startWorker([] { runOnGui([] {}); });
            while (jobsHandedOverForTests() == 0)
                std::this_thread::yield();
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST_F(DispatcherTest, JoinWaitsForWorkersStartedByWorkers) {
    std::atomic<int> finished{0};
    for (int i = 0; i < 5; ++i) {
        startWorker([&] {
            startWorker([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++finished;
            });
            ++finished;
        });
    }
    joinWorkers();
    EXPECT_EQ(finished.load(), 10);
}

TEST_F(DispatcherTest, AFailingWorkerIsLoggedAndEnds) {
    LogCapture log;
    startWorker([] { throw std::runtime_error("boom"); });
    joinWorkers();
    EXPECT_EQ(log.lines(), QStringList{"Error in worker thread: boom"});
}

TEST_F(DispatcherTest, ManyShortWorkersAreAllRunAndJoined) {
    std::atomic<int> runs{0};
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(startWorker([&] { ++runs; }));
    joinWorkers();
    EXPECT_EQ(runs.load(), 200);
}

}  // namespace
}  // namespace lumeridge::testing
