#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "document/document.h"
#include "document/pickle_io.h"
#include "runtime/dialogs.h"
#include "runtime/dispatcher.h"
#include "runtime/log.h"
#include "views/panel_views.h"
#include "widgets/main_window.h"
#include "widgets/status_bar.h"
#include "widgets/text_panel.h"
#include "widgets/text_panel_lines.h"

namespace lumeridge {

// What reading and rendering a file gave: the value and its text, or the
// failure's text.
struct Document::OpenedFile {
    std::shared_ptr<const core::Document> value;
    std::shared_ptr<const std::string> utf8;
    std::optional<QString> failure;
};

// An open whose file a worker reads. The Document holds the only strong
// reference; the worker and the GUI work it posts hold weak ones, so an open
// that was replaced, or a Document that is gone, simply isn't found.
struct Document::PendingOpen {
    Document* document;
    QString path;
    // What the open changed meanwhile, given back when it ends without its
    // file.
    bool panelWasEditable;
    bool editEntryWasEnabled;
    QString statusBefore;
    // Handed over by the worker once it has read and rendered the file.
    std::optional<OpenedFile> file;
};

namespace {

// Steps 6 to 10 of an open, on whichever thread runs them.
Document::OpenedFile readAndRender(const QString& path) {
    Document::OpenedFile file;
    try {
        auto value = std::make_shared<const core::Document>(readPickleFile(path));
        log("Data:");
        auto utf8 = std::make_shared<const std::string>(renderPanelUtf8(*value));
        if (!utf16SizeAtMost(*utf8, kLongestText))
            throw core::Error("the text is too long for the panel: it holds at most " + std::to_string(kLongestText) +
                              " characters");
        logUtf8Line(*utf8);
        log("End.");
        file.value = std::move(value);
        file.utf8 = std::move(utf8);
    } catch (const std::exception& e) {
        file.failure = QString::fromUtf8(e.what());
    }
    return file;
}

// Lets a worker free what a big file was read into: hundreds of
// megabytes take the GUI thread a long moment to give back.
template <class... Held>
void freeOnWorker(Held&&... held) {
    startWorker([... kept = std::move(held)]() mutable { ((void)kept.reset(), ...); });
}

}  // namespace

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

Document::~Document() { pending_.reset(); }

void Document::load_file(const QString& path) {
    log("Selected Path:", path);
    if (path.isEmpty()) {
        log("Opening canceled!");
        w.SB->set(QStringLiteral("opening canceled!"));
        return;
    }
    if (file_changed && !askForOverwrite())
        return;
    // The latest open the user asked for is the one that goes on.
    dropPendingOpen(true);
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
    if (!info.isFile() || info.size() < open_on_worker_from) {
        finishOpen(path, readAndRender(path));
        return;
    }

    auto open = std::make_shared<PendingOpen>(
        PendingOpen{this, path, w.T->isEditable(), w.editEntryEnabled(), w.SB->text(), std::nullopt});
    pending_ = open;
    w.T->setEditable(false);
    w.setEditEntryEnabled(false);
    w.SB->set("Reading file \"" + fileNamePart(path) + "\"...");
    const std::weak_ptr<PendingOpen> handle = open;
    const bool started = startWorker([handle, path] {
        if (handle.expired())
            return;
        OpenedFile file = readAndRender(path);
        // Refused once the main loop has ended; then, as when the open was
        // replaced meanwhile, the file is freed here.
        runOnGui([&] {
            const std::shared_ptr<PendingOpen> open = handle.lock();
            if (!open)
                return;
            open->file = std::move(file);
            // From the event loop, not from inside whatever handler is
            // running a nested loop just now.
            QTimer::singleShot(0, open->document->w.T, [handle] {
                if (const std::shared_ptr<PendingOpen> o = handle.lock())
                    o->document->takeOpenedFile(o);
            });
        });
    });
    if (!started) {
        // No thread to be had: read here, as for a small file.
        dropPendingOpen(true);
        finishOpen(path, readAndRender(path));
    }
}

void Document::takeOpenedFile(const std::shared_ptr<PendingOpen>& open) {
    if (open != pending_ || !open->file)
        return;
    // A modal box is up (a save's dialog, say): its handler is still under
    // way, and the document must stay as it knows it until that ends.
    if (QApplication::activeModalWidget() != nullptr) {
        const std::weak_ptr<PendingOpen> handle = open;
        QTimer::singleShot(50, w.T, [handle] {
            if (const std::shared_ptr<PendingOpen> o = handle.lock())
                o->document->takeOpenedFile(o);
        });
        return;
    }
    OpenedFile file = std::move(*open->file);
    open->file.reset();
    // A failed open leaves the document as it was before it began.
    dropPendingOpen(file.failure.has_value());
    finishOpen(open->path, std::move(file));
}

void Document::dropPendingOpen(bool restore) {
    if (!pending_)
        return;
    const std::shared_ptr<PendingOpen> open = std::move(pending_);
    if (restore) {
        w.T->setEditable(open->panelWasEditable);
        w.setEditEntryEnabled(open->editEntryWasEnabled);
        w.SB->set(open->statusBefore);
    }
    if (open->file)
        freeOnWorker(std::move(open->file->value), std::move(open->file->utf8));
}

void Document::finishOpen(const QString& path, OpenedFile file) {
    if (file.failure) {
        log("Error while reading Data:\n", *file.failure);
        dialogs().error(QStringLiteral("Error"), "Error while reading Data:\n" + *file.failure);
        file_loaded = false;
        return;
    }

    views.colouring.ahead.startColouringAhead(file.utf8);
    w.T->loadUtf8(file.utf8);
    w.T->setEditable(false);
    std::shared_ptr<const core::Document> before = std::move(read_value);
    read_value = std::move(file.value);
    views.tree.setReadValue(read_value, w.T->revision());
    if (before)
        freeOnWorker(std::move(before));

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
