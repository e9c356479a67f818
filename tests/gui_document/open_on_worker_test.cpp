// An open whose file is read on a worker, and what the user does meanwhile:
// each case ends with one file shown whole, never a mix of two, and a
// failed open leaves the document as it was.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <functional>

#include "document_fixture.h"
#include "views/panel_views.h"
#include "views/colouring.h"
#include "views/tree.h"
#include "widgets/tree_panel.h"

namespace lumeridge::testing {
namespace {

class OpenOnWorkerTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // Every file goes to a worker, however small.
        app().doc->open_on_worker_from = 0;
        markMainLoopStarted();
    }

    // Begins an open through the dialog and returns while it runs.
    void open(const QString& file) {
        dialogs_->paths.push_back(file);
        app().doc->menOpen();
    }

    void TearDown() override {
        EXPECT_TRUE(pump([] { return app().views->refresh.rf_threads == 0 && app().views->refresh.tv_threads == 0; }));
        DocumentTest::TearDown();
        resetDispatcherForTests();
    }

    // Runs events until `done` holds; false after a generous bound.
    static bool pump(const std::function<bool()>& done) {
        QDeadlineTimer deadline(20000);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    static bool openEnded() {
        return pump([] { return !app().doc->opening(); });
    }

    // A document shown in view mode, opened as the user opens one.
    QString openedFirst() {
        const QString file = makePickle("first.pkl", "['first', 1]");
        open(file);
        EXPECT_TRUE(openEnded());
        EXPECT_EQ(app().root->T->content(), "['first', 1]");
        return file;
    }

    static QStringList treeLabels() {
        pump([] { return app().views->refresh.tv_threads == 0; });
        QStringList labels;
        for (const QString& id : app().views->tree.dataTree().children())
            labels << app().views->tree.dataTree().label(id);
        return labels;
    }
};

TEST_F(OpenOnWorkerTest, TheFileShowsOnceReadAndTheWindowServesEventsMeanwhile) {
    openedFirst();
    const QString second = makePickle("second.pkl", "{'k': [1, 2], 'n': None}");
    log_->clear();
    open(second);
    // The open has only begun: the document is still the first, read-only.
    EXPECT_TRUE(app().doc->opening());
    EXPECT_EQ(app().root->SB->text(), "Reading file \"second.pkl\"...");
    EXPECT_EQ(app().root->T->content(), "['first', 1]");
    EXPECT_FALSE(app().root->T->isEditable());
    EXPECT_FALSE(app().root->editEntryEnabled());
    EXPECT_EQ(app().doc->open_filetitle, "first.pkl");

    ASSERT_TRUE(openEnded());
    EXPECT_EQ(app().root->T->content(), "{'k': [1, 2], 'n': None}");
    EXPECT_EQ(app().root->SB->text(), "Loaded Pickle file \"second.pkl\"");
    EXPECT_EQ(app().root->windowTitle(), viewTitleOf("second.pkl"));
    EXPECT_TRUE(app().root->editEntryEnabled());
    EXPECT_EQ(log_->lines(), QStringList({"Selected Path: " + second, "Reading file \"second.pkl\"...", "Data:",
                                          "{'k': [1, 2], 'n': None}", "End.", "re-colorizing..."}));
    EXPECT_EQ(treeLabels(), QStringList({"k [...]", "n"}));
}

TEST_F(OpenOnWorkerTest, AFailedOpenLeavesTheDocumentAsItWas) {
    // An edited file, so that the open asks first and the panel is editable.
    openedFirst();
    app().doc->menEdit();
    app().doc->file_changed = true;
    app().doc->showChangedTitle();
    const Snapshot before = Snapshot::take();
    const QString status = app().root->SB->text();
    writeBytes(path("broken.pkl"), QByteArray("\x80\x03]q\x00(K\x01", 7));  // cut off mid-list
    dialogs_->answers = {true};
    open(path("broken.pkl"));
    EXPECT_FALSE(app().root->T->isEditable()) << "read-only while the file is read";
    ASSERT_TRUE(openEnded());

    Snapshot after = Snapshot::take();
    EXPECT_FALSE(after.file_loaded);
    after.file_loaded = before.file_loaded;
    EXPECT_EQ(after, before);
    EXPECT_EQ(app().root->SB->text(), status);
    ASSERT_EQ(countCalls("error"), 1);
    EXPECT_EQ(dialogs_->calls.back().title, "Error");
    EXPECT_TRUE(dialogs_->calls.back().message.startsWith("Error while reading Data:\n"));
    EXPECT_TRUE(log_->text().contains("Error while reading Data:\n "));
}

TEST_F(OpenOnWorkerTest, WhatTheUserDoesDuringAnOpen) {
    struct Case {
        const char* what;
        std::function<void()> act;  // right after the open began
        QString panel;                                // once everything has ended
        QString status;
        QStringList tree;
    };
    const Case cases[] = {
        {"opens another file", [this] { open(makePickle("third.pkl", "[3, 'third']")); },
         "[3, 'third']", "Loaded Pickle file \"third.pkl\"", {"0", "1"}},
        {"drops another file", [this] { app().root->dropHandler(makePickle("dropped.pkl", "('d',)")); },
         "('d',)", "Loaded Pickle file \"dropped.pkl\"", {"0"}},
        {"opens a file that fails",
         [this] {
             writeBytes(path("empty.pkl"), QByteArray());
             open(path("empty.pkl"));
         },
         "['first', 1]", "Loaded Pickle file \"first.pkl\"", {"0", "1"}},
        {"starts a new file",
         [this] {
             dialogs_->answers.push_back(true);
             app().doc->menNew();
         },
         "", "Created new Pickle file", {"Can't load DataTree"}},
        {"asks to edit and types", [this] {
             app().doc->menEdit();
             app().root->T->setFocus();
             press(app().root->T, Qt::Key_X, Qt::NoModifier, 'x', "x");
             EXPECT_FALSE(app().doc->editing);
             EXPECT_FALSE(app().doc->file_changed);
         },
         "{'s': 'second'}", "Loaded Pickle file \"second.pkl\"", {"s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openedFirst();
        open(makePickle("second.pkl", "{'s': 'second'}"));
        c.act();
        ASSERT_TRUE(openEnded());
        ASSERT_TRUE(pump([] { return app().views->refresh.tv_threads == 0; }));
        EXPECT_EQ(app().root->T->content(), c.panel);
        EXPECT_EQ(app().root->SB->text(), c.status);
        EXPECT_EQ(treeLabels(), c.tree);
        dialogs_->calls.clear();
    }
}

// A text of a few megabytes, which goes into the panel over many slices.
class PlacingInSlicesTest : public OpenOnWorkerTest {
protected:
    QString bigFile;
    QString bigText;
    static constexpr int kBigRows = 60002;

    void SetUp() override {
        OpenOnWorkerTest::SetUp();
        app().doc->place_in_slices_from = 0;
        bigFile = makeBig("big.pkl", "line", kBigRows - 2);
        bigText = QString::fromStdString(renderPanelUtf8(readPickleFile(bigFile)));
    }

    // A list of a row that opens, `lines` strings and None.
    QString makeBig(const QString& name, const QString& word, int lines) {
        QString literal = "[{'a': 1, 'b': 2}, ";
        for (int i = 0; i < lines; ++i)
            literal += "'" + word + " " + QString::number(i) + " of a text that takes many slices', ";
        literal += "None]";
        return makePickle(name, literal);
    }

    // Begins opening the big file and serves events until part of its text
    // is in the panel.
    void openUntilPartPlaced() {
        openedFirst();
        open(bigFile);
        ASSERT_TRUE(pump([] { return app().root->T->placing() && app().root->T->placedShare() > 0; }));
    }

    // Runs the work that workers hand to the GUI thread, and nothing else,
    // until `done` holds: the slices of a text being placed wait meanwhile.
    static bool serveWorkersOnly(const std::function<bool()>& done) {
        QDeadlineTimer deadline(20000);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
            QThread::msleep(1);
        }
        return true;
    }
    static bool treeFilled() {
        return serveWorkersOnly([] {
            return app().views->refresh.tv_threads == 0 && app().views->tree.dataTree().childCount() > 0;
        });
    }

    // The labels of the first two top-level rows.
    static QStringList treeHead() {
        DataTree& tree = app().views->tree.dataTree();
        QStringList labels;
        for (int r = 0; r < std::min(tree.rowCount(), 2); ++r)
            labels << tree.data(tree.index(r, 0)).toString();
        return labels;
    }
    // The labels under the first row once it has been clicked open.
    static QStringList firstRowOpened() {
        DataTree& tree = app().views->tree.dataTree();
        const QStringList top = tree.children();
        if (top.isEmpty() || !tree.record(top.first()).generated)
            return {};
        QStringList labels;
        for (const QString& id : tree.children(top.first()))
            labels << tree.label(id);
        return labels;
    }
};

TEST_F(PlacingInSlicesTest, TheTextGoesInSliceBySliceAndIsWholeAtTheEnd) {
    openUntilPartPlaced();
    // The document is the new one now, shown as it goes in: the content
    // stays empty until all of it is there, while the tree shows the rows
    // of the value it was rendered from as soon as they are made.
    EXPECT_TRUE(app().doc->opening());
    EXPECT_EQ(app().root->windowTitle(), viewTitleOf("big.pkl"));
    EXPECT_TRUE(app().root->SB->text().startsWith("Reading file \"big.pkl\"... ")) << app().root->SB->text().toStdString();
    EXPECT_FALSE(app().root->editEntryEnabled());
    ASSERT_TRUE(treeFilled());
    ASSERT_TRUE(app().root->T->placing());
    EXPECT_EQ(app().root->T->content(), "");
    EXPECT_EQ(app().views->tree.dataTree().childCount(), kBigRows);
    EXPECT_EQ(treeHead(), QStringList({"0", "1"}));

    ASSERT_TRUE(openEnded());
    EXPECT_EQ(app().root->T->content(), bigText);
    EXPECT_EQ(app().root->T->toPlainText(), bigText);
    EXPECT_EQ(app().root->SB->text(), "Loaded Pickle file \"big.pkl\"");
    EXPECT_TRUE(app().root->editEntryEnabled());
    // Coloured by the tags worked out beside the placing (line 1 is
    // "[ {'a': 1, 'b': 2},", its fourth character a string's quote).
    EXPECT_EQ(app().views->colouring.panelTagNamesAt({1, 3}), QStringList({"Token.Literal.String.Single"}));
    pump([] { return app().views->refresh.tv_threads == 0; });
    EXPECT_EQ(app().views->tree.dataTree().childCount(), kBigRows);
}

TEST_F(PlacingInSlicesTest, WhatTheUserDoesWhileTheTextGoesIn) {
    const QString other = makeBig("other.pkl", "other", 30000);
    const QString otherText = QString::fromStdString(renderPanelUtf8(readPickleFile(other)));
    const QStringList bigHead = {"0", "1"};
    struct Case {
        const char* what;
        std::function<void()> act;
        // Once everything has ended: the panel, the status, the first
        // labels of the tree and its rows, and what the first row holds if
        // it was clicked open.
        QString panel;
        QString status;
        QStringList treeHead;
        qsizetype treeRows;
        QStringList opened;
    };
    const Case cases[] = {
        {"starts a new file",
         [this] {
             dialogs_->answers.push_back(true);
             app().doc->menNew();
         },
         "", "Created new Pickle file", {"Can't load DataTree"}, 1, {}},
        {"opens another file", [this] { open(makePickle("small.pkl", "['small']")); }, "['small']",
         "Loaded Pickle file \"small.pkl\"", {"0"}, 1, {}},
        {"opens another big file", [this, &other] { open(other); }, otherText, "Loaded Pickle file \"other.pkl\"",
         bigHead, 30002, {}},
        {"drops a file that fails",
         [this] {
             writeBytes(path("empty.pkl"), QByteArray());
             app().root->dropHandler(path("empty.pkl"));
         },
         bigText, "Loaded Pickle file \"big.pkl\"", bigHead, kBigRows, {}},
        {"saves", [] { app().doc->save_to_file(); }, bigText, "Saved Pickle file \"big.pkl\"", bigHead, kBigRows, {}},
        {"asks to edit", [] { app().doc->menEdit(); }, bigText, "Loaded Pickle file \"big.pkl\"", bigHead, kBigRows, {}},
        // Opening a row reads the value, not the text: it needn't wait for
        // the text, and the end of the open keeps what it opened.
        {"opens a row of the tree",
         [] {
             ASSERT_TRUE(treeFilled());
             ASSERT_TRUE(app().root->T->placing());
             DataTree& tree = app().views->tree.dataTree();
             app().root->TR->setCurrentIndex(tree.index(0, 0));
             app().views->tree.selectItem();
             EXPECT_EQ(firstRowOpened(), QStringList({"a", "b"}));
         },
         bigText, "Loaded Pickle file \"big.pkl\"", bigHead, kBigRows, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openUntilPartPlaced();
        c.act();
        ASSERT_TRUE(openEnded());
        ASSERT_TRUE(pump([] { return app().views->refresh.tv_threads == 0; }));
        EXPECT_EQ(app().root->T->content(), c.panel);
        EXPECT_EQ(app().root->T->toPlainText(), c.panel);
        EXPECT_EQ(app().root->SB->text(), c.status);
        EXPECT_EQ(treeHead(), c.treeHead);
        EXPECT_EQ(app().views->tree.dataTree().childCount(), c.treeRows);
        EXPECT_EQ(firstRowOpened(), c.opened);
        dialogs_->calls.clear();
    }
    EXPECT_EQ(renderPanelUtf8(readPickleFile(bigFile)), bigText.toStdString()) << "the save wrote the whole text";
}

TEST_F(OpenOnWorkerTest, ASaveDuringAnOpenSavesTheDocumentBefore) {
    const QString first = openedFirst();
    open(makePickle("second.pkl", "{'s': 'second'}"));
    app().doc->save_to_file();
    EXPECT_EQ(renderPanelUtf8(readPickleFile(first)), "['first', 1]");
    ASSERT_TRUE(openEnded());
    EXPECT_EQ(app().root->T->content(), "{'s': 'second'}");
    EXPECT_EQ(app().doc->open_filetitle, "second.pkl");
}

TEST_F(PlacingInSlicesTest, QuittingDuringAnOpenEndsWithItsWorkers) {
    struct Case {
        const char* what;
        std::function<void()> begin;
        // The document the window holds once the workers have ended, and
        // what its panel may read as.
        QStringList panels;
        QString title;
    };
    const Case cases[] = {
        {"while the file is read",
         [this] {
             openedFirst();
             // The open asks first.
             app().doc->file_changed = true;
             dialogs_->answers = {true};
             open(makePickle("second.pkl", "{'s': 'second'}"));
             ASSERT_TRUE(app().doc->opening());
             ASSERT_FALSE(app().root->T->placing());
         },
         {"['first', 1]"}, "first.pkl"},
        // The text half in, the tree thread maybe still making its rows. The
        // events served after the quit may place the rest: the content reads
        // as none of the text or all of it, never a part.
        {"while the text goes in", [this] { openUntilPartPlaced(); }, {"", bigText}, "big.pkl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetDispatcherForTests();
        markMainLoopStarted();
        app().doc->file_changed = false;
        c.begin();
        // Unsaved changes: quitting asks, and then saves no settings.
        app().doc->file_changed = true;
        dialogs_->answers.push_back(true);
        app().menQuit();
        EXPECT_TRUE(mainLoopStopRequested());
        // As the program does once its loop has returned.
        markMainLoopEnded();
        joinWorkers();
        // Every tree thread has ended, and lowered the count as it did.
        EXPECT_EQ(app().views->refresh.tv_threads, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(jobsHandedOverForTests(), 0u);
        EXPECT_TRUE(c.panels.contains(app().root->T->content())) << app().root->T->content().left(40).toStdString();
        EXPECT_EQ(app().doc->open_filetitle, c.title);
    }
}

}  // namespace
}  // namespace lumeridge::testing
