// The main window as start-up builds it: widgets and their places, menus,
// the tree's columns, the Help and About boxes.

#include <QAction>
#include <QFontInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include "../gui_support/gui_test_support.h"
#include "app/program.h"
#include "document/pickle_io.h"
#include "runtime/product.h"
#include "views/tree.h"
#include "widgets/status_bar.h"
#include "widgets/text_panel.h"
#include "widgets/tree_panel.h"

namespace lumeridge::testing {
namespace {

using MainWindowTest = WindowTest;

// The window at a small size, its panel holding `count` numbered lines.
QString showWithLines(int count) {
    app().root->resize(600, 300);
    app().root->show();
    // Places the widgets at once instead of when the next layout event arrives, so geometry can be
    // read straight after.
    app().root->layout()->activate();
    QString lines;
    for (int i = 0; i < count; ++i)
        lines += QString::number(i) + "\n";
    // The text ends with a line break, so the panel shows one empty line after the numbered ones.
    // The same string is returned so that a caller can check that nothing was added.
    app().root->T->insertAtStart(lines);
    return lines;
}

TEST_F(MainWindowTest, StartsAsAnUntitledDocumentInEditMode) {
    EXPECT_EQ(app().root->windowTitle(), software_title + " - *untitled* [Edit]");
    EXPECT_EQ(app().root->SB->text(), "no recent Actions");
    EXPECT_TRUE(app().root->T->isEditable());
    EXPECT_EQ(app().root->T->content(), "");
    // An empty panel shows the difference between the two readers: text() carries a closing line
    // break that content() leaves out.
    EXPECT_EQ(app().root->T->text(), "\n");
    EXPECT_FALSE(MainWindow::findMenuEntry(app().root->filemenu, "Edit current Pickle file")->isEnabled());
}

TEST_F(MainWindowTest, MenusHoldTheirEntriesInOrderWithDisplayOnlyAccelerators) {
    ASSERT_EQ(app().root->menubar->actions().size(), 2);
    EXPECT_EQ(app().root->menubar->actions()[0]->text(), "File");
    EXPECT_EQ(app().root->menubar->actions()[1]->text(), "Help");

    struct Entry {
        QString text;
        bool enabled;
    };
    // The part after the tab is only shown as a key hint beside the entry. The row with an empty
    // text stands for the separator.
    const std::vector<Entry> file = {
        {"New Pickle file\tCtrl+N", true},       {"Open Pickle file...\tCtrl+O", true},
        {"Save current Pickle file...\tCtrl+S", true}, {"Edit current Pickle file\tCtrl+E", false},
        {"", true},                              {"Exit\tCtrl+Q", true},
    };
    const QList<QAction*> actions = app().root->filemenu->actions();
    // Unequal counts must stop the test here, since the loop uses the table's indexes on the
    // menu's list.
    ASSERT_EQ(actions.size(), qsizetype(file.size()));
    for (size_t i = 0; i < file.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actions[qsizetype(i)]->isSeparator(), file[i].text.isEmpty());
        EXPECT_EQ(actions[qsizetype(i)]->text(), file[i].text);
        EXPECT_EQ(actions[qsizetype(i)]->isEnabled(), file[i].enabled);
        // Accelerator labels must not bind keys: the window dispatches them
        // itself, after the focused widget.
        EXPECT_TRUE(actions[qsizetype(i)]->shortcut().isEmpty());
    }
    const QList<QAction*> help = app().root->helpmenu->actions();
    ASSERT_EQ(help.size(), 2);
    EXPECT_EQ(help[0]->text(), "Help");
    EXPECT_EQ(help[1]->text(), "About...\tF1");
    EXPECT_FALSE(app().root->filemenu->isTearOffEnabled());
    EXPECT_FALSE(app().root->helpmenu->isTearOffEnabled());
}

// Index 3 is the edit entry in the order checked above. The search compares the whole label
// without its key hint, so the beginning "Edit" finds nothing and gives a null pointer.
TEST_F(MainWindowTest, EditEntryIsFoundByItsLabel) {
    app().root->setEditEntryEnabled(true);
    EXPECT_TRUE(app().root->filemenu->actions()[3]->isEnabled());
    app().root->setEditEntryEnabled(false);
    EXPECT_FALSE(app().root->filemenu->actions()[3]->isEnabled());
    EXPECT_EQ(MainWindow::findMenuEntry(app().root->filemenu, "Edit"), nullptr);
}

TEST_F(MainWindowTest, MenuEntriesRunTheirRoutines) {
    // An empty path is the answer of a cancelled file dialog, which the status line then reports.
    dialogs_->paths = {""};
    app().root->filemenu->actions()[1]->trigger();
    EXPECT_EQ(app().root->SB->text(), "opening canceled!");
    app().root->helpmenu->actions()[1]->trigger();
    ASSERT_FALSE(dialogs_->calls.empty());
    EXPECT_EQ(dialogs_->calls.back().title, "About");
}

TEST_F(MainWindowTest, OnlyTheTextPanelTakesExtraWidth) {
    app().root->resize(900, 400);
    app().root->show();
    app().root->layout()->activate();
    // These rectangles are copies taken at a width of 900; they are what the wider window is
    // compared with below.
    const QRect t = app().root->T->geometry(), s = app().root->S->geometry(), tr = app().root->TR->geometry(), trs = app().root->TR_S->geometry();
    EXPECT_LT(t.right(), s.left());
    EXPECT_LT(s.right(), tr.left());
    EXPECT_LT(tr.right(), trs.left());
    // QRect::right() is left plus width minus one, so a bar that touches the edge of a widget 900
    // wide ends at 899.
    EXPECT_EQ(trs.right(), app().root->centralWidget()->width() - 1);
    EXPECT_GT(app().root->SB->geometry().top(), t.bottom());
    EXPECT_EQ(app().root->SB->width(), app().root->centralWidget()->width());

    app().root->resize(1200, 500);
    app().root->layout()->activate();
    // The window grew from 900 to 1200, and the panel must receive all 300 of it while the tree
    // keeps its width.
    EXPECT_EQ(app().root->T->width(), t.width() + 300);
    EXPECT_EQ(app().root->TR->geometry().width(), tr.width());
    EXPECT_EQ(app().root->S->height(), app().root->T->height());
    EXPECT_EQ(app().root->TR->height(), app().root->T->height());
    EXPECT_EQ(app().root->SB->width(), app().root->centralWidget()->width());
}

TEST_F(MainWindowTest, ScrollBarsFollowTheirWidgetsBothWays) {
    showWithLines(300);
    // The scroll ranges depend on the text being laid out, so pending events are handled before
    // they are read.
    QApplication::processEvents();
    // With a range of zero, half the maximum would be 0 and the first direction would pass without
    // anything having moved.
    ASSERT_GT(app().root->S->maximum(), 0);
    EXPECT_EQ(app().root->S->maximum(), app().root->T->verticalScrollBar()->maximum());
    app().root->S->setValue(app().root->S->maximum() / 2);
    EXPECT_EQ(app().root->T->verticalScrollBar()->value(), app().root->S->maximum() / 2);
    // Now the other way: the panel's own bar moves and the one beside it has to follow.
    app().root->T->verticalScrollBar()->setValue(3);
    EXPECT_EQ(app().root->S->value(), 3);
}

// The bars beside the panel and the tree show the visible share and page by
// a screenful, as the widgets' own bars would.
TEST_F(MainWindowTest, ScrollBarsShowTheVisibleShareAndPageByAScreenful) {
    showWithLines(300);
    // setModel() does not take ownership, so the tree is made the model's parent and deletes it.
    auto* model = new QStandardItemModel(app().root->TR);
    for (int i = 0; i < 300; ++i)
        model->appendRow(new QStandardItem(QString::number(i)));
    app().root->TR->setModel(model);
    QApplication::processEvents();

    const std::pair<QAbstractScrollArea*, QScrollBar*> pairs[] = {{app().root->T, app().root->S}, {app().root->TR, app().root->TR_S}};
    for (const auto& [area, bar] : pairs) {
        SCOPED_TRACE(area->metaObject()->className());
        QScrollBar* own = area->verticalScrollBar();
        // Guards the checks below: with a page step of one line, paging by a screenful and
        // stepping by a line would look alike.
        ASSERT_GT(own->pageStep(), 5) << "a screenful is many lines";
        EXPECT_EQ(bar->pageStep(), own->pageStep());
        EXPECT_EQ(bar->maximum(), own->maximum());
        // Starting from 0, one page must land exactly on the page step. The 300 rows make the
        // range long enough that the maximum does not cut it short.
        bar->setValue(0);
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);  // a click in the trough
        EXPECT_EQ(own->value(), own->pageStep());
        EXPECT_EQ(bar->value(), own->pageStep());
    }
}

