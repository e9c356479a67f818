// Opening and saving: log lines, boxes, status texts, files on disk, and the
// order of the panel's key handling before a save.

#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include "document_fixture.h"

namespace lumeridge::testing {
namespace {

using OpenSaveTest = DocumentTest;

TEST_F(OpenSaveTest, SuccessfulOpenLogsRendersAndEndsWithTheStatus) {
    const QString file = makePickle("a.pkl", "{'count': 42, 'ok': True}");
    open(file);
    EXPECT_EQ(log_->lines(), QStringList({"Selected Path: " + file, "Reading file \"a.pkl\"...", "Data:",
                                          "{'count': 42, 'ok': True}", "End.", "re-colorizing..."}));
    EXPECT_EQ(app().root->T->text(), "{'count': 42, 'ok': True}\n");
    EXPECT_EQ(app().root->SB->text(), "Loaded Pickle file \"a.pkl\"");
    ASSERT_EQ(dialogs_->calls.size(), 1u);
    EXPECT_EQ(dialogs_->calls[0].kind, "openFile");
    EXPECT_EQ(dialogs_->calls[0].title, "Select Pickle file");
    EXPECT_EQ(dialogs_->calls[0].message, "all files|*.*");
}

TEST_F(OpenSaveTest, MultiLineTextIsLoggedAsOneItem) {
    QString literal = "[";
    for (int i = 0; i < 40; ++i)
        literal += QString::number(i) + (i < 39 ? ", " : "]");
    open(makePickle("long.pkl", literal));
    const QString text = app().root->T->content();
    EXPECT_EQ(text.count('\n'), 39) << "one integer per line";
    EXPECT_TRUE(log_->text().contains("Data:\n" + text + "\nEnd.\n"));
}

TEST_F(OpenSaveTest, CancelledOpenAsksNothingEvenWithUnsavedChanges) {
    app().doc->file_loaded = true;
    app().doc->open_filename = "/x/a.pkl";
    app().doc->open_filetitle = "a.pkl";
    app().doc->file_changed = true;
    open("");
    EXPECT_EQ(log_->lines(), QStringList({"Selected Path: ", "Opening canceled!"}));
    EXPECT_EQ(app().root->SB->text(), "opening canceled!");
    EXPECT_EQ(dialogs_->calls.size(), 1u) << "only the file dialog";
}

TEST_F(OpenSaveTest, QuestionComesBeforeThePathIsTried) {
    app().doc->file_loaded = true;
    app().doc->open_filename = path("a.pkl");
    app().doc->open_filetitle = "a.pkl";
    app().doc->file_changed = true;
    dialogs_->answers = {true};
    open(dir.path());
    ASSERT_EQ(dialogs_->calls.size(), 3u);
    EXPECT_EQ(dialogs_->calls[1].kind, "okCancel");
    EXPECT_EQ(dialogs_->calls[1].title, "Open file - warning");
    EXPECT_EQ(dialogs_->calls[1].message, "The file current open was not saved! Do you want to overwrite it?");
    EXPECT_EQ(dialogs_->calls[2].kind, "error");
    EXPECT_EQ(dialogs_->calls[2].title, "Error");
    EXPECT_EQ(dialogs_->calls[2].message, "Error: The Path \"" + dir.path() + "\" is not valid.");
    EXPECT_EQ(log_->lines(), QStringList({"Selected Path: " + dir.path(), "Overwriting!",
                                          "Error: The Path \"" + dir.path() + "\" is not valid."}));
    EXPECT_TRUE(app().doc->file_changed);
}

TEST_F(OpenSaveTest, DeclinedQuestionLogsNothingMore) {
    app().doc->file_loaded = true;
    app().doc->file_changed = true;
    dialogs_->answers = {false};
    open(makePickle("b.pkl", "1"));
    EXPECT_EQ(log_->lines(), QStringList({"Selected Path: " + path("b.pkl")}));
    EXPECT_EQ(app().root->SB->text(), "no recent Actions");
}

TEST_F(OpenSaveTest, UnreadableFilesGiveTheReadingError) {
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "hello, world\n"},
        {"truncated", pickleOf("[1, 2, 3]").left(6)},
        {"protocol 5", QByteArray("\x80\x05K\x01.", 5)},
        {"unknown name", QByteArray("\x80\x02" "cos\nsystem\nq\x00.", 16)},
    };
    open(makePickle("good.pkl", "'kept'"));
    const Snapshot before = Snapshot::take();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_->clear();
        dialogs_->calls.clear();
        writeBytes(path("bad.pkl"), c.bytes);
        open(path("bad.pkl"));
        const QStringList lines = log_->lines();
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines[1], "Reading file \"bad.pkl\"...");
        EXPECT_EQ(lines[2], "Error while reading Data:");
        EXPECT_TRUE(lines[3].startsWith(' ') && lines[3].size() > 1) << "the failure's text after one space";
        ASSERT_EQ(dialogs_->calls.size(), 2u);
        EXPECT_EQ(dialogs_->calls[1].title, "Error");
        EXPECT_EQ(dialogs_->calls[1].message, "Error while reading Data:\n" + lines.mid(3).join('\n').mid(1));
        Snapshot expected = before;
        expected.file_loaded = false;
        EXPECT_EQ(Snapshot::take(), expected);
        EXPECT_EQ(app().root->SB->text(), "Loaded Pickle file \"good.pkl\"");
        app().doc->file_loaded = true;
    }
}

