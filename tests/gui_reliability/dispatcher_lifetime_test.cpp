// The hand-over to the GUI thread at the end of the main loop: the work of a
// call refers to the waiting worker's locals, so it must run while that
// worker waits, or never, and must not outlive a refused call.

#include <QCoreApplication>

#include <atomic>
#include <memory>
#include <thread>

#include "../gui_support/gui_test_support.h"

namespace lumeridge::testing {
namespace {

class DispatcherLifetimeTest : public ::testing::Test {
protected:
    void SetUp() override { resetDispatcherForTests(); }
    void TearDown() override {
        markMainLoopEnded();
        joinWorkers();
        QCoreApplication::processEvents();
        resetDispatcherForTests();
    }
};

TEST_F(DispatcherLifetimeTest, EveryCallRunsOnceWhileItsWorkerWaitsOrNeverRuns) {
    constexpr int kWorkers = 4;
    constexpr int kCalls = 150;
    // The loop ends after more and more events, so that it meets the calls
    // in each of their phases: posted, taken, running, answered.
    for (int events = 0; events <= 300; events += 25) {
        SCOPED_TRACE(events);
        resetDispatcherForTests();
        markMainLoopStarted();
        std::atomic<int> ran{0}, answered{0}, refused{0}, wrong{0};
        for (int w = 0; w < kWorkers; ++w) {
            ASSERT_TRUE(startWorker([&, w] {
                for (int i = 0; i < kCalls; ++i) {
                    const QString mine = QString::number(w * kCalls + i);
                    const auto echoed = callOnGui([&] {
                        ++ran;
                        return mine + QLatin1Char('!');
                    });
                    if (!echoed) {
                        ++refused;
                        continue;
                    }
                    wrong += *echoed != mine + QLatin1Char('!');
                    ++answered;
                }
            }));
        }
        for (int e = 0; e < events; ++e)
            QCoreApplication::processEvents();
        markMainLoopEnded();
        joinWorkers();
        // Events still queued for refused calls find nothing left to run.
        QCoreApplication::processEvents();
        EXPECT_EQ(answered + refused, kWorkers * kCalls);
        EXPECT_EQ(ran.load(), answered.load()) << "work ran for a worker that had given up";
        EXPECT_EQ(wrong.load(), 0);
    }
}

TEST_F(DispatcherLifetimeTest, ARefusedCallLetsGoOfItsWorkBeforeTheWorkerGoesOn) {
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        resetDispatcherForTests();
        markMainLoopStarted();
        std::atomic<bool> asked{false};
        std::atomic<int> outcome{0};
        std::atomic<bool> letGo{false};
        ASSERT_TRUE(startWorker([&] {
            auto token = std::make_shared<int>(round);
            const std::weak_ptr<int> watch = token;
            asked = true;
            outcome = runOnGui([token = std::move(token)] {}) ? 1 : 2;
            letGo = watch.expired();
        }));
        while (!asked)
            std::this_thread::yield();
        // No event is handled: the call is still queued when the loop ends.
        markMainLoopEnded();
        joinWorkers();
        EXPECT_EQ(outcome.load(), 2);
        EXPECT_TRUE(letGo.load());
        QCoreApplication::processEvents();
    }
}

}  // namespace
}  // namespace lumeridge::testing
