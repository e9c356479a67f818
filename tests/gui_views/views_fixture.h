#pragma once
// A window whose main loop counts as running, so that workers' GUI work is
// carried out whenever the test pumps events, and helpers to fill the panel.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTextDocument>

#include <atomic>
#include <functional>
#include <thread>

#include "../gui_support/gui_test_support.h"
#include "views/colouring.h"
#include "views/panel_views.h"
#include "views/tree.h"
#include "widgets/text_panel.h"
#include "widgets/tree_panel.h"

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']';
}

namespace lumeridge::testing {

// Runs events until `done` holds; false if it still doesn't after a generous
// bound (a hang guard, not a measurement).
inline bool pumpUntil(const std::function<bool()>& done, int boundMs = 20000) {
    QDeadlineTimer deadline(boundMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Joins every worker while the GUI thread goes on serving them: a worker
// that an open started may still be waiting for the GUI thread when the
// tree is done.
inline bool joinWorkersServing() {
    std::atomic<bool> joined{false};
    std::thread joiner([&joined] {
        joinWorkers();
        joined = true;
    });
    const bool done = pumpUntil([&joined] { return joined.load(); });
    joiner.join();
    return done;
}

class ViewsTest : public WindowTest {
protected:
    // Tests that type into the panel or open files need the document too.
    virtual bool needsDocument() const { return false; }

    // The window with its panels and the views on them; no document, menus
    // or window keys unless asked for.
    void build(Program& program) override {
        if (needsDocument()) {
            program.buildMainWindow();
            return;
        }
        program.createRootWindow();
        program.createStatusBar();
        program.root->createPanels();
        program.views = std::make_unique<PanelViews>(*program.root);
    }

    void SetUp() override {
        WindowTest::SetUp();
        markMainLoopStarted();
    }

    void TearDown() override {
        EXPECT_TRUE(pumpUntil([] { return app().views->refresh.rf_threads == 0 && app().views->refresh.tv_threads == 0; }));
        markMainLoopEnded();
        WindowTest::TearDown();
        resetDispatcherForTests();
    }

    static void setPanel(const QString& text, bool editable = true) {
        app().root->T->setEditable(true);
        app().root->T->deleteAll();
        app().root->T->insertAtStart(text);
        app().root->T->setEditable(editable);
    }

    static QStringList tagsAt(int line, int column) { return app().views->colouring.panelTagNamesAt({line, column}); }
};

}  // namespace lumeridge::testing
