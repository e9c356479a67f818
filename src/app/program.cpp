/*
 * Builds the window with its views, document and menus, and takes them down again. The build steps
 * depend on each other: the window comes first, the panels put the views and the document on it,
 * and the menu entries then call into that document.
 */
#include "app/program.h"

#include <QMenu>

#include "widgets/main_window.h"

namespace lumeridge {

Program::Program() = default;

Program::~Program() { destroyMainWindow(); }

void Program::createRootWindow() {
    root = std::make_unique<MainWindow>();
    root->setWindowTitle(editTitleOf(untitled_name));
}

void Program::createStatusBar() { root->createStatusBar(); }

void Program::createPanels() {
    root->createPanels();
    views = std::make_unique<PanelViews>(*root);
    // The document takes the views by reference, so they have to be created first.
    doc = std::make_unique<Document>(*root, *views);
}

void Program::createMenus() {
    root->createMenus();
    QMenu* file = root->filemenu;
    // The entries keep a reference to the document itself, not to the doc pointer. createPanels()
    // must have run, and replacing doc later would leave these entries dangling.
    Document& d = *doc;
    MainWindow::addEntry(file, QStringLiteral("New Pickle file"), QStringLiteral("Ctrl+N"), [&d] { d.menNew(); });
    MainWindow::addEntry(file, QStringLiteral("Open Pickle file..."), QStringLiteral("Ctrl+O"),
                         [&d] { d.menOpen(); });
    MainWindow::addEntry(file, QStringLiteral("Save current Pickle file..."), QStringLiteral("Ctrl+S"),
                         [&d] { d.save_to_file(); });
    MainWindow::addEntry(file, edit_entry_label, QStringLiteral("Ctrl+E"), [&d] { d.menEdit(); })
        ->setEnabled(false);
    file->addSeparator();
    MainWindow::addEntry(file, QStringLiteral("Exit"), QStringLiteral("Ctrl+Q"), [this] { menQuit(); });

    MainWindow::addEntry(root->helpmenu, QStringLiteral("Help"), QString(), [this] { menHelp(); });
    MainWindow::addEntry(root->helpmenu, QStringLiteral("About..."), QStringLiteral("F1"), [this] { menAbout(); });
}

void Program::buildMainWindow() {
    createRootWindow();
    root->closeHandler = [this] { menQuit(); };
    createStatusBar();
    createPanels();
    createMenus();
    bindWindowKeys();
}

// May run twice, as when the destructor follows an explicit call: resetting an empty pointer does
// nothing.
void Program::destroyMainWindow() {
    // The document and the views hold on to the window's widgets.
    doc.reset();
    views.reset();
    root.reset();
}

void Program::SaveSettings() { settings.SaveSettings(*root); }

}  // namespace lumeridge
