/*
 * Builds the main window and connects its widgets to the program's handlers. Each step stores its
 * widgets in G and later steps read them there, so createRootWindow must come first. The panels,
 * the find bar and the status bar share one vertical layout in the central widget. Drops, close
 * requests and keys in the text panel leave the widgets through std::function members, which are
 * filled in while building.
 */
#include "app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/commands.h"
#include "app/globals.h"
#include "app/window_keys.h"
#include "document/commands.h"
#include "document/document_state.h"
#include "views/tree.h"
#include "views/find_in_panel.h"
#include "widgets/dropped_file.h"
#include "widgets/find_bar.h"
#include "widgets/linked_scroll_bar.h"
#include "widgets/status_bar.h"
#include "widgets/text_panel.h"
#include "widgets/tree_panel.h"

namespace lumeridge {

// The layout stays empty here; createStatusBar and createPanels fill it through centralColumn,
// whose cast relies on it being a QVBoxLayout.
MainWindow::MainWindow() {
    setAcceptDrops(true);
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);
}

// Qt sends the later move and drop events only if the drag is accepted here, so one without a
// usable file path is turned down at the start.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    takeDroppedFile(event, this, [this](const QString& path) {
        if (dropHandler)
            dropHandler(path);
    });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open, since the handler may ask about unsaved changes
    // and be told to stay. A confirmed quit stops the main loop, and the window is taken down
    // after that.
    event->ignore();
    if (closeHandler)
        closeHandler();
}

namespace {

QVBoxLayout* centralColumn() { return static_cast<QVBoxLayout*>(G.root->centralWidget()->layout()); }

QAction* addEntry(QMenu* menu, const QString& label, const QString& accelerator,
                  std::function<void()> routine) {
    // The accelerator text is display-only: the keys are bound on the window.
    QString text = label;
    if (!accelerator.isEmpty())
        text += QLatin1Char('\t') + accelerator;
    QAction* action = menu->addAction(text);
    // With the menu as context the connection ends when the menu is deleted. The wrapper drops the
    // checked flag that triggered carries.
    QObject::connect(action, &QAction::triggered, menu, [routine = std::move(routine)] { routine(); });
    return action;
}

}  // namespace

void createRootWindow() {
    G.root = new MainWindow;
    // As File > Open does once its dialog has given a path.
    G.root->dropHandler = [](const QString& path) { load_file(path); };
    G.root->setWindowTitle(editTitle());
}

void createStatusBar() {
    G.SB = new StatusBar(G.root->centralWidget());
    G.SB->set(QStringLiteral("no recent Actions"));
    centralColumn()->addWidget(G.SB);
}

void createPanels() {
    QWidget* central = G.root->centralWidget();
    G.S = new QScrollBar(Qt::Vertical, central);
    G.T = new TextPanel(central);
    G.TR = new TreePanel(central);
    G.TR_S = new QScrollBar(Qt::Vertical, central);

    G.T->keyHandler = [](QKeyEvent* event) { event_key(event); };
    G.T->tabHandler = [](QKeyEvent* event) { event_tab(event); };
    G.T->fileDropHandler = [](const QString& path) {
        if (G.root->dropHandler)
            G.root->dropHandler(path);
    };
    G.TR->releaseHandler = [] { selectItem(); };
    linkScrollBar(G.T, G.S);
    linkScrollBar(G.TR, G.TR_S);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(G.T, 1);
    row->addWidget(G.S);
    row->addWidget(G.TR);
    row->addWidget(G.TR_S);
    // Index 0 puts the row above the status bar added earlier. As the only item with a stretch
    // factor it takes the spare height.
    centralColumn()->insertLayout(0, row, 1);

    // Under the panels, above the status bar; hidden until asked for.
    G.findBar = new FindBar(central);
    G.findBar->findHandler = [](const QString& text, bool backward) { findInPanel(text, backward); };
    G.findBar->closedHandler = [] { G.T->setFocus(Qt::OtherFocusReason); };
    centralColumn()->insertWidget(1, G.findBar);
}

void createMenus() {
    G.menubar = new QMenuBar(G.root);
    G.filemenu = new QMenu(QStringLiteral("File"), G.menubar);
    G.helpmenu = new QMenu(QStringLiteral("Help"), G.menubar);

    addEntry(G.filemenu, QStringLiteral("New Pickle file"), QStringLiteral("Ctrl+N"), [] { menNew(); });
    addEntry(G.filemenu, QStringLiteral("Open Pickle file..."), QStringLiteral("Ctrl+O"), [] { menOpen(); });
    addEntry(G.filemenu, QStringLiteral("Save current Pickle file..."), QStringLiteral("Ctrl+S"),
             [] { save_to_file(); });
    addEntry(G.filemenu, edit_entry_label, QStringLiteral("Ctrl+E"), [] { menEdit(); })->setEnabled(false);
    G.filemenu->addSeparator();
    addEntry(G.filemenu, QStringLiteral("Exit"), QStringLiteral("Ctrl+Q"), [] { menQuit(); });

    addEntry(G.helpmenu, QStringLiteral("Help"), QString(), [] { menHelp(); });
    addEntry(G.helpmenu, QStringLiteral("About..."), QStringLiteral("F1"), [] { menAbout(); });

    G.menubar->addMenu(G.filemenu);
    G.menubar->addMenu(G.helpmenu);
    G.root->setMenuBar(G.menubar);
}

void buildMainWindow() {
    createRootWindow();
    G.root->closeHandler = [] { menQuit(); };
    createStatusBar();
    createPanels();
    createMenus();
    bindWindowKeys();
}

// Each widget held in Widgets is a descendant of root, so one delete frees them all. Assigning to
// the Widgets base clears just those pointers and leaves the settings and document parts of G
// alone.
void destroyMainWindow() {
    delete G.root;
    static_cast<Widgets&>(G) = Widgets{};
}

// Compares the text before the tab that addEntry puts in front of the accelerator, so the entry
// showing Exit and Ctrl+Q is found as "Exit". Gives null when nothing matches; the menu itself
// must not be null.
QAction* findMenuEntry(QMenu* menu, const QString& label) {
    for (QAction* action : menu->actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) == label)
            return action;
    }
    return nullptr;
}

// Needs createMenus to have run, since findMenuEntry dereferences G.filemenu.
void setEditEntryEnabled(bool enabled) {
    if (QAction* entry = findMenuEntry(G.filemenu, edit_entry_label))
        entry->setEnabled(enabled);
}

}  // namespace lumeridge
