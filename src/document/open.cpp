#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "document/document.h"
#include "document/pickle_io.h"
#include "runtime/dialogs.h"
#include "runtime/dispatcher.h"
#include "runtime/log.h"
#include "views/data_tree.h"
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
    // The status text before the open and the one it shows meanwhile: the
    // first comes back when the open ends without its file, unless another
    // text has replaced the second.
    QString statusBefore;
    QString statusShown;
    // Handed over by the worker once it has read and rendered the file.
    std::optional<OpenedFile> file;
};

namespace {

// Reads the file and renders its panel text, on whichever thread runs it.
// Once the file is read, an open nobody waits for any more (`wanted` says
// no) renders nothing and gives nothing back.
Document::OpenedFile readAndRender(const QString& path, const std::function<bool()>& wanted = {}) {
    Document::OpenedFile file;
    try {
        auto value = std::make_shared<const core::Document>(readPickleFile(path));
        if (wanted && !wanted())
            return file;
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

    const QString reading = "Reading file \"" + fileNamePart(path) + "\"...";
    auto open = std::make_shared<PendingOpen>(PendingOpen{this, path, w.SB->text(), reading, std::nullopt});
    pending_ = open;
    w.T->setEditable(false);
    w.setEditEntryEnabled(false);
    w.SB->set(reading);
    const std::weak_ptr<PendingOpen> handle = open;
    const bool started = startWorker([handle, path] {
        if (handle.expired())
            return;
        OpenedFile file =
            readAndRender(path, [&handle] { return !handle.expired() && !mainLoopStopRequested(); });
        if (!file.utf8 && !file.failure)
            return;  // given up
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
    // The panel and the Edit entry as the document's mode has them, unless
    // the text of an earlier open is still going in: its end sets them.
    if (restore && placing_ == 0) {
        w.T->setEditable(editing);
        w.setEditEntryEnabled(!editing);
    }
    if (restore && w.SB->text() == open->statusShown)
        w.SB->set(open->statusBefore);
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
    // A placing still under way gives way to this one.
    placing_ = 0;
    std::shared_ptr<const core::Document> before = std::move(read_value);
    read_value = std::move(file.value);
    const bool inSlices = file.utf8->size() >= place_in_slices_from;
    if (inSlices) {
        // The panel empties at once and fills a slice at a time. The tree,
        // which showed the document before, empties with it and shows the
        // new value's rows as soon as a tree thread has made the first of
        // them: they don't depend on the text, which goes on going in.
        auto shownBefore = std::make_shared<DataTree::Detached>(views.tree.takeRows());
        freeOnWorker(std::move(before), std::move(shownBefore));
        w.T->beginLoadUtf8(file.utf8);
        views.tree.setReadValue(read_value, w.T->revision());
        views.refresh.rebuildTree();
    } else {
        w.T->loadUtf8(file.utf8);
        views.tree.setReadValue(read_value, w.T->revision());
        if (before)
            freeOnWorker(std::move(before));
    }
    w.T->setEditable(false);

    file_loaded = true;
    open_filename = path;
    open_filetitle = fileNamePart(path);
    editing = false;
    file_changed = false;
    showViewTitle();
    if (!inSlices) {
        endOpen();
        return;
    }
    placing_ = ++placings_;
    placedPercent_ = -1;
    tagsOffered_ = false;
    placeSlices(placing_);
}

void Document::placeSlices(std::uint64_t placing) {
    // Each piece takes the GUI thread a millisecond or two.
    constexpr std::size_t kPiece = std::size_t(128) << 10;
    constexpr qint64 kSliceMs = 6;
    if (placing != placing_)
        return;
    if (!w.T->placing()) {
        // Something else has filled or emptied the panel meanwhile.
        placing_ = 0;
        return;
    }
    // The tags being worked out meanwhile go to the tag store as soon as
    // they are ready, so that the text's last slice takes them as it goes
    // in instead of laying out millions of untagged lines first.
    if (!tagsOffered_)
        tagsOffered_ = views.colouring.ahead.offerAhead();
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    while (!done && clock.elapsed() < kSliceMs)
        done = w.T->placeMore(kPiece);
    if (done) {
        endOpen();
        return;
    }
    const int percent = int(w.T->placedShare() * 100);
    if (percent != placedPercent_) {
        placedPercent_ = percent;
        w.SB->set("Reading file \"" + open_filetitle + "\"... " + QString::number(percent) + "%");
    }
    QTimer::singleShot(0, w.T, [this, placing] { placeSlices(placing); });
}

void Document::finishPlacing() {
    if (placing_ == 0)
        return;
    placing_ = 0;
    if (!w.T->placing())
        return;
    while (!w.T->placeMore(std::size_t(1) << 20)) {
    }
    endOpen();
}

void Document::endOpen() {
    placing_ = 0;
    // The panel holds the whole text rendered from the value now. A tree
    // that shows the value's rows already keeps them (and whatever the user
    // has opened in them); the refresh below makes them otherwise.
    views.tree.readTextPlacedAt(w.T->revision());
    w.setEditEntryEnabled(true);

    log("re-colorizing...");
    views.refresh.refreshNow();
    // Tags worked out ahead that the refresh didn't take are let go.
    views.colouring.ahead.finishColouringAhead(nullptr);

    w.SB->set("Loaded Pickle file \"" + open_filetitle + "\"");
}

}  // namespace lumeridge
