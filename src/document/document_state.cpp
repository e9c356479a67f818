/*
 * Derives the window titles from the shared state in G and resets that state; a title changes on
 * screen only when a show function runs after the change.
 */
#include "document/document_state.h"

#include "app/globals.h"
#include "app/main_window.h"
#include "runtime/product.h"

namespace lumeridge {

QString fileNamePart(const QString& path) {
    // Without a separator both searches give -1 and the whole path is kept; a path ending in one
    // gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString viewTitle() { return software_title + " - " + G.open_filetitle; }
QString editTitle() { return software_title + " - " + G.open_filetitle + " [Edit]"; }
QString changedTitle() { return software_title + " - *" + G.open_filetitle + " [Edit]"; }

void showViewTitle() { G.root->setWindowTitle(viewTitle()); }
void showEditTitle() { G.root->setWindowTitle(editTitle()); }
void showChangedTitle() { G.root->setWindowTitle(changedTitle()); }

void resetDocumentState() {
    G.editing = true;
    G.open_filename.clear();
    G.open_filetitle = untitled_name;
    G.file_loaded = false;
    G.file_changed = false;
}

}  // namespace lumeridge
