#include <QFileInfo>

#include <exception>

#include "runtime/dialogs.h"
#include "app/globals.h"
#include "runtime/log.h"
#include "document/commands.h"
#include "document/document_state.h"
#include "document/file_layer.h"
#include "document/pickle_io.h"
#include "widgets/status_bar.h"
#include "widgets/text_panel.h"

namespace lumeridge {

void save_to_file(QEvent*) {
    log("Starting saving.");
    log("Checking if file is from filesystem.");

    core::Document value;
    try {
        value = parsePanelText(G.T->text());
    } catch (const std::exception& e) {
        const QString message = "Error while reading data: " + QString::fromUtf8(e.what());
        log(message);
        dialogs().error(QStringLiteral("Error"), message);
        return;
    }

    QString target;
    if (G.file_loaded && QFileInfo(G.open_filename).isFile()) {
        target = G.open_filename;
    } else {
        // Where the document came from, if anywhere: its file may have been
        // moved away, but its folder is where the user was working.
        const QString folder = G.open_filename.isEmpty() ? QString() : QFileInfo(G.open_filename).absolutePath();
        target = dialogs().saveFile(QStringLiteral("pkl"), QFileInfo(folder).isDir() ? folder : QString());
        if (target.isEmpty()) {
            log("Saving canceled!");
            G.SB->set(QStringLiteral("Saving canceled!"));
            return;
        }
    }

    QString failure;
    try {
        failure = replaceFileContents(target, pickleProtocol3(value));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
        const QString message = "Error while saving file: " + failure;
        log(message);
        dialogs().error(QStringLiteral("Error"), message);
        return;
    }

    G.open_filename = target;
    G.file_loaded = true;
    G.open_filetitle = fileNamePart(target);
    if (G.editing)
        showEditTitle();
    else
        showViewTitle();
    G.file_changed = false;
    G.SB->set("Saved Pickle file \"" + G.open_filetitle + "\"");
    log("Saving Done.");
}

}  // namespace lumeridge
