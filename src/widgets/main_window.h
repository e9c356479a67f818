#pragma once
// The main window and the widgets it owns. Each build step is its own
// function because start-up interleaves them with other work; the window
// holds no handlers of its own beyond those it is given.

#include <QMainWindow>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QScrollBar;
class QVBoxLayout;

namespace lumeridge {

class FindBar;
class StatusBar;
class TextPanel;
class TreePanel;

inline const QString edit_entry_label = QStringLiteral("Edit current Pickle file");

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();

    // Creates SB with its first text and places it along the bottom.
    void createStatusBar();
    // Creates T, S, TR, TR_S and the find bar, places them and links the
    // scroll bars.
    void createPanels();
    // Creates the menu bar with the File and Help menus, still empty.
    void createMenus();

    // A menu entry found by its label (the part before any accelerator label).
    static QAction* findMenuEntry(QMenu* menu, const QString& label);
    // Adds an entry whose accelerator text is display-only: the window binds
    // the keys itself.
    static QAction* addEntry(QMenu* menu, const QString& label, const QString& accelerator,
                             std::function<void()> routine);
    void setEditEntryEnabled(bool enabled);
    bool editEntryEnabled() const;

    // The widgets, children of the window; null until their build step.
    StatusBar* SB = nullptr;
    QScrollBar* S = nullptr;
    TextPanel* T = nullptr;
    TreePanel* TR = nullptr;
    QScrollBar* TR_S = nullptr;
    FindBar* findBar = nullptr;
    QMenuBar* menubar = nullptr;
    QMenu* filemenu = nullptr;
    QMenu* helpmenu = nullptr;

    // Runs instead of closing when the window system asks the window to close.
    std::function<void()> closeHandler;
    // Runs with the path of a local file dropped anywhere on the window,
    // the panel included.
    std::function<void(const QString&)> dropHandler;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QVBoxLayout* centralColumn() const;
};

}  // namespace lumeridge