TEST_F(MainWindowTest, ThePanelUsesAFixedWidthFont) {
    // QFontInfo describes the font actually in use, which may differ from the one asked for when
    // that is not installed.
    EXPECT_TRUE(QFontInfo(app().root->T->font()).fixedPitch()) << QFontInfo(app().root->T->font()).family().toStdString();
    EXPECT_EQ(app().root->T->document()->defaultFont(), app().root->T->font());
}

// A viewer's keys work in view mode: the read-only panel still moves its
// cursor, and End in the tree reaches the last row of a level shown a
// chunk at a time.
TEST_F(MainWindowTest, ViewModeAndTreeKeysReachTheEnd) {
    const QString lines = showWithLines(300);
    app().root->T->setEditable(false);
    app().root->T->setFocus();
    // The cursor starts at the top so that the jump to the end is the key's doing.
    app().root->T->moveCursor(QTextCursor::Start);
    press(app().root->T, Qt::Key_End, Qt::ControlModifier, 0xff57);
    // The character count includes the closing paragraph mark, so the last place the cursor can
    // stand is one less.
    EXPECT_EQ(app().root->T->textCursor().position(), app().root->T->document()->characterCount() - 1);
    EXPECT_GT(app().root->T->verticalScrollBar()->value(), 0) << "scrolled to the end";
    EXPECT_EQ(app().root->S->value(), app().root->T->verticalScrollBar()->value()) << "the bar beside the panel follows";
    EXPECT_EQ(app().root->T->content().size(), lines.size()) << "nothing typed";
    press(app().root->T, Qt::Key_Home, Qt::ControlModifier, 0xff50);
    EXPECT_EQ(app().root->T->textCursor().position(), 0);
    EXPECT_EQ(app().root->T->verticalScrollBar()->value(), 0);
    EXPECT_EQ(app().root->S->value(), 0);

    // Five full chunks and three rows more: End has to bring in several chunks, the last of them
    // partly filled, and not just the next one.
    constexpr int kRows = 5 * DataTree::kChunk + 3;
    // Repeating "0, " leaves a comma before the closing bracket, which the panel's notation
    // accepts, so the list has exactly kRows elements.
    const core::Document value = parsePanelText("[" + QString("0, ").repeated(kRows) + "]");
    json_tree(app().views->tree.dataTree(), QString(), *value.root);
    // Shows that rows are still missing before the key is pressed; otherwise reaching the last one
    // would prove nothing.
    ASSERT_LT(app().views->tree.dataTree().rowCount(), kRows) << "shown a chunk at a time";
    app().root->TR->setFocus();
    app().root->TR->setCurrentIndex(app().views->tree.dataTree().index(0, 0));
    press(app().root->TR, Qt::Key_End, Qt::NoModifier, 0xff57);
    EXPECT_EQ(app().root->TR->currentIndex().row(), kRows - 1);
}

