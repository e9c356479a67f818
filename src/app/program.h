#pragma once
// The composition root: the one object that builds the window, the views and
// the document, wires them to each other and to the menus and keys, and
// holds what start-up reads from the command line and config.ini. Nothing
// below app/ knows it.

#include <QString>
#include <QStringList>

#include <memory>

#include "app/settings.h"
#include "document/document.h"
#include "platform/console_window.h"
#include "views/panel_views.h"
#include "widgets/main_window.h"

class QEvent;
class QKeyEvent;

namespace lumeridge {

class Program {
public:
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Runs the whole program for the command line `arguments` (the program's
    // path first, exactly as written). Needs a QApplication. Returns the exit
    // status, 0.
    int runProgram(const QStringList& arguments);

    // Sets wait_mode and update_mode from whole-element flags, logging each.
    void readFlags(const QStringList& arguments);

    // In wait mode: prompts and reads one line from standard input. A closed
    // or ended standard input just lets start-up go on.
    void waitPause();

    // Sets the window icon from icon.ico beside the program; on failure logs,
    // shows the "Load Error" box and pauses in wait mode.
    void loadWindowIcon(const QString& programPath);

    // The diagnostics and the choice of the start-up file; sets
    // file_to_open_start last.
    void chooseStartupFile(const QStringList& arguments);

    // The build steps, in the order start-up interleaves them.
    // Creates root with the untitled edit title.
    void createRootWindow();
    void createStatusBar();
    // The panels, and the views and the document on them.
    void createPanels();
    // The File and Help menus with their entries.
    void createMenus();
    // Installs the after-delivery dispatch for keys pressed anywhere in root.
    void bindWindowKeys();
    // All of the above plus the close hook, for tests.
    void buildMainWindow();
    // Deletes the document, the views and the window, in that order.
    void destroyMainWindow();

    // Runs the window's binding that matches the key, if any; true when one ran.
    bool dispatchWindowKey(QKeyEvent* event);

    void menHelp(QEvent* event = nullptr);
    void menAbout(QEvent* event = nullptr);
    void menQuit(QEvent* event = nullptr);
    void SaveSettings();

    bool wait_mode = false;
    bool update_mode = false;
    platform::WindowHandle hWnd = 0;
    // The command line as the caller wrote it, the program's path first.
    QStringList arguments;
    QString file_to_open_start;
    Settings settings;

    std::unique_ptr<MainWindow> root;
    std::unique_ptr<PanelViews> views;
    std::unique_ptr<Document> doc;
};

// Where the start-up files are sought: the folder part of the program's path
// as written, or the current folder.
QString besideProgram(const QString& programPath, const QString& fileName);

// The command line as a one-line list literal of text strings.
QString argumentsLiteral(const QStringList& arguments);
// One text string in the literal syntax of the panel.
QString stringLiteral(const QString& text);

}  // namespace lumeridge