TEST_F(OpenSaveTest, NoPickleOrNoRegularFileGivesTheReadersFailureAtOnce) {
    // A large file of zeros (sparse: it takes no room on the disk) fails at
    // its first byte; a named pipe with no writer and a device that never
    // ends are refused unread.
    QFile zeros(path("zeros.pkl"));
    ASSERT_TRUE(zeros.open(QIODevice::WriteOnly));
    ASSERT_TRUE(zeros.resize(qint64(2) << 30));
    zeros.close();
    const QString fifo = path("pipe.pkl");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const struct {
        QString path;
        QString failure;
    } cases[] = {
        {zeros.fileName(), "at byte 0: unknown opcode 0x00, so the data is not a pickle"},
        {fifo, "cannot read '" + fifo + "': it is a named pipe, not a regular file"},
        {"/dev/zero", "cannot read '/dev/zero': it is a character device, not a regular file"},
    };
    open(makePickle("good.pkl", "'kept'"));
    const Snapshot before = Snapshot::take();
    // A read that waits on the pipe ends the run here instead of holding it.
    ::alarm(60);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        log_->clear();
        dialogs_->calls.clear();
        open(c.path);
        ASSERT_EQ(dialogs_->calls.size(), 2u);
        EXPECT_EQ(dialogs_->calls[1].kind, "error");
        EXPECT_EQ(dialogs_->calls[1].title, "Error");
        EXPECT_EQ(dialogs_->calls[1].message, "Error while reading Data:\n" + c.failure)
            << dialogs_->calls[1].message.toStdString();
        EXPECT_EQ(log_->lines().mid(2), QStringList({"Error while reading Data:", " " + c.failure}));
        Snapshot expected = before;
        expected.file_loaded = false;
        EXPECT_EQ(Snapshot::take(), expected);
        EXPECT_EQ(app().root->SB->text(), "Loaded Pickle file \"good.pkl\"");
        app().doc->file_loaded = true;
    }
    ::alarm(0);
}

TEST_F(OpenSaveTest, OnlyTheFirstOfTwoPicklesIsShown) {
    writeBytes(path("two.pkl"), pickleOf("1") + pickleOf("2"));
    open(path("two.pkl"));
    EXPECT_EQ(app().root->T->content(), "1");
}

TEST_F(OpenSaveTest, PercentSignInTheNameIsShownAsIs) {
    open(makePickle("100%s.pkl", "1"));
    EXPECT_EQ(app().root->SB->text(), "Loaded Pickle file \"100%s.pkl\"");
}