TEST_F(MainWindowTest, TreeHasAnEmptyLabelHeadingAndACentredValueColumn) {
    QAbstractItemModel* model = app().root->TR->model();
    ASSERT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Value");
    EXPECT_EQ(app().root->TR->columnWidth(1), 100);
    EXPECT_FALSE(app().root->TR->header()->isHidden());
    EXPECT_EQ(app().root->TR->selectionMode(), QAbstractItemView::SingleSelection);

    QStyleOptionViewItem option;
    // Left is set beforehand so that a centred result can come only from the delegate.
    option.displayAlignment = Qt::AlignLeft;
    // The delegate's own alignment decides how a cell is drawn.
    auto* delegate = static_cast<QStyledItemDelegate*>(app().root->TR->itemDelegateForColumn(1));
    ASSERT_NE(delegate, nullptr);
    // initStyleOption is protected in Qt. A derived class may name it through its own type, and
    // the pointer so obtained belongs to QStyledItemDelegate and can be called on any such object.
    // The call is virtual, so it still reaches the override of the delegate passed in.
    struct Probe : QStyledItemDelegate {
        static void init(QStyledItemDelegate* d, QStyleOptionViewItem* o, const QModelIndex& i) {
            (d->*(&Probe::initStyleOption))(o, i);
        }
    };
    auto* items = new QStandardItemModel(1, 2, app().root->TR);
    items->setItem(0, 1, new QStandardItem("x"));
    // The replacement has a cell to draw in column 1, and it also tests that exchanging the model
    // does not reset the width set for that column.
    app().root->TR->setModel(items);
    Probe::init(delegate, &option, items->index(0, 1));
    EXPECT_EQ(option.displayAlignment, Qt::AlignCenter);
    EXPECT_EQ(app().root->TR->columnWidth(1), 100) << "a new model keeps the column layout";
}

