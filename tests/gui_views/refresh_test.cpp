// Refresh scheduling: the claim by the refresh state, the hooks of open, New
// and the key handler, and workers meeting the end of the main loop.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>

#include <functional>
#include <thread>

#include "document/document.h"
#include "document/pickle_io.h"
#include "views/refresh.h"
#include "views_fixture.h"
#include "widgets/status_bar.h"

namespace lumeridge::testing {
namespace {

// Drives refreshManager directly, from a worker thread, through key presses and through opening
// and New, then checks what it left in the panel's tags, the tree's rows and the refresh state.
// That state is shared by the tests through app(): two flags, rf_running and rf_allDone, and two
// thread counts, rf_threads and tv_threads. A call colours first, and the tree is filled
// afterwards by a thread whose rows appear as the GUI thread handles events. So tests pump events
// until the counts are back to zero before reading the tree.
class RefreshTest : public ViewsTest {
protected:
    bool needsDocument() const override { return true; }

    // Writes the state with no thread behind it, so nothing will ever clear it again. A test that
    // sets a flag or count here has to put back false, false, 0, or later refreshes would find the
    // colouring claimed.
    static void preset(bool running, bool allDone, int tv) {
        app().views->refresh.rf_running = running;
        app().views->refresh.rf_allDone = allDone;
        app().views->refresh.tv_threads = tv;
    }
    static bool coloured() { return !app().views->colouring.panelTagNamesAt({1, 1}).isEmpty(); }
};

// The first three fields are the state before the call, the last two what the call is expected to
// do in it.
struct StateCase {
    bool running, allDone;
    int tv;
    bool colours, startsTree;
};

// Colouring needs both flags clear, and the tree also needs tv_threads at 0. With {false, false,
// 1} the call therefore colours but leaves the tree alone.
TEST_F(RefreshTest, TheRefreshStateDecidesWhatACallDoes) {
    const StateCase cases[] = {
        {false, false, 0, true, true},
        {false, false, 1, true, false},
        {true, false, 0, false, false},
        {true, true, 0, false, false},
        {false, true, 0, false, false},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.running << c.allDone << c.tv);
        setPanel("[1, {'a': 2}]", false);
        ASSERT_FALSE(coloured());
        // Empties the tree so that rows found later can only come from this call.
        app().views->tree.dataTree().takeAll();
        preset(c.running, c.allDone, c.tv);
        app().views->refresh.refreshManager();
        EXPECT_EQ(coloured(), c.colours);
        EXPECT_EQ(app().views->refresh.rf_threads.load(), 0);
        EXPECT_EQ(app().views->refresh.rf_running.load(), c.running);
        // Set if it was set before or if this call coloured. With {true, false, 0} it stays false,
        // since the call left the work to the colouring that holds the claim.
        EXPECT_EQ(app().views->refresh.rf_allDone.load(), c.allDone || c.colours);
        if (c.startsTree) {
            EXPECT_TRUE(pumpUntil([] { return app().views->refresh.tv_threads == 0; }));
            EXPECT_EQ(app().views->tree.dataTree().children().size(), 2);
        } else {
            // There is no count to wait for here, so the loop is turned a number of times to let
            // rows from a wrongly started tree thread show up.
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            EXPECT_EQ(app().views->refresh.tv_threads.load(), c.tv);
            EXPECT_TRUE(app().views->tree.dataTree().children().isEmpty());
        }
        preset(false, false, 0);
    }
}

TEST_F(RefreshTest, ARefreshThreadFindingAnotherColouringDoesNothing) {
    setPanel("[1]");
    preset(true, false, 0);
    startWorker([] { app().views->refresh.refreshManager(); });
    joinWorkers();
    EXPECT_EQ(app().views->refresh.rf_threads.load(), 0);
    EXPECT_FALSE(coloured());
    EXPECT_FALSE(app().views->refresh.rf_allDone.load());
    preset(false, false, 0);
}

TEST_F(RefreshTest, AKeyBurstInEditModeStartsOneRefreshThread) {
    setPanel("");
    loadedFileInEditMode();
    press(app().root->T, Qt::Key_BracketLeft, Qt::NoModifier, 0x5b, "[");
    // The thread claims the colouring, then waits for the GUI thread to read
    // the text, which it does only once this test pumps events.
    QDeadlineTimer bound(20000);
    // Yields rather than pumping events: pumping would let the thread read the text while it is
    // still just "[". If the claim never comes, the deadline ends the loop and the assertion after
    // it fails.
    while (!app().views->refresh.rf_running && !bound.hasExpired())
        std::this_thread::yield();
    ASSERT_TRUE(app().views->refresh.rf_running.load());
    const QString keys = "1, 'ab']";
    for (QChar k : keys) {
        press(app().root->T, Qt::Key_A, Qt::NoModifier, k.unicode(), k);
        EXPECT_LE(app().views->refresh.rf_threads.load(), 1);
    }
    ASSERT_TRUE(pumpUntil([] { return app().views->refresh.rf_threads == 0 && app().views->refresh.tv_threads == 0; }));
    EXPECT_TRUE(app().views->refresh.rf_allDone.load()) << "the running refresh answers the keys pressed meanwhile";
    // It read the text only after the keys had been handled.
    EXPECT_EQ(app().root->T->content(), "[1, 'ab']");
    // Column 5 is the a of 'ab', typed after the thread had claimed the colouring, so a tag there
    // shows that the late keys were coloured too.
    EXPECT_FALSE(app().views->colouring.panelTagNamesAt({1, 5}).isEmpty());
}

TEST_F(RefreshTest, AKeyInViewModeOnlyAsksForARefresh) {
    setPanel("[1]", false);
    app().doc->editing = false;
    // Set beforehand so that the key press clearing it can be seen.
    app().views->refresh.rf_allDone = true;
    press(app().root->T, Qt::Key_Right);
    EXPECT_FALSE(app().views->refresh.rf_allDone.load());
    EXPECT_EQ(app().views->refresh.rf_threads.load(), 0);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(coloured());
}

TEST_F(RefreshTest, AnOpenColoursBeforeTheStatusTextAndFillsTheTreeAfter) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.pkl");
    {
        // The inner scope closes the file, which flushes its bytes to disk before load_file reads
        // them.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pickleProtocol3(parsePanelText("{'k': [1, 2], 'n': None}")));
    }
    app().doc->load_file(path);
    const QStringList lines = log_->lines();
    EXPECT_TRUE(lines.contains("re-colorizing..."));
    EXPECT_EQ(app().root->SB->text(), "Loaded Pickle file \"a.pkl\"");
    EXPECT_TRUE(coloured()) << "coloured on the GUI thread, before the status text";
    ASSERT_TRUE(pumpUntil([] { return app().views->refresh.tv_threads == 0; }));
    QStringList labels;
    for (const QString& id : app().views->tree.dataTree().children())
        labels << app().views->tree.dataTree().label(id);
    // A value that is a container adds " [...]" to its key's label; None leaves the key alone.
    EXPECT_EQ(labels, QStringList({"k [...]", "n"}));
}

