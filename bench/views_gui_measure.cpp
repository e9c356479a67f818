// Measures the views on the real widgets, offscreen: for each pickle file,
// the time an open takes until its status text is set and until the tree is
// filled, and the longest stretch the GUI thread went without serving its
// events while the tree filled and while 200 keys were typed in edit mode.
//
//   QT_QPA_PLATFORM=offscreen views_gui_measure FILE...
//
// The GUI thread's blocking is seen by a 1 ms heartbeat timer: the longest
// gap between two of its ticks is the longest time events waited.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include "app/dialogs.h"
#include "app/dispatcher.h"
#include "app/globals.h"
#include "app/log.h"
#include "app/main_window.h"
#include "document/commands.h"
#include "document/document_state.h"
#include "views/colouring.h"
#include "views/tree.h"
#include "widgets/status_bar.h"
#include "widgets/text_panel.h"
#include "widgets/tree_panel.h"

using namespace lumeridge;

namespace {

class QuietDialogs : public Dialogs {
public:
    void information(const QString&, const QString&) override {}
    void warning(const QString& t, const QString& m) override { report(t, m); }
    void error(const QString& t, const QString& m) override { report(t, m); }
    bool okCancel(const QString&, const QString&) override { return true; }
    bool yesNo(const QString&, const QString&) override { return true; }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&) override { return {}; }

private:
    static void report(const QString& t, const QString& m) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(t), qPrintable(m));
    }
};

// The longest gap between ticks of a 1 ms timer, in milliseconds.
class Heartbeat {
public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start() {
        longest_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    double stop() {
        timer_.stop();
        return double(longest_) / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// Runs events until `done` holds.
void runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    loop.exec();
}

void measure(const QString& path) {
    Heartbeat heartbeat;
    QElapsedTimer clock;
    clock.start();
    load_file(path);
    const double statusMs = double(clock.nsecsElapsed()) / 1e6;

    heartbeat.start();
    runUntil([] { return G.tv_threads == 0; });
    const double treeMs = double(clock.nsecsElapsed()) / 1e6;
    const double treeBlockMs = heartbeat.stop();
    const qsizetype topLevel = dataTree().children().size();

    // Show the first lines, coloured, as the user would see them.
    QApplication::processEvents();

    menEdit();
    QTextCursor middle(G.T->document());
    middle.setPosition(G.T->document()->characterCount() / 2);
    G.T->setTextCursor(middle);
    int keys = 0;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, 0, 0x31, 0, QStringLiteral("1"));
        QApplication::sendEvent(G.T, &press);
        if (++keys == 200)
            typist.stop();
    });
    clock.restart();
    heartbeat.start();
    typist.start(15);
    runUntil([&] { return keys == 200 && G.rf_threads == 0 && G.tv_threads == 0; });
    const double typeBlockMs = heartbeat.stop();
    const double typeMs = double(clock.nsecsElapsed()) / 1e6;

    std::printf("%-24s %8.1f MB %9lld rows | open->status %8.0f ms | ->tree filled %8.0f ms | "
                "longest block while filling %6.1f ms | 200 keys: longest block %6.1f ms, settled after %6.0f ms\n",
                qPrintable(QFileInfo(path).fileName()), double(QFileInfo(path).size()) / 1e6,
                static_cast<long long>(topLevel), statusMs, treeMs, treeBlockMs, typeBlockMs, typeMs);
    std::fflush(stdout);

    // Back to a clean view mode for the next file.
    G.file_changed = false;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    attachDispatcherToGuiThread();
    installDialogs(std::make_unique<QuietDialogs>());
    setLogSink([](const QString&) {});  // an open logs the whole panel text
    resetDocumentState();
    buildMainWindow();
    G.root->resize(1000, 700);
    G.root->show();
    create_tags();
    markMainLoopStarted();
    for (int i = 1; i < argc; ++i)
        measure(QString::fromLocal8Bit(argv[i]));
    markMainLoopEnded();
    joinWorkers();
    destroyMainWindow();
    return 0;
}
