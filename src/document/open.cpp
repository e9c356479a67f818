#include <QFileInfo>

#include <exception>
#include <memory>
#include <string>

#include "runtime/dialogs.h"
#include "runtime/dispatcher.h"
#include "app/globals.h"
#include "runtime/log.h"
#include "app/main_window.h"
#include "document/commands.h"
#include "document/document_state.h"
#include "document/pickle_io.h"
#include "views/colouring_ahead.h"
#include "views/refresh.h"
#include "widgets/status_bar.h"
#include "widgets/text_panel.h"

namespace lumeridge {

void menOpen(QEvent*) {
    load_file(dialogs().openFile(QStringLiteral("Select Pickle file"), QStringLiteral("all files"),
                                 QStringLiteral("*.*")));
}

bool askForOverwrite() {
    if (!dialogs().okCancel(QStringLiteral("Open file - warning"),
                            QStringLiteral("The file current open was not saved! Do you want to "
                                           "overwrite it?")))
        return false;
    log("Overwriting!");
    return true;
}

void load_file(const QString& path) {
    log("Selected Path:", path);
    if (path.isEmpty()) {
        log("Opening canceled!");
        G.SB->set(QStringLiteral("opening canceled!"));
        return;
    }
    if (G.file_changed && !askForOverwrite())
        return;
    // A named pipe or a device goes on to the reader, which refuses it with
    // the reason; only what isn't there or is a folder is no path to a file.
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        const QString message = "Error: The Path \"" + path + "\" is not valid.";
        log(message);
        dialogs().error(QStringLiteral("Error"), message);
        G.file_loaded = false;
        return;
    }
    log("Reading file \"" + fileNamePart(path) + "\"...");

    std::shared_ptr<const std::string> utf8;
    try {
        const core::Document value = readPickleFile(path);
        log("Data:");
        utf8 = std::make_shared<const std::string>(renderPanelUtf8(value));
        logUtf8Line(*utf8);
        log("End.");
    } catch (const std::exception& e) {
        const QString failure = QString::fromUtf8(e.what());
        log("Error while reading Data:\n", failure);
        dialogs().error(QStringLiteral("Error"), "Error while reading Data:\n" + failure);
        G.file_loaded = false;
        return;
    }

    startColouringAhead(utf8);
    G.T->loadUtf8(utf8);
    G.T->setEditable(false);

    G.file_loaded = true;
    G.open_filename = path;
    G.open_filetitle = fileNamePart(path);
    G.editing = false;
    G.file_changed = false;
    showViewTitle();
    setEditEntryEnabled(true);

    log("re-colorizing...");
    G.rf_allDone = false;
    refreshManager();
    // Tags worked out ahead that the refresh didn't take are let go.
    finishColouringAhead(nullptr);

    G.SB->set("Loaded Pickle file \"" + G.open_filetitle + "\"");

    // The panel took the text as UTF-8; the UTF-16 form an edit works on
    // is made off the GUI thread, where a first key would otherwise wait
    // for it.
    startWorker([utf8] {
        const QString text = QString::fromUtf8(utf8->data(), qsizetype(utf8->size()));
        runOnGui([&] { G.T->adoptUtf16(utf8.get(), text); });
    });
}

}  // namespace lumeridge
