/*
 * Builds the window titles and resets the document's state. The constructor routes the panel's
 * keys and the window's drops to this object's handlers. Titles are built from open_filetitle at
 * each call, so a new name appears only once a show method runs.
 */
#include "document/document.h"

#include "runtime/product.h"
#include "views/panel_views.h"
#include "widgets/main_window.h"
#include "widgets/text_panel.h"

namespace lumeridge {

QString fileNamePart(const QString& path) {
    // lastIndexOf gives -1 for a missing separator, so a bare name leaves cut at -1 and mid(0)
    // returns it whole; "a/b\c.pkl" gives max(1, 3) = 3 and so "c.pkl".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

Document::Document(MainWindow& window, PanelViews& panelViews) : w(window), views(panelViews) {
    w.T->keyHandler = [this](QKeyEvent* event) { event_key(event); };
    w.T->tabHandler = [this](QKeyEvent* event) { event_tab(event); };
    // As File > Open does once its dialog has given a path.
    w.dropHandler = [this](const QString& path) { load_file(path); };
}

QString viewTitleOf(const QString& filetitle) { return software_title + " - " + filetitle; }
QString editTitleOf(const QString& filetitle) { return software_title + " - " + filetitle + " [Edit]"; }
QString changedTitleOf(const QString& filetitle) { return software_title + " - *" + filetitle + " [Edit]"; }

QString Document::viewTitle() const { return viewTitleOf(open_filetitle); }
QString Document::editTitle() const { return editTitleOf(open_filetitle); }
QString Document::changedTitle() const { return changedTitleOf(open_filetitle); }

void Document::showViewTitle() { w.setWindowTitle(viewTitle()); }
void Document::showEditTitle() { w.setWindowTitle(editTitle()); }
void Document::showChangedTitle() { w.setWindowTitle(changedTitle()); }

// Leaves the widgets and read_value alone; menNew calls this before showEditTitle, which reads the
// name set here.
void Document::resetDocumentState() {
    editing = true;
    open_filename.clear();
    open_filetitle = untitled_name;
    file_loaded = false;
    file_changed = false;
}

}  // namespace lumeridge
