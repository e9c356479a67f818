/*
 * Builds the window in steps and passes its events to handlers set from outside. The constructor
 * makes the central column that createStatusBar and createPanels fill; either may run first, since
 * the panels go in by index from the top and the status bar is appended. Drops on the window or
 * the text panel end in dropHandler, and a close request in closeHandler.
 */
#include "widgets/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QVBoxLayout>

#include "widgets/dropped_file.h"
#include "widgets/find_bar.h"
#include "widgets/linked_scroll_bar.h"
#include "widgets/status_bar.h"
#include "widgets/text_panel.h"
#include "widgets/tree_panel.h"

namespace lumeridge {

MainWindow::MainWindow() {
    setAcceptDrops(true);
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    // dropHandler is read when the drop is delivered, not here, so the one set at that moment
    // runs.
    takeDroppedFile(event, this, [this](const QString& path) {
        if (dropHandler)
            dropHandler(path);
    });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open whatever the handler does; with no handler set, a
    // close request has no effect.
    event->ignore();
    if (closeHandler)
        closeHandler();
}

// The cast holds only while the central widget is the one the constructor gave a QVBoxLayout.
QVBoxLayout* MainWindow::centralColumn() const { return static_cast<QVBoxLayout*>(centralWidget()->layout()); }

QAction* MainWindow::addEntry(QMenu* menu, const QString& label, const QString& accelerator,
                              std::function<void()> routine) {
    QString text = label;
    // Qt draws what follows a tab in the shortcut column without binding a key: "Open" with
    // "Ctrl+O" becomes "Open\tCtrl+O", which findMenuEntry still finds as "Open".
    if (!accelerator.isEmpty())
        text += QLatin1Char('\t') + accelerator;
    QAction* action = menu->addAction(text);
    // The routine is called unchecked, so it must not be empty. With the menu as context, the
    // connection ends when the menu is destroyed.
    QObject::connect(action, &QAction::triggered, menu, [routine = std::move(routine)] { routine(); });
    return action;
}

void MainWindow::createStatusBar() {
    SB = new StatusBar(centralWidget());
    SB->set(QStringLiteral("no recent Actions"));
    centralColumn()->addWidget(SB);
}

void MainWindow::createPanels() {
    QWidget* central = centralWidget();
    S = new QScrollBar(Qt::Vertical, central);
    T = new TextPanel(central);
    TR = new TreePanel(central);
    TR_S = new QScrollBar(Qt::Vertical, central);

    T->fileDropHandler = [this](const QString& path) {
        if (dropHandler)
            dropHandler(path);
    };
    // Linking replaces the area's own vertical bar, so a pointer to that bar taken earlier must
    // not be used afterwards.
    linkScrollBar(T, S);
    linkScrollBar(TR, TR_S);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(T, 1);
    row->addWidget(S);
    row->addWidget(TR);
    row->addWidget(TR_S);
    // Index 0 puts the row above a status bar that is already there, and the stretch of 1 gives it
    // the spare height.
    centralColumn()->insertLayout(0, row, 1);

    // Under the panels, above the status bar; hidden until asked for.
    findBar = new FindBar(central);
    findBar->closedHandler = [this] { T->setFocus(Qt::OtherFocusReason); };
    centralColumn()->insertWidget(1, findBar);
}

void MainWindow::createMenus() {
    menubar = new QMenuBar(this);
    filemenu = new QMenu(QStringLiteral("File"), menubar);
    helpmenu = new QMenu(QStringLiteral("Help"), menubar);
    menubar->addMenu(filemenu);
    menubar->addMenu(helpmenu);
    setMenuBar(menubar);
}

QAction* MainWindow::findMenuEntry(QMenu* menu, const QString& label) {
    for (QAction* action : menu->actions()) {
        // Only the part before the tab is compared; of entries with equal labels the first wins.
        if (action->text().section(QLatin1Char('\t'), 0, 0) == label)
            return action;
    }
    return nullptr;
}

void MainWindow::setEditEntryEnabled(bool enabled) {
    // Before createMenus the request is dropped, not remembered for later.
    if (filemenu == nullptr)
        return;
    if (QAction* entry = findMenuEntry(filemenu, edit_entry_label))
        entry->setEnabled(enabled);
}

bool MainWindow::editEntryEnabled() const {
    const QAction* entry = filemenu ? findMenuEntry(filemenu, edit_entry_label) : nullptr;
    // A missing menu, a missing entry and a disabled entry all give false.
    return entry && entry->isEnabled();
}

}  // namespace lumeridge
