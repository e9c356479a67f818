#pragma once
// The main window and the building of its widgets and menus. Each build step
// is its own function because start-up interleaves them with other work.

#include <QMainWindow>
#include <functional>

class QAction;
class QScrollBar;
class QVBoxLayout;

namespace lumeridge {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();

    // Runs instead of closing when the window system asks the window to close.
    std::function<void()> closeHandler;
    // Runs with the path of a local file dropped anywhere on the window.
    std::function<void(const QString&)> dropHandler;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// Creates G.root with the untitled edit title.
void createRootWindow();
// Creates G.SB with its first text and places it along the bottom.
void createStatusBar();
// Creates G.T, G.S, G.TR and G.TR_S, places them and binds their handlers.
void createPanels();
// Creates the menu bar with the File and Help menus.
void createMenus();
// All of the above plus the close hook and window keys, for tests.
void buildMainWindow();
// Deletes the window and forgets its widgets.
void destroyMainWindow();

// A menu entry found by its label (the part before any accelerator label).
QAction* findMenuEntry(QMenu* menu, const QString& label);
void setEditEntryEnabled(bool enabled);

}  // namespace lumeridge
