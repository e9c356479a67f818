#include <QKeyEvent>

#include "document/document.h"
#include "runtime/dialogs.h"
#include "runtime/dispatcher.h"
#include "runtime/log.h"
#include "views/panel_views.h"
#include "widgets/main_window.h"
#include "widgets/status_bar.h"
#include "widgets/text_panel.h"

namespace lumeridge {

void Document::menNew(QEvent*) {
    log("Entering new file Creation.");
    if (!dialogs().yesNo(QStringLiteral("New Pickle file"),
                         QStringLiteral("Do you want to create a new file? It will overwrite the "
                                        "current open file.")))
        return;
    log("Creating new file.");
    // The new document replaces the one an open under way would bring.
    dropPendingOpen(false);
    placing_ = 0;
    resetDocumentState();
    w.T->setEditable(true);
    w.T->deleteAll();
    w.setEditEntryEnabled(false);
    showEditTitle();
    w.SB->set(QStringLiteral("Created new Pickle file"));
    views.refresh.refreshNow();
}

void Document::menEdit(QEvent*) {
    // While a file opens, the document before it is no longer to be edited.
    if (editing || opening())
        return;
    showEditTitle();
    w.T->setEditable(true);
    editing = true;
    w.setEditEntryEnabled(false);
    w.SB->set(QStringLiteral("Enabled editing for current Pickle file"));
}

void Document::event_key(QKeyEvent*) {
    // While a file opens the panel is read-only: a key changes nothing.
    if (file_loaded && editing && !opening()) {
        file_changed = true;
        showChangedTitle();
    }
    views.refresh.ask(editing);
}

void Document::event_tab(QKeyEvent*) { w.T->insertAtCursor(QStringLiteral("  ")); }

}  // namespace lumeridge
