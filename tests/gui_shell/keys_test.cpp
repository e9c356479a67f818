// Window-wide bindings and their order relative to the text panel's own
// handling: the panel first (event_tab or event_key, then its editing), then
// the window's binding; chords match only the lower-case key symbol.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTextCursor>

#include "../gui_support/gui_test_support.h"
#include "app/window_keys.h"
#include "runtime/product.h"
#include "widgets/status_bar.h"
#include "widgets/text_panel.h"
#include "widgets/tree_panel.h"

namespace lumeridge::testing {
namespace {

using KeyTest = WindowTest;

// The key as Qt names it and the native symbol are kept apart because they can disagree: CtrlS and
// CtrlS_CapsLock press the same Key_S with the same modifier, and only 0x73 against 0x53 tells
// them apart.
struct ChordCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    quint32 symbol;          // X11 key symbol
    const char* firstLog;    // the routine's first log line, or "" for none
    const char* dialogTitle; // the routine's first box, or "" for none
};

// Answers for every routine a chord can reach, so that each case can run
// with the same script: the open dialog is cancelled, New and Quit declined.
void scriptDeclines(ScriptedDialogs* d, const ChordCase& c) {
    // Only the box a row expects gets an answer: false turns New down, and an empty path stands
    // for a cancelled open dialog.
    const QString title = c.dialogTitle;
    if (title == "New Pickle file")
        d->answers.push_back(false);
    if (title == "Select Pickle file")
        d->paths.push_back("");
}

// Neighbouring rows differ in one respect to pin down what a binding looks at. CtrlInsert and
// PlainInsert share symbol 0xff63, so the modifier decides; CtrlS and CtrlS_CapsLock share the
// modifier, so the symbol decides. CtrlO logs "Selected Path: " with nothing after it because its
// scripted path is empty.
const ChordCase chords[] = {
    {"CtrlS", Qt::Key_S, Qt::ControlModifier, 0x73, "Starting saving.", ""},
    {"CtrlShiftS", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, 0x53, "", ""},
    {"CtrlS_CapsLock", Qt::Key_S, Qt::ControlModifier, 0x53, "", ""},
    {"CtrlInsert", Qt::Key_Insert, Qt::ControlModifier, 0xff63, "Entering new file Creation.", "New Pickle file"},
    {"PlainInsert", Qt::Key_Insert, Qt::NoModifier, 0xff63, "", ""},
    {"CtrlO", Qt::Key_O, Qt::ControlModifier, 0x6f, "Selected Path: ", "Select Pickle file"},
    {"CtrlN", Qt::Key_N, Qt::ControlModifier, 0x6e, "Entering new file Creation.", "New Pickle file"},
    {"CtrlShiftN", Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, 0x4e, "", ""},
    {"F1", Qt::Key_F1, Qt::NoModifier, 0xffbe, "", "Help"},
    {"PlainS", Qt::Key_S, Qt::NoModifier, 0x73, "", ""},
    {"CtrlQ", Qt::Key_Q, Qt::ControlModifier, 0x71, "Inventing quitting...", ""},
};

// GoogleTest constructs a new fixture for each row of the table, and GetParam() hands that row to
// the test body.
class ChordTest : public WindowTest, public ::testing::WithParamInterface<ChordCase> {};

// Keys pressed in the tree: no panel handling, only the window's binding, and
// each binding runs exactly once although the tree passes the key on to its
// parents.
TEST_P(ChordTest, FromTheTreeRunsTheBindingOnce) {
    const ChordCase& c = GetParam();
    scriptDeclines(dialogs_, c);
    // Control+Q on an unchanged document saves the settings before it stops the loop, so conf_path
    // has to name a throwaway file before the key is pressed.
    app().settings.conf_path = QDir::temp().filePath("lumeridge-keys-test-config.ini");
    press(app().root->TR, c.key, c.mods, c.symbol);
    const QStringList lines = log_->lines();
    // A row without a first log line demands an empty log, so a routine that logs and runs for
    // CtrlShiftS by mistake fails here. F1 is exempt and is judged by its box further down.
    if (QString(c.firstLog).isEmpty()) {
        EXPECT_TRUE(lines.isEmpty() || QString(c.dialogTitle) == "Help") << lines.join("|").toStdString();
    } else {
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first(), c.firstLog);
        // If the tree's parents ran the binding again as the key travelled up, the line would be
        // found twice.
        EXPECT_EQ(lines.count(c.firstLog), 1);
    }
    // Each comparison adds 0 or 1, so this counts the boxes bearing the expected title; for CtrlN
    // a second run of the binding would make it 2.
    int boxes = 0;
    for (const auto& call : dialogs_->calls)
        boxes += call.title == c.dialogTitle;
    EXPECT_EQ(boxes, QString(c.dialogTitle).isEmpty() ? 0 : 1);
    // The key went to the tree, so the panel's marking of the document is not involved. The same
    // Control+Q pressed in the panel does mark it.
    EXPECT_FALSE(app().doc->file_changed);
    // Rows that saved nothing leave no file, and remove() then just returns false.
    QFile::remove(app().settings.conf_path);
}

