#include <QKeyEvent>

#include "runtime/dialogs.h"
#include "runtime/dispatcher.h"
#include "app/globals.h"
#include "runtime/log.h"
#include "app/main_window.h"
#include "document/commands.h"
#include "document/document_state.h"
#include "views/refresh.h"
#include "widgets/status_bar.h"
#include "widgets/text_panel.h"

namespace lumeridge {

void menNew(QEvent*) {
    log("Entering new file Creation.");
    if (!dialogs().yesNo(QStringLiteral("New Pickle file"),
                         QStringLiteral("Do you want to create a new file? It will overwrite the "
                                        "current open file.")))
        return;
    log("Creating new file.");
    resetDocumentState();
    G.T->setEditable(true);
    G.T->deleteAll();
    setEditEntryEnabled(false);
    showEditTitle();
    G.SB->set(QStringLiteral("Created new Pickle file"));
    G.rf_allDone = false;
    refreshManager();
}

void menEdit(QEvent*) {
    if (G.editing)
        return;
    showEditTitle();
    G.T->setEditable(true);
    G.editing = true;
    setEditEntryEnabled(false);
    G.SB->set(QStringLiteral("Enabled editing for current Pickle file"));
}

void event_key(QKeyEvent*) {
    if (G.file_loaded && G.editing) {
        G.file_changed = true;
        showChangedTitle();
    }
    G.rf_allDone = false;
    // The refresh thread's first panel operation is queued behind this key's
    // own handling, so it sees the text after the key has taken effect.
    if (G.editing && !G.rf_running && G.rf_threads < 2)
        startWorker(refreshManager);
}

void event_tab(QKeyEvent*) { G.T->insertAtCursor(QStringLiteral("  ")); }

}  // namespace lumeridge