TEST_F(RefreshTest, ANewLeavesTheFailureRowAlone) {
    setPanel("{'k': 1}");
    app().views->refresh.refreshManager();
    ASSERT_TRUE(pumpUntil([] { return app().views->refresh.tv_threads == 0; }));
    ASSERT_EQ(app().views->tree.dataTree().children().size(), 1);
    dialogs_->answers.push_back(true);
    // Cleared so that a thread count logged by an earlier refresh can't end the wait below too
    // soon.
    log_->clear();
    app().doc->menNew();
    ASSERT_TRUE(pumpUntil([&] { return log_->text().contains("Treeview threads ="); }));
    const QStringList top = app().views->tree.dataTree().children();
    // One row in all: the old row for 'k' is gone and the failure row has taken its place.
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(app().views->tree.dataTree().label(top.first()), "Can't load DataTree");
    const QStringList lines = log_->lines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].startsWith("TreeView loading: Error while reading data: "));
    EXPECT_EQ(lines.last(), "Treeview threads = 0");
    EXPECT_TRUE(TagStore::of(app().root->T).namesAt({1, 0}).isEmpty());
}

// A list long enough that its tree goes in over many batches, so that the
// text can change while a tree thread is part-way through it.
QString bigList(int entries, int value) {
    // Every entry is followed by a comma, the last one too: bigList(2, 7) gives "[7, 7, ]", which
    // still reads as two entries.
    QString text = QStringLiteral("[");
    for (int k = 0; k < entries; ++k)
        text += QString::number(value) + QStringLiteral(", ");
    return text + QStringLiteral("]");
}

// Empty both for an empty tree and for the failure row, so the label has to be checked as well.
QString firstValue() {
    const QStringList top = app().views->tree.dataTree().children();
    return top.isEmpty() ? QString() : app().views->tree.dataTree().value(top.first());
}