TEST_F(MainWindowTest, HelpShowsItsTextUntrimmed) {
    app().menHelp();
    ASSERT_EQ(dialogs_->calls.size(), 1u);
    EXPECT_EQ(dialogs_->calls[0].kind, "information");
    EXPECT_EQ(dialogs_->calls[0].title, "Help");
    // The comparison covers the lines made of four spaces between the entries, so trimming the
    // text anywhere would show.
    EXPECT_EQ(dialogs_->calls[0].message,
              "HELP\n    \n\nSave current Pickle file...: With the save function you can save your "
              "opened Pickle file\n    \nOpen Pickle file...: With the open function you can open "
              "Pickle files\n    \nEdit current Pickle file: With the edit function you can edit the "
              "open Pickle file\n    \nNew Pickle file: With the new file function you create a new "
              "Pickle file. When creating, the previous file is overwritten\n    \nExit: With the exit "
              "button you can end the program\n    \n\nI hope I could help!");
    EXPECT_TRUE(log_->text().isEmpty());
}

TEST_F(MainWindowTest, AboutShowsNameVersionAndCredits) {
    app().menAbout();
    ASSERT_EQ(dialogs_->calls.size(), 1u);
    const DialogCall& box = dialogs_->calls[0];
    EXPECT_EQ(box.kind, "information");
    EXPECT_EQ(box.title, "About");
    // Version and project address are taken from the product constants, so changing those does not
    // break this test.
    EXPECT_TRUE(box.message.startsWith("Lumeridge\n\nVersion: " + software_version_string + "\n")) << box.message.toStdString();
    EXPECT_TRUE(box.message.contains("Lumeridge developers"));
    EXPECT_TRUE(box.message.contains("MIT"));
    EXPECT_TRUE(box.message.contains(project_home));
    EXPECT_TRUE(log_->text().isEmpty());
}

TEST_F(MainWindowTest, CloseRequestRunsQuitInsteadOfClosing) {
    app().root->show();
    // Unsaved changes make quitting ask, and the answer queued next declines it, which leaves a
    // reason to keep the window open.
    app().doc->file_changed = true;
    dialogs_->answers = {false};
    // close() returns false when the window ignores the close event, and the window then stays
    // visible; showing it first is what gives the visibility check its meaning.
    EXPECT_FALSE(app().root->close());
    EXPECT_TRUE(app().root->isVisible());
    EXPECT_EQ(log_->lines(), QStringList({"Inventing quitting...", "Quitting canceled!"}));
}

}  // namespace
}  // namespace lumeridge::testing