// The row's name becomes the last part of the test's name, as in
// Chords/ChordTest.FromTheTreeRunsTheBindingOnce/CtrlS. GoogleTest needs these names unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Chords, ChordTest, ::testing::ValuesIn(chords),
                         [](const auto& info) { return std::string(info.param.name); });

// A native symbol outranks both the Qt key and the modifiers: 0x53 gives "S" even though Shift is
// not held. Only a symbol of 0 lets the Qt key and Shift decide, and a key without a name here,
// such as Return, gives an empty string.
TEST_F(KeyTest, KeySymbolsFollowTheWindowSystemOrShift) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        quint32 symbol;
        QString expected;
    } cases[] = {
        {Qt::Key_S, Qt::ControlModifier, 0x73, "s"},
        {Qt::Key_S, Qt::ControlModifier, 0x53, "S"},  // Caps Lock: only the symbol tells
        {Qt::Key_S, Qt::NoModifier, 0, "s"},          // no native symbol: Shift decides
        {Qt::Key_S, Qt::ShiftModifier, 0, "S"},
        {Qt::Key_Insert, Qt::ControlModifier, 0, "Insert"},
        {Qt::Key_F1, Qt::NoModifier, 0, "F1"},
        {Qt::Key_Return, Qt::NoModifier, 0, ""},
    };
    for (const Case& c : cases) {
        // The three numbers after the modifiers are scan code, native virtual key and native
        // modifiers; the symbol travels in the middle one.
        QKeyEvent event(QEvent::KeyPress, c.key, c.mods, 0, c.symbol, 0);
        EXPECT_EQ(keySymbol(event), c.expected) << c.key << " " << c.symbol;
    }
}

TEST_F(KeyTest, TabInsertsTwoSpacesAndStopsEverythingElse) {
    loadedFileInEditMode();
    app().root->T->setFocus();
    app().root->T->insertAtCursor("ab");
    press(app().root->T, Qt::Key_Tab, Qt::NoModifier, 0xff09, "\t");
    EXPECT_EQ(app().root->T->content(), "ab  ");
    EXPECT_FALSE(app().doc->file_changed) << "Tab never reaches event_key";
    EXPECT_EQ(app().root->windowTitle(), app().doc->editTitle());
    // The next other key marks the document changed.
    press(app().root->T, Qt::Key_Right, Qt::NoModifier, 0xff53);
    // Right only moves the cursor and edits nothing, so the mark records that a key reached
    // event_key, not that the text differs.
    EXPECT_TRUE(app().doc->file_changed);
    EXPECT_EQ(app().root->windowTitle(), software_title + " - *a.pkl [Edit]");
}