TEST_F(OpenSaveTest, SavedFileIsProtocol3AndOpensToTheSameText) {
    app().root->T->insertAtCursor("{'b': {1, 2}, 'a': (1+2j), 'c': b'\\x00', 'd': 'x' 'y'}");
    dialogs_->paths = {path("new")};
    app().doc->save_to_file();
    EXPECT_EQ(log_->lines(), QStringList({"Starting saving.", "Checking if file is from filesystem.", "Saving Done."}));
    ASSERT_EQ(dialogs_->calls.size(), 1u);
    EXPECT_EQ(dialogs_->calls[0].kind, "saveFile");
    EXPECT_EQ(dialogs_->calls[0].folder, "") << "a new document has no folder";
    EXPECT_EQ(dialogs_->calls[0].message, "pkl") << "default extension";
    EXPECT_EQ(app().root->SB->text(), "Saved Pickle file \"new\"");
    const QByteArray bytes = fileBytes(path("new"));
    EXPECT_TRUE(bytes.startsWith("\x80\x03"));
    EXPECT_TRUE(bytes.endsWith("."));
    open(path("new"));
    EXPECT_EQ(app().root->T->content(), "{'a': (1+2j), 'b': {1, 2}, 'c': b'\\x00', 'd': 'xy'}");
}

TEST_F(OpenSaveTest, SavingAViewedFileRewritesItInProtocol3WithoutADialog) {
    // Protocol 0 of [1, 'a'].
    writeBytes(path("p0.pkl"), "(lp0\nI1\naVa\np1\na.");
    open(path("p0.pkl"));
    EXPECT_EQ(app().root->T->content(), "[1, 'a']");
    app().doc->save_to_file();
    EXPECT_EQ(dialogs_->calls.size(), 1u) << "no save dialog";
    EXPECT_TRUE(fileBytes(path("p0.pkl")).startsWith("\x80\x03"));
    EXPECT_EQ(app().root->windowTitle(), software_title + " - p0.pkl");
    EXPECT_FALSE(app().doc->editing);
}

TEST_F(OpenSaveTest, ParseFailureTouchesNoFileAndAsksNothing) {
    // A compiled pattern as its repr shows it, its flags joined and its
    // pattern cut: the tree reads it, a save never does.
    const QString pattern = QString::fromStdString("[re.compile('" + std::string(199, 'x') + ", re.I|re.M)]");
    for (const QString& text : {QString(""), QString(" 1"), QString("inf"), QString("set()"), QString("[1, [2]"), pattern}) {
        SCOPED_TRACE(text.toStdString());
        open(makePickle("a.pkl", "[1]"));
        app().doc->menEdit();
        const QByteArray before = fileBytes(path("a.pkl"));
        app().root->T->deleteAll();
        app().root->T->insertAtCursor(text);
        log_->clear();
        dialogs_->calls.clear();
        app().doc->save_to_file();
        ASSERT_EQ(dialogs_->calls.size(), 1u);
        EXPECT_EQ(dialogs_->calls[0].kind, "error");
        EXPECT_EQ(dialogs_->calls[0].title, "Error");
        EXPECT_TRUE(dialogs_->calls[0].message.startsWith("Error while reading data: "));
        EXPECT_EQ(log_->lines().value(2), dialogs_->calls[0].message);
        EXPECT_EQ(fileBytes(path("a.pkl")), before);
    }
}

TEST_F(OpenSaveTest, SaveAfterTheFileWasDeletedAsksForAName) {
    open(makePickle("a.pkl", "[1]"));
    QFile::remove(path("a.pkl"));
    dialogs_->paths = {path("b.pkl")};
    app().doc->save_to_file();
    EXPECT_EQ(dialogs_->calls.back().kind, "saveFile");
    EXPECT_EQ(dialogs_->calls.back().folder, QFileInfo(path("a.pkl")).absolutePath()) << "the document's folder";
    EXPECT_EQ(app().doc->open_filename, path("b.pkl"));
    EXPECT_EQ(app().root->windowTitle(), software_title + " - b.pkl");
}

