#pragma once
// The open document: its mode, its file and whether it has unsaved changes,
// the window title and Edit entry that show this state, and the handlers
// that change it (open, save, new, edit and the panel's keys). Each handler
// takes an optional event and ignores it, so one function serves a menu
// entry, a key binding and a drop.

#include <QString>

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/value/value.h"

class QEvent;
class QKeyEvent;

namespace lumeridge {

class MainWindow;
class PanelViews;

inline const QString untitled_name = QStringLiteral("*untitled*");

// Everything after the last slash or backslash.
QString fileNamePart(const QString& path);

// The window title's three forms for a document named `filetitle`.
QString viewTitleOf(const QString& filetitle);
QString editTitleOf(const QString& filetitle);
QString changedTitleOf(const QString& filetitle);

class Document {
public:
    // Binds the panel's keys and the window's drops to the handlers.
    Document(MainWindow& window, PanelViews& views);
    // An open under way ends without its result.
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    void menOpen(QEvent* event = nullptr);
    void load_file(const QString& path);
    bool askForOverwrite();
    void save_to_file(QEvent* event = nullptr);
    void menNew(QEvent* event = nullptr);
    void menEdit(QEvent* event = nullptr);
    void event_key(QKeyEvent* event);
    void event_tab(QKeyEvent* event = nullptr);

    QString viewTitle() const;
    QString editTitle() const;
    QString changedTitle() const;

    // Set the window title to one of the three forms.
    void showViewTitle();
    void showEditTitle();
    void showChangedTitle();

    // Back to the untitled document in edit mode (values only).
    void resetDocumentState();

    // Whether a file is being read on a worker for an open that has not
    // ended yet. Meanwhile the document is the one before, shown read-only:
    // another open or New replaces the open under way, a save saves the
    // document before, and nothing edits it.
    bool opening() const { return pending_ != nullptr || placing_ != 0; }
    // Files of at least this many bytes are read and rendered on a worker;
    // smaller ones take less than a frame and open at once.
    qint64 open_on_worker_from = qint64(256) * 1024;
    // Texts of at least this many bytes go into the panel a slice at a time,
    // between which the window serves its events.
    std::size_t place_in_slices_from = std::size_t(1) << 20;
    // What reading and rendering a file gave (open.cpp).
    struct OpenedFile;

    bool editing = true;
    QString open_filename;
    QString open_filetitle = untitled_name;
    bool file_loaded = false;
    bool file_changed = false;
    // The value the open file was read as; the tree shows parts of it while
    // the panel holds the text rendered from it.
    std::shared_ptr<const core::Document> read_value;

private:
    struct PendingOpen;
    // Shows the opened file (its title, text and tree), or its reading error.
    void finishOpen(const QString& path, OpenedFile file);
    // The worker's result has arrived on the GUI thread.
    void takeOpenedFile(const std::shared_ptr<PendingOpen>& open);
    // Ends the open under way, if any, without its result; the panel and
    // the Edit entry are as before it unless `restore` is false.
    void dropPendingOpen(bool restore);
    // Places the next slices of an opened file's text, until a few
    // milliseconds have passed; the open's last steps follow the last one.
    void placeSlices(std::uint64_t placing);
    // Places the rest of the text at once.
    void finishPlacing();
    // Ends an open once its whole text is in the panel: the tree told so,
    // the Edit entry back, the colouring, the status.
    void endOpen();

    MainWindow& w;
    PanelViews& views;
    std::shared_ptr<PendingOpen> pending_;
    // Which placing of an opened file's text is under way: 0 for none.
    std::uint64_t placing_ = 0;
    std::uint64_t placings_ = 0;
    int placedPercent_ = -1;
    bool tagsOffered_ = false;
};

}  // namespace lumeridge