TEST_F(KeyTest, TabBesideASelectionKeepsTheSelectedText) {
    // The selection made from either end: the spaces go in at the cursor.
    struct Case {
        // The anchor is the end that stays put, the position the end where the cursor sits. Both
        // count the gaps between characters, so 1 and 4 enclose "bcd" in "abcdef".
        int anchor, position;
        const char* content;
        int selectionStart;
    };
    // With the cursor at 4 the spaces follow the "d" and the selection still starts at 1. With the
    // cursor at 1 they go in before the "b" and push the selection two places on, to 3.
    const Case cases[] = {
        {1, 4, "abcd  ef", 1},  // cursor at the selection's end
        {4, 1, "a  bcdef", 3},  // cursor at its start
    };
    for (const Case& c : cases) {
        loadedFileInEditMode();
        app().root->T->setFocus();
        // The positions in the table hold only if the panel contains exactly "abcdef", so whatever
        // was there before goes first.
        app().root->T->deleteAll();
        app().root->T->insertAtCursor("abcdef");
        QTextCursor cursor = app().root->T->textCursor();
        cursor.setPosition(c.anchor);
        cursor.setPosition(c.position, QTextCursor::KeepAnchor);
        // textCursor() returns a copy, so the selection built on it reaches the panel only through
        // this call.
        app().root->T->setTextCursor(cursor);
        press(app().root->T, Qt::Key_Tab, Qt::NoModifier, 0xff09, "\t");
        EXPECT_EQ(app().root->T->content(), c.content) << c.anchor << "->" << c.position;
        EXPECT_EQ(app().root->T->textCursor().selectedText(), "bcd");
        EXPECT_EQ(app().root->T->textCursor().selectionStart(), c.selectionStart);
        EXPECT_FALSE(app().doc->file_changed);
    }
}

TEST_F(KeyTest, TabInAReadOnlyPanelInsertsNothing) {
    // The text has to go in before the panel becomes read-only, because a read-only panel refuses
    // edits made by the program as well.
    app().root->T->insertAtCursor("x");
    app().root->T->setEditable(false);
    app().doc->editing = false;
    press(app().root->T, Qt::Key_Tab, Qt::NoModifier, 0xff09, "\t");
    EXPECT_EQ(app().root->T->content(), "x");
}

// Apart from the letter, the rows leave the text alone. Shift+Tab arrives as Key_Backtab rather
// than Key_Tab, so it is not held back the way Tab is.
TEST_F(KeyTest, EveryKeyInTheLoadedEditedPanelMarksItChanged) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
    } cases[] = {
        {"cursor key", Qt::Key_Left, Qt::NoModifier, ""},
        {"lone modifier", Qt::Key_Shift, Qt::ShiftModifier, ""},
        {"letter", Qt::Key_A, Qt::NoModifier, "a"},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadedFileInEditMode();
        // Without this, a mark left by the row before could satisfy the check for this one.
        app().doc->file_changed = false;
        press(app().root->T, c.key, c.mods, 0, c.text);
        EXPECT_TRUE(app().doc->file_changed);
        EXPECT_EQ(app().root->windowTitle(), app().doc->changedTitle());
    }
}

// The letter is typed, yet flag and title stay as they were: the marking applies to a loaded file.
TEST_F(KeyTest, KeysInANeverSavedDocumentChangeNoState) {
    press(app().root->T, Qt::Key_A, Qt::NoModifier, 0x61, "a");
    EXPECT_EQ(app().root->T->content(), "a");
    EXPECT_FALSE(app().doc->file_changed);
    EXPECT_EQ(app().root->windowTitle(), software_title + " - *untitled* [Edit]");
}

