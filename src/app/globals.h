#pragma once
// The program-wide state: one struct, assembled from the parts that each
// subsystem owns, and one instance of it, G. Handlers are free functions
// that read and update it on the GUI thread (the refresh atomics excepted).

#include <QString>
#include <QStringList>

#include "app/settings_state.h"
#include "document/document_state.h"
#include "platform/console_window.h"
#include "views/refresh_state.h"

class QMenu;
class QMenuBar;
class QScrollBar;

namespace lumeridge {

class MainWindow;
class FindBar;
class StatusBar;
class TextPanel;
class TreePanel;

struct StartupState {
    bool wait_mode = false;
    bool update_mode = false;
    platform::WindowHandle hWnd = 0;
    // The command line as the caller wrote it, the program's path first.
    QStringList arguments;
    QString file_to_open_start;
};

struct Widgets {
    MainWindow* root = nullptr;
    StatusBar* SB = nullptr;
    QScrollBar* S = nullptr;
    TextPanel* T = nullptr;
    TreePanel* TR = nullptr;
    QScrollBar* TR_S = nullptr;
    FindBar* findBar = nullptr;
    QMenuBar* menubar = nullptr;
    QMenu* filemenu = nullptr;
    QMenu* helpmenu = nullptr;
};

struct Globals : StartupState, SettingsState, DocumentState, RefreshState, Widgets {};

extern Globals G;

}  // namespace lumeridge