// Whatever happens to the text while a tree thread fills the tree, the tree
// ends up showing the text the panel holds.
TEST_F(RefreshTest, TheTreeEndsUpShowingTheTextThatChangedWhileItWasFilled) {
    constexpr int kEntries = 200000;
    QTemporaryDir dir;
    const QString other = dir.filePath("other.pkl");
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pickleProtocol3(parsePanelText(bigList(kEntries, 7))));
    }
    // The change is made while the tree is part filled; the remaining fields describe the tree
    // once all threads are done.
    struct Case {
        const char* what;
        std::function<void()> change;
        QString firstLabel;  // of the tree's first row at the end
        QString firstValue;
        qsizetype rows;
    };
    const Case cases[] = {
        {"New", [this] { dialogs_->answers.push_back(true); app().doc->menNew(); }, "Can't load DataTree", "", 1},
        {"Open", [&] { app().doc->load_file(other); }, "0", "7", kEntries},
        {"the last key", [] {
             app().doc->editing = true;
             app().root->T->setEditable(true);
             app().root->T->setFocus();
             app().root->T->moveCursor(QTextCursor::Start);
             app().root->T->moveCursor(QTextCursor::Right);
             // The cursor stands just after the bracket, so "[1, 1" becomes "[91, 1": the first
             // value turns into 91 and the number of rows stays the same.
             press(app().root->T, Qt::Key_9, Qt::NoModifier, '9', "9");
         }, "0", "91", kEntries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app().doc->resetDocumentState();
        app().doc->editing = false;
        setPanel(bigList(kEntries, 1), false);
        // With the old rows gone, a child count above zero means that this round's thread has
        // begun to fill the tree. The flag is cleared next because refreshManager does nothing
        // while it is set.
        app().views->tree.dataTree().takeAll();
        app().views->refresh.rf_allDone = false;
        app().views->refresh.refreshManager();
        // The old text's rows have begun to go in: the thread read it.
        ASSERT_TRUE(pumpUntil([] { return app().views->tree.dataTree().childCount() > 0; }));
        // Makes sure the change lands part-way through; with all rows already in, the case would
        // show nothing.
        ASSERT_LT(app().views->tree.dataTree().childCount(), kEntries);
        c.change();
        // Both counts matter, as the change can set off a new colouring and, after it, another
        // filling of the tree.
        ASSERT_TRUE(pumpUntil([] { return app().views->refresh.tv_threads == 0 && app().views->refresh.rf_threads == 0; }));
        const QStringList top = app().views->tree.dataTree().children();
        ASSERT_FALSE(top.isEmpty());
        EXPECT_EQ(app().views->tree.dataTree().label(top.first()), c.firstLabel);
        EXPECT_EQ(app().views->tree.dataTree().value(top.first()), c.firstValue);
        EXPECT_EQ(app().views->tree.dataTree().childCount(), c.rows);
    }
}

TEST_F(RefreshTest, WorkersEndCleanlyWhenTheMainLoopEnds) {
    QString text = "[";
    for (int i = 0; i < 4000; ++i)
        text += QStringLiteral("{'k': %1, 'v': [%1, 'x']},\n ").arg(i);
    text += "]";
    // Ending the loop after more and more events catches the workers in
    // their different phases: reading, colouring, rebuilding, filling.
    for (int events : {0, 1, 3, 10, 30, 100, 300}) {
        SCOPED_TRACE(events);
        // The round before left the main loop marked as ended, so each round needs a fresh start
        // before its worker runs.
        resetDispatcherForTests();
        markMainLoopStarted();
        setPanel(text);
        preset(false, false, 0);
        startWorker([] { app().views->refresh.refreshManager(); });
        for (int i = 0; i < events; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        // Has to come before the join: a worker waiting for the GUI thread would never finish
        // while the GUI thread waits for it in turn.
        markMainLoopEnded();
        joinWorkers();  // returns: nothing waits for the GUI thread any more
        // The claim and the counts must be given back even by a refresh cut short.
        EXPECT_FALSE(app().views->refresh.rf_running.load());
        EXPECT_EQ(app().views->refresh.rf_threads.load(), 0);
        EXPECT_EQ(app().views->refresh.tv_threads.load(), 0);
    }
    // Leaves the main loop marked as started for whatever runs next in the same process.
    resetDispatcherForTests();
    markMainLoopStarted();
}

}  // namespace
}  // namespace lumeridge::testing