TEST_F(KeyTest, ReadOnlyPanelIgnoresTypingAndMarksNothing) {
    app().root->T->insertAtStart("[1]");
    app().root->T->setEditable(false);
    app().doc->editing = false;
    // With a file loaded, the missing edit mode is the one thing left that can keep the flag down.
    app().doc->file_loaded = true;
    press(app().root->T, Qt::Key_A, Qt::NoModifier, 0x61, "a");
    press(app().root->T, Qt::Key_Backspace, Qt::NoModifier, 0xff08);
    EXPECT_EQ(app().root->T->content(), "[1]");
    EXPECT_FALSE(app().doc->file_changed);
}

TEST_F(KeyTest, ReadOnlyPanelIgnoresProgramEditsToo) {
    app().root->T->insertAtStart("keep");
    app().root->T->setEditable(false);
    EXPECT_FALSE(app().root->T->insertAtCursor("x"));
    EXPECT_FALSE(app().root->T->insertAtStart("x"));
    EXPECT_FALSE(app().root->T->deleteAll());
    EXPECT_EQ(app().root->T->content(), "keep");
}

TEST_F(KeyTest, ChordInThePanelCountsAsAKeyPressBeforeItsCommand) {
    // Control+Q in the panel of a loaded, unchanged file in edit mode: the
    // key press marks the document changed first, so quitting asks.
    loadedFileInEditMode();
    // False declines the box, so the log must end with the cancellation and the loop goes on.
    dialogs_->answers = {false};
    press(app().root->T, Qt::Key_Q, Qt::ControlModifier, 0x71);
    ASSERT_EQ(dialogs_->calls.size(), 1u);
    EXPECT_EQ(dialogs_->calls[0].title, "Quit");
    // The title is the one recorded when the box opened. Had the command run before the marking,
    // it would still be the unchanged one.
    EXPECT_EQ(dialogs_->calls[0].windowTitle, app().doc->changedTitle());
    EXPECT_EQ(log_->lines(), QStringList({"Inventing quitting...", "Quitting canceled!"}));
}

// Declining undoes only the command. The mark set by the key press itself is not rolled back.
TEST_F(KeyTest, CtrlNInThePanelAnsweredNoLeavesTheDocumentChanged) {
    loadedFileInEditMode();
    dialogs_->answers = {false};
    press(app().root->T, Qt::Key_N, Qt::ControlModifier, 0x6e);
    EXPECT_TRUE(app().doc->file_changed);
    EXPECT_EQ(app().root->windowTitle(), app().doc->changedTitle());
}

TEST_F(KeyTest, CtrlEInEditModeChangesNothing) {
    press(app().root->T, Qt::Key_E, Qt::ControlModifier, 0x65);
    EXPECT_TRUE(app().doc->editing);
    EXPECT_EQ(app().root->SB->text(), "no recent Actions");
    EXPECT_TRUE(log_->text().isEmpty());
}

TEST_F(KeyTest, CtrlEInViewModeSwitchesToEditMode) {
    app().root->T->insertAtStart("[1]");
    app().root->T->setEditable(false);
    app().doc->editing = false;
    app().doc->file_loaded = true;
    app().doc->open_filename = "/x/b.pkl";
    app().doc->open_filetitle = "b.pkl";
    // The entry is switched on first so that finding it disabled at the end proves the command
    // switched it off; the view title set next serves the title check in the same way.
    app().root->setEditEntryEnabled(true);
    app().doc->showViewTitle();
    press(app().root->T, Qt::Key_E, Qt::ControlModifier, 0x65);
    EXPECT_TRUE(app().doc->editing);
    EXPECT_FALSE(app().doc->file_changed) << "event_key ran first, in view mode";
    EXPECT_TRUE(app().root->T->isEditable());
    EXPECT_EQ(app().root->windowTitle(), software_title + " - b.pkl [Edit]");
    EXPECT_EQ(app().root->SB->text(), "Enabled editing for current Pickle file");
    EXPECT_FALSE(MainWindow::findMenuEntry(app().root->filemenu, edit_entry_label)->isEnabled());
}

}  // namespace
}  // namespace lumeridge::testing
