/*
 * Asks before unsaved changes are dropped, then stops the main loop. Settings are written only
 * when there are no unsaved changes to lose.
 */
#include "app/program.h"
#include "runtime/dialogs.h"
#include "runtime/dispatcher.h"
#include "runtime/log.h"

namespace lumeridge {

void Program::menQuit(QEvent*) {
    log("Inventing quitting...");
    // doc is null until the panels exist, and a quit before that skips the question.
    if (doc && doc->file_changed) {
        const bool lose = dialogs().okCancel(
            QStringLiteral("Quit"),
            QStringLiteral("The current file was not saved! If you quit, the changes will be lost! "
                           "Do you really want to quit?"));
        if (!lose) {
            log("Quitting canceled!");
            return;
        }
        log("Lost changes");
        log("Quitting!");
        stopMainLoop();
        return;
    }
    SaveSettings();
    log("Quitting!");
    stopMainLoop();
}

}  // namespace lumeridge
