#include <QFileInfo>

#include <exception>
#include <memory>
#include <string>

#include "core/error.h"
#include "document/document.h"
#include "document/pickle_io.h"
#include "runtime/dialogs.h"
#include "runtime/log.h"
#include "views/panel_views.h"
#include "widgets/main_window.h"
#include "widgets/status_bar.h"
#include "widgets/text_panel.h"
#include "widgets/text_panel_lines.h"

namespace lumeridge {

void Document::menOpen(QEvent*) {
    load_file(dialogs().openFile(QStringLiteral("Select Pickle file"), QStringLiteral("all files"),
                                 QStringLiteral("*.*")));
}

bool Document::askForOverwrite() {
    if (!dialogs().okCancel(QStringLiteral("Open file - warning"),
                            QStringLiteral("The file current open was not saved! Do you want to "
                                           "overwrite it?")))
        return false;
    log("Overwriting!");
    return true;
}

void Document::load_file(const QString& path) {
    log("Selected Path:", path);
    if (path.isEmpty()) {
        log("Opening canceled!");
        w.SB->set(QStringLiteral("opening canceled!"));
        return;
    }
    if (file_changed && !askForOverwrite())
        return;
    // A named pipe or a device goes on to the reader, which refuses it with
    // the reason; only what isn't there or is a folder is no path to a file.
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        const QString message = "Error: The Path \"" + path + "\" is not valid.";
        log(message);
        dialogs().error(QStringLiteral("Error"), message);
        file_loaded = false;
        return;
    }
    log("Reading file \"" + fileNamePart(path) + "\"...");

    std::shared_ptr<const std::string> utf8;
    std::shared_ptr<const core::Document> value;
    try {
        value = std::make_shared<const core::Document>(readPickleFile(path));
        log("Data:");
        utf8 = std::make_shared<const std::string>(renderPanelUtf8(*value));
        if (!utf16SizeAtMost(*utf8, kLongestText))
            throw core::Error("the text is too long for the panel: it holds at most " + std::to_string(kLongestText) +
                              " characters");
        logUtf8Line(*utf8);
        log("End.");
    } catch (const std::exception& e) {
        const QString failure = QString::fromUtf8(e.what());
        log("Error while reading Data:\n", failure);
        dialogs().error(QStringLiteral("Error"), "Error while reading Data:\n" + failure);
        file_loaded = false;
        return;
    }

    views.colouring.ahead.startColouringAhead(utf8);
    w.T->loadUtf8(utf8);
    w.T->setEditable(false);
    read_value = std::move(value);
    views.tree.setReadValue(read_value, w.T->revision());

    file_loaded = true;
    open_filename = path;
    open_filetitle = fileNamePart(path);
    editing = false;
    file_changed = false;
    showViewTitle();
    w.setEditEntryEnabled(true);

    log("re-colorizing...");
    views.refresh.refreshNow();
    // Tags worked out ahead that the refresh didn't take are let go.
    views.colouring.ahead.finishColouringAhead(nullptr);

    w.SB->set("Loaded Pickle file \"" + open_filetitle + "\"");
}

}  // namespace lumeridge
