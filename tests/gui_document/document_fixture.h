#pragma once
// A window plus a folder of pickle files, and a snapshot of everything the
// document state covers (values, panel, Edit entry, title).

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <limits>
#include <ostream>

#include "../gui_support/gui_test_support.h"
#include "document/document.h"
#include "document/pickle_io.h"
#include "runtime/product.h"
#include "views/panel_views.h"
#include "widgets/status_bar.h"
#include "widgets/text_panel.h"

namespace lumeridge::testing {

struct Snapshot {
    bool editing;
    QString open_filename;
    QString open_filetitle;
    bool file_loaded;
    bool file_changed;
    QString panel;
    bool panelEditable;
    bool editEntryEnabled;
    QString title;

    static Snapshot take() {
        return {app().doc->editing, app().doc->open_filename, app().doc->open_filetitle, app().doc->file_loaded, app().doc->file_changed,
                app().root->T->content(), app().root->T->isEditable(), MainWindow::findMenuEntry(app().root->filemenu, edit_entry_label)->isEnabled(),
                app().root->windowTitle()};
    }
    bool operator==(const Snapshot&) const = default;
};

// Used by the test library to print both states when a comparison fails. The panel is cut to 40
// characters, so a later difference does not show.
inline std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
    return os << "{editing=" << s.editing << " filename=" << s.open_filename.toStdString()
              << " title=" << s.open_filetitle.toStdString() << " loaded=" << s.file_loaded
              << " changed=" << s.file_changed << " panel=" << s.panel.left(40).toStdString()
              << " editable=" << s.panelEditable << " entry=" << s.editEntryEnabled
              << " window=" << s.title.toStdString() << "}";
}

// A file that cannot be opened gives the same empty result as an empty file.
inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT leaves only this helper; the calling test goes on.
inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

inline QByteArray pickleOf(const QString& literal) { return pickleProtocol3(parsePanelText(literal)); }

class DocumentTest : public WindowTest {
protected:
    QTemporaryDir dir;

    void SetUp() override {
        WindowTest::SetUp();
        // Every file opens at once, as a small one does, unless a test asks
        // for the worker (which serves events and so lets held tree threads
        // log in between).
        app().doc->open_on_worker_from = std::numeric_limits<qint64>::max();
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    QString makePickle(const QString& name, const QString& literal) {
        writeBytes(path(name), pickleOf(literal));
        return path(name);
    }

    // Opens a file through the open dialog, as the user does. A file read
    // on a worker: then the main loop counts as running from here on, and
    // events are served until the open has ended.
    void open(const QString& file) {
        dialogs_->paths.push_back(file);
        app().doc->menOpen();
        if (!app().doc->opening())
            return;
        markMainLoopStarted();
        // Tree threads that were held until now log as they end: they are
        // waited for too, so that what follows is logged after them.
        const auto settled = [] { return !app().doc->opening() && app().views->refresh.tv_threads == 0; };
        QDeadlineTimer deadline(60000);
        while (!settled() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(settled()) << "the open never ended";
    }
};

}  // namespace lumeridge::testing
