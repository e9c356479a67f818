#include <QFileInfo>

#include <exception>

#include "document/document.h"
#include "document/file_layer.h"
#include "document/pickle_io.h"
#include "runtime/dialogs.h"
#include "runtime/log.h"
#include "widgets/main_window.h"
#include "widgets/status_bar.h"
#include "widgets/text_panel.h"

namespace lumeridge {

void Document::save_to_file(QEvent*) {
    // A text still going into the panel goes in whole first: a save
    // takes the document as the panel will show it.
    finishPlacing();
    log("Starting saving.");
    log("Checking if file is from filesystem.");

    QByteArray pickle;
    try {
        pickle = packPanelText(w.T->text());
    } catch (const std::exception& e) {
        const QString message = "Error while reading data: " + QString::fromUtf8(e.what());
        log(message);
        dialogs().error(QStringLiteral("Error"), message);
        return;
    }

    QString target;
    if (file_loaded && QFileInfo(open_filename).isFile()) {
        target = open_filename;
    } else {
        // Where the document came from, if anywhere: its file may have been
        // moved away, but its folder is where the user was working.
        const QString folder = open_filename.isEmpty() ? QString() : QFileInfo(open_filename).absolutePath();
        target = dialogs().saveFile(QStringLiteral("pkl"), QFileInfo(folder).isDir() ? folder : QString());
        if (target.isEmpty()) {
            log("Saving canceled!");
            w.SB->set(QStringLiteral("Saving canceled!"));
            return;
        }
    }

    QString failure;
    try {
        failure = replaceFileContents(target, pickle);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
        const QString message = "Error while saving file: " + failure;
        log(message);
        dialogs().error(QStringLiteral("Error"), message);
        return;
    }

    open_filename = target;
    file_loaded = true;
    open_filetitle = fileNamePart(target);
    if (editing)
        showEditTitle();
    else
        showViewTitle();
    file_changed = false;
    w.SB->set("Saved Pickle file \"" + open_filetitle + "\"");
    log("Saving Done.");
}

}  // namespace lumeridge
