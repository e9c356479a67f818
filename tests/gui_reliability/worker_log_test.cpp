// Tree and refresh threads log from their own thread while a test's GUI
// thread keeps reading the captured log to learn that they are done. Growing
// the captured text reallocates it; a copy taken on the GUI thread at that
// moment would bump the reference count of a block the worker has just freed
// into its thread cache, which glibc then finds corrupt when the worker ends.
// Both tests make that moment likely; under the sanitizers they fail at once
// if the capture is not guarded.

#include <atomic>

#include "../gui_views/views_fixture.h"
#include "document/document.h"
#include "views/refresh.h"

namespace lumeridge::testing {
namespace {

class WorkerLogTest : public ViewsTest {
protected:
    bool needsDocument() const override { return true; }
};

TEST_F(WorkerLogTest, TheCapturedLogCanBeReadWhileAWorkerWritesIt) {
    constexpr int kLines = 20000;
    std::atomic<bool> written{false};
    ASSERT_TRUE(startWorker([&written] {
        for (int i = 0; i < kLines; ++i)
            log("worker line", QString::number(i));
        written = true;
    }));
    qsizetype seen = 0;
    while (!written) {
        const QString text = log_->text();
        ASSERT_GE(text.size(), seen) << "the captured log shrank while only appended to";
        seen = text.size();
        log_->lines();
    }
    joinWorkers();
    const QStringList lines = log_->lines();
    ASSERT_EQ(lines.size(), kLines);
    for (int i = 0; i < kLines; ++i)
        ASSERT_EQ(lines[i], "worker line " + QString::number(i));
}

TEST_F(WorkerLogTest, NewAfterNewWhileTheTreeThreadLogsItsLastLines) {
    // Each New's tree thread logs its failure and its end as the GUI thread
    // polls the log for that end, as the views tests do.
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        setPanel(QStringLiteral("{'k': [1, 2], 'n': %1}").arg(round));
        app().views->refresh.rf_allDone = false;
        app().views->refresh.refreshManager();
        ASSERT_TRUE(pumpUntil([] { return app().views->refresh.tv_threads == 0; }));
        dialogs_->answers.push_back(true);
        log_->clear();
        app().doc->menNew();
        ASSERT_TRUE(pumpUntil([&] { return log_->text().contains("Treeview threads ="); }));
        ASSERT_EQ(log_->lines().last(), "Treeview threads = 0");
        ASSERT_EQ(app().views->tree.dataTree().children().size(), 1);
    }
}

}  // namespace
}  // namespace lumeridge::testing