TEST_F(OpenSaveTest, SaveAfterAFailedOpenAsksForAName) {
    open(makePickle("a.pkl", "[1]"));
    open(path("missing.pkl"));
    dialogs_->paths = {""};
    app().doc->save_to_file();
    EXPECT_EQ(dialogs_->calls.back().kind, "saveFile");
    EXPECT_EQ(log_->lines().last(), "Saving canceled!");
    EXPECT_EQ(app().root->SB->text(), "Saving canceled!");
}

TEST_F(OpenSaveTest, FailedWriteLeavesNoFilesBehind) {
    app().root->T->insertAtCursor("[1]");
    QDir(dir.path()).mkdir("sub");
    dialogs_->paths = {path("sub/missing/c.pkl")};
    app().doc->save_to_file();
    EXPECT_TRUE(dialogs_->calls.back().message.startsWith("Error while saving file: "));
    EXPECT_EQ(dialogs_->calls.back().title, "Error");
    EXPECT_EQ(log_->lines().last(), dialogs_->calls.back().message);
    EXPECT_EQ(app().root->SB->text(), "no recent Actions");
    EXPECT_TRUE(QDir(path("sub")).isEmpty());
}

TEST_F(OpenSaveTest, SuccessfulRewriteLeavesOnlyTheTarget) {
    open(makePickle("a.pkl", "[1]"));
    app().doc->menEdit();
    app().root->T->deleteAll();
    app().root->T->insertAtCursor("[2]");
    app().doc->save_to_file();
    QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(names, QStringList{"a.pkl"});
    EXPECT_EQ(fileBytes(path("a.pkl")), packPanelText("[2]"));
}

TEST_F(OpenSaveTest, CtrlSInTheEditedPanelShowsTheChangedTitleThenTheEditTitle) {
    open(makePickle("a.pkl", "[1]"));
    app().doc->menEdit();
    QStringList titles;
    QObject::connect(app().root.get(), &QWidget::windowTitleChanged, [&](const QString& t) { titles << t; });
    press(app().root->T, Qt::Key_S, Qt::ControlModifier, 0x73);
    EXPECT_EQ(titles, QStringList({software_title + " - *a.pkl [Edit]", software_title + " - a.pkl [Edit]"}));
    EXPECT_FALSE(app().doc->file_changed);
    EXPECT_EQ(app().root->SB->text(), "Saved Pickle file \"a.pkl\"");
}

TEST_F(OpenSaveTest, CtrlOInAnUnchangedEditedPanelAsksTheQuestion) {
    open(makePickle("a.pkl", "[1]"));
    app().doc->menEdit();
    dialogs_->paths = {makePickle("b.pkl", "2")};
    dialogs_->answers = {false};
    press(app().root->T, Qt::Key_O, Qt::ControlModifier, 0x6f);
    EXPECT_EQ(dialogs_->calls.back().title, "Open file - warning");
}

TEST_F(OpenSaveTest, NewLogsAndSetsItsStatus) {
    open(makePickle("a.pkl", "[1]"));
    log_->clear();
    dialogs_->answers = {true, false};
    app().doc->menNew();
    EXPECT_EQ(log_->lines(), QStringList({"Entering new file Creation.", "Creating new file."}));
    EXPECT_EQ(app().root->SB->text(), "Created new Pickle file");
    EXPECT_EQ(dialogs_->calls.back().kind, "yesNo");
    EXPECT_EQ(dialogs_->calls.back().title, "New Pickle file");
    EXPECT_EQ(dialogs_->calls.back().message,
              "Do you want to create a new file? It will overwrite the current open file.");
    log_->clear();
    app().doc->menNew();
    EXPECT_EQ(log_->lines(), QStringList({"Entering new file Creation."}));
}

}  // namespace
}  // namespace lumeridge::testing
