// Measures the views on the real widgets, offscreen: for each pickle file,
// the first open until its tree is filled, with the resident memory then,
// the steps of an open one by one, the time an open takes until its status
// text is set and until the tree is filled, and the longest stretch the GUI
// thread went without serving its events while the tree filled and while
// 200 keys were typed in edit mode (in the middle of the text, and into a
// number so that every key rebuilds the whole tree), with the slowest single
// event of each stretch; then when the tree of the last open was filled
// (the time its last top-level rows went in, before its status or after), and
// a walk through it (its first node that opens opened and scrolled through
// to its 20,000th row) with the longest block of each step.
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
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "runtime/dialogs.h"
#include "runtime/dispatcher.h"
#include "app/program.h"
#include "runtime/log.h"
#include "widgets/main_window.h"
#include "document/document.h"
#include "document/document.h"
#include "document/pickle_io.h"
#include "views/find_in_panel.h"
#include "widgets/find_bar.h"
#include "platform/heap/freed_blocks.h"
#include "platform/heap/huge_page_heap.h"
#include "views/colouring.h"
#include "views/refresh.h"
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
    QString saveFile(const QString&, const QString&) override { return {}; }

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

// The longest single event delivery, by the receiver's class (and its
// parent's) and the event type: which widget or handover kept the GUI
// thread busy.
class SlowestEvent {
public:
    void reset() {
        longestMs_ = 0;
        what_.clear();
    }
    // Named before the delivery: the receiver may be gone after it.
    struct Receiver {
        const char* className;
        const char* parentClassName;
        bool ours;  // one of the measurement's own timers, which wrap the keys they send
    };
    static Receiver name(const QObject* receiver) {
        const QObject* parent = receiver->parent();
        return {receiver->metaObject()->className(), parent ? parent->metaObject()->className() : nullptr,
                qobject_cast<const QTimer*>(receiver) != nullptr};
    }
    // `ms` of wall time, of which the GUI thread ran `cpuMs`; on a busy
    // machine the difference is time the thread waited for a core.
    void seen(double ms, double cpuMs, const Receiver& receiver, QEvent::Type type) {
        if (ms <= longestMs_ || receiver.ours)
            return;
        longestMs_ = ms;
        what_ = QStringLiteral("%1 ms (cpu %5 ms) %2%3 type %4")
                    .arg(ms, 0, 'f', 1)
                    .arg(QString::fromLatin1(receiver.className))
                    .arg(receiver.parentClassName
                             ? QStringLiteral(" in ") + QString::fromLatin1(receiver.parentClassName)
                             : QString())
                    .arg(int(type))
                    .arg(cpuMs, 0, 'f', 1);
    }
    QString describe() const { return what_.isEmpty() ? QStringLiteral("none") : what_; }

private:
    double longestMs_ = 0;
    QString what_;
};

// The one program this measure drives.
Program& app() {
    static Program program;
    return program;
}

SlowestEvent& slowestEvent() {
    static SlowestEvent s;
    return s;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        QElapsedTimer clock;
        clock.start();
        const QEvent::Type type = event->type();
        const SlowestEvent::Receiver named = SlowestEvent::name(receiver);
        const double cpuBefore = threadCpuMs();
        const bool result = QApplication::notify(receiver, event);
        slowestEvent().seen(double(clock.nsecsElapsed()) / 1e6, threadCpuMs() - cpuBefore, named, type);
        return result;
    }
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

double msSince(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e6; }

// The process's resident memory in MB, now and at its highest so far, from
// /proc/self/status.
struct Resident {
    double nowMb = 0;
    double peakMb = 0;
};

Resident resident() {
    Resident r;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            long kb = 0;
            if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1)
                r.nowMb = double(kb) / 1024;
            else if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
                r.peakMb = double(kb) / 1024;
        }
        std::fclose(f);
    }
    return r;
}

// The steps of an open one by one, on the panel as the last file left it:
// reading and rendering, placing the text in the panel, and the colouring
// that the open runs on the GUI thread.
// An open logs the whole text to standard output, as the program does: here
// to /dev/null. (The program's log sink for tests would convert it first.)
class LogToDevNull {
public:
    LogToDevNull() {
        std::fflush(stdout);
        savedOut_ = dup(STDOUT_FILENO);
        const int nullOut = open("/dev/null", O_WRONLY);
        dup2(nullOut, STDOUT_FILENO);
        close(nullOut);
        setLogSink({});
    }
    ~LogToDevNull() {
        std::fflush(stdout);
        setLogSink([](const QString&) {});
        dup2(savedOut_, STDOUT_FILENO);
        close(savedOut_);
    }

private:
    int savedOut_;
};

void breakDownOpen(const QString& path) {
    QElapsedTimer clock;
    clock.start();
    const core::Document value = readPickleFile(path);
    const double readMs = msSince(clock);
    const double readMb = resident().nowMb;
    clock.restart();
    auto utf8 = std::make_shared<const std::string>(renderPanelUtf8(value));
    const double renderMs = msSince(clock);
    const double renderMb = resident().nowMb;
    double logMs = 0;
    {
        LogToDevNull quiet;
        clock.restart();
        logUtf8Line(*utf8);
        logMs = msSince(clock);
    }
    clock.restart();
    app().root->T->loadUtf8(utf8);
    const double placeMs = msSince(clock);
    const double placeMb = resident().nowMb;
    clock.restart();
    app().views->colouring.recolorize();
    const double colourMs = msSince(clock);
    const double colourMb = resident().nowMb;
    clock.restart();
    QApplication::processEvents();
    const double paintMs = msSince(clock);
    std::printf("%-24s read %6.0f ms | render %6.0f ms | log %5.0f ms | panel load %6.0f ms | "
                "colouring %6.0f ms | first paint %5.0f ms\n",
                qPrintable(QFileInfo(path).fileName()), readMs, renderMs, logMs, placeMs, colourMs, paintMs);
    // Over the panel's earlier text, which each step replaces only at its end.
    std::printf("    resident after each step: read %6.0f MB | render %6.0f MB | panel load %6.0f MB | "
                "colouring %6.0f MB\n",
                readMb, renderMb, placeMb, colourMb);
    std::fflush(stdout);
}

// Types VIEWS_KEYS keys (200 unless set), one every 15 ms, at the cursor and
// waits until the refreshes they start have ended. Returns the longest
// block and the longest single key.
struct Typing {
    double longestBlockMs = 0;
    double longestKeyMs = 0;
    double longestKeyCpuMs = 0;  // the most GUI-thread CPU time one key took
    double settledMs = 0;
    QString slowestEvent;
    qsizetype rows = 0;  // top-level rows of the tree afterwards
    Resident after;      // once settled; its peak is that of the typing
};

int keysToType() {
    const int keys = qEnvironmentVariableIntValue("VIEWS_KEYS");
    return keys > 0 ? keys : 200;
}

// Starts the peak of resident memory afresh (Linux: "5" to clear_refs), so
// that the next peak is that of the step measured.
void resetPeak() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

Typing typeKeys(const QTextCursor& at, Qt::Key key, const QString& text) {
    const int count = keysToType();
    app().root->T->setTextCursor(at);
    QApplication::processEvents();
    resetPeak();
    Typing result;
    Heartbeat heartbeat;
    int keys = 0;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, 0, 0, 0, text);
        QElapsedTimer keyClock;
        keyClock.start();
        const double cpuBefore = threadCpuMs();
        QApplication::sendEvent(app().root->T, &press);
        result.longestKeyMs = std::max(result.longestKeyMs, msSince(keyClock));
        result.longestKeyCpuMs = std::max(result.longestKeyCpuMs, threadCpuMs() - cpuBefore);
        if (++keys == count)
            typist.stop();
    });
    QElapsedTimer clock;
    clock.start();
    slowestEvent().reset();
    heartbeat.start();
    typist.start(15);
    // A key's refresh thread counts itself only once it runs; until it has
    // coloured, the text is marked as not done.
    runUntil([&] {
        const RefreshScheduler& refresh = app().views->refresh;
        return keys == count && refresh.rf_allDone && refresh.rf_threads == 0 && refresh.tv_threads == 0;
    });
    result.longestBlockMs = heartbeat.stop();
    result.settledMs = msSince(clock);
    result.slowestEvent = slowestEvent().describe();
    result.rows = app().views->tree.dataTree().childCount();
    result.after = resident();
    return result;
}

void printTyping(const char* what, const Typing& t) {
    std::printf("    %d keys %-28s longest block %6.1f ms (longest key %5.1f ms, cpu %5.1f ms; slowest event %s), "
                "settled after %6.0f ms with %lld rows, resident %5.0f MB (peak while typing %5.0f MB)\n",
                keysToType(), what, t.longestBlockMs, t.longestKeyMs, t.longestKeyCpuMs, qPrintable(t.slowestEvent), t.settledMs,
                static_cast<long long>(t.rows), t.after.nowMb, t.after.peakMb);
}

// Up to 12 characters of the text's last line that holds any.
QString lastLineStart() {
    const qsizetype size = app().root->T->contentSize();
    const QString tail = app().root->T->contentBetween(int(std::max<qsizetype>(0, size - 4096)), int(size)).trimmed();
    return tail.mid(tail.lastIndexOf(QLatin1Char('\n')) + 1).trimmed().left(12);
}

// One step of the walk: its wall time and the longest block until the
// events it posted are served.
void timedStep(const char* what, const std::function<void()>& step) {
    Heartbeat heartbeat;
    QElapsedTimer clock;
    slowestEvent().reset();
    clock.start();
    heartbeat.start();
    const double cpuBefore = threadCpuMs();
    step();
    QApplication::processEvents();
    const double ms = msSince(clock);
    const double cpu = threadCpuMs() - cpuBefore;
    std::printf("    tree: %-28s %7.1f ms (GUI thread cpu %6.1f ms), longest block %6.1f ms (slowest event %s)\n", what, ms, cpu,
                heartbeat.stop(), qPrintable(slowestEvent().describe()));
}

// Keys pressed on the tree, one per 15 ms as a held key repeats.
void timedKeys(const char* what, Qt::Key key, Qt::KeyboardModifiers modifiers, int count) {
    TreePanel& view = *app().root->TR;
    timedStep(what, [&] {
        for (int i = 0; i < count; ++i) {
            QKeyEvent press(QEvent::KeyPress, key, modifiers);
            QApplication::sendEvent(&view, &press);
            if (count > 1) {
                QElapsedTimer gap;
                gap.start();
                runUntil([&] { return gap.elapsed() >= 15; });
            }
        }
    });
}

// The tree as a user walks it, as the open made it: the first top-level
// node that opens is opened by a press on its mark and a release (a
// DataFrame's first column: all its rows), then scrolled through to its
// 20,000th row, the view being given each next chunk as its last row comes
// into sight.
void walkTree() {
    DataTree& tree = app().views->tree.dataTree();
    TreePanel& view = *app().root->TR;
    QString id;
    for (int r = 0; r < std::min(tree.rowCount(), 100) && id.isEmpty(); ++r)
        if (tree.hasChildren(tree.index(r, 0)))
            id = tree.idOf(tree.index(r, 0));
    if (id.isEmpty())
        return;
    Heartbeat heartbeat;
    QElapsedTimer clock;
    slowestEvent().reset();
    clock.start();
    heartbeat.start();
    view.setCurrentIndex(tree.indexOf(id));
    view.expand(tree.indexOf(id));
    app().views->tree.selectItem();
    QApplication::processEvents();
    const double openMs = msSince(clock);
    const double openBlockMs = heartbeat.stop();
    const QString openSlowest = slowestEvent().describe();
    const qsizetype rows = tree.childCount(id);

    const int target = int(std::min<qsizetype>(rows, 20000));
    slowestEvent().reset();
    clock.restart();
    heartbeat.start();
    QElapsedTimer stuck;
    for (int shown = tree.rowCount(tree.indexOf(id)); shown < target;) {
        const QModelIndex at = tree.indexOf(id);
        view.scrollTo(tree.index(shown - 1, 0, at), QAbstractItemView::PositionAtBottom);
        stuck.start();
        runUntil([&] { return tree.rowCount(tree.indexOf(id)) > shown || stuck.elapsed() > 5000; });
        const int now = tree.rowCount(tree.indexOf(id));
        if (now == shown)
            break;
        shown = now;
    }
    const double scrollMs = msSince(clock);
    const double scrollBlockMs = heartbeat.stop();
    std::printf("    tree: '%s' opened (%lld rows) in %6.1f ms, longest block %5.1f ms (slowest event %s); scrolled to row "
                "%d in %6.0f ms, longest block %5.1f ms (slowest event %s)\n",
                qPrintable(tree.label(id)), static_cast<long long>(rows), openMs, openBlockMs, qPrintable(openSlowest),
                tree.rowCount(tree.indexOf(id)), scrollMs, scrollBlockMs, qPrintable(slowestEvent().describe()));
    // The opened level's own end: its last row made current and scrolled
    // to, as a drag of the scroll bar to where the level ends shows it;
    // then Page Down held there, and a type-ahead search with no match.
    {
        // The scroll bar dragged down to where the level ends, twice: the
        // first time to the end of its rows shown so far.
        timedStep("its end by two drags", [&] {
            for (int i = 0; i < 2; ++i) {
                const QModelIndex at = tree.indexOf(id);
                view.scrollTo(tree.index(tree.rowCount(at) - 1, 0, at), QAbstractItemView::PositionAtBottom);
                QApplication::processEvents();
                QApplication::processEvents();
            }
        });
        std::printf("      (%d of its %lld rows shown)\n", tree.rowCount(tree.indexOf(id)), static_cast<long long>(tree.childCount(id)));
        int levelRows = 0;
        timedStep("its last row scrolled to", [&] {
            const QModelIndex at = tree.indexOf(id);
            while (tree.canFetchMore(at))
                tree.fetchMore(at);
            levelRows = tree.rowCount(at);
            const QModelIndex last = tree.index(levelRows - 1, 0, tree.indexOf(id));
            view.setCurrentIndex(last);
            view.scrollTo(last);
        });
        std::printf("      (current row %d of %d, label '%s')\n", view.currentIndex().row(), levelRows,
                    qPrintable(tree.data(view.currentIndex()).toString()));
        view.setCurrentIndex(tree.index(0, 0, tree.indexOf(id)));
        timedKeys("Page Down x50 in it", Qt::Key_PageDown, Qt::NoModifier, 50);
        timedStep("type-ahead 'zz' in it", [&] { view.keyboardSearch(QStringLiteral("zz")); });
    }
    view.collapse(tree.indexOf(id));

    // The top level's far end: the scroll bar dragged to its end, End,
    // Home, Control+End, Page Down held, type-ahead, select-all and copy,
    // and the last record opened.
    view.setFocus();
    view.setCurrentIndex(tree.index(0, 0));
    // The scroll bar dragged to its end, in ten moves; again, as far as the
    // first drag left it.
    for (const char* what : {"scroll bar dragged to its end", "and again"}) {
        timedStep(what, [&] {
            QScrollBar* bar = view.verticalScrollBar();
            const int from = bar->value();
            const int to = bar->maximum();
            for (int i = 1; i <= 10; ++i) {
                bar->setValue(from + int(std::int64_t(to - from) * i / 10));
                QApplication::processEvents();
            }
        });
        std::printf("      (top row %d of %d shown)\n", view.indexAt(QPoint(1, 1)).row(), tree.rowCount());
    }
    view.setCurrentIndex(tree.index(0, 0));
    view.scrollToTop();
    QApplication::processEvents();
    timedKeys("End", Qt::Key_End, Qt::NoModifier, 1);
    std::printf("      (End reached row %d of the top level's %lld)\n", view.currentIndex().row(),
                static_cast<long long>(tree.childCount()));
    timedKeys("Home", Qt::Key_Home, Qt::NoModifier, 1);
    timedKeys("Control+End", Qt::Key_End, Qt::ControlModifier, 1);
    timedKeys("Home again", Qt::Key_Home, Qt::NoModifier, 1);
    timedKeys("Page Down x50", Qt::Key_PageDown, Qt::NoModifier, 50);
    timedStep("type-ahead 'zz'", [&] { view.keyboardSearch(QStringLiteral("zz")); });
    timedKeys("Control+A", Qt::Key_A, Qt::ControlModifier, 1);
    timedKeys("Control+C", Qt::Key_C, Qt::ControlModifier, 1);
    timedStep("the last row opened", [&] {
        const int last = tree.rowCount() - 1;
        const QModelIndex row = tree.index(last, 0);
        view.setCurrentIndex(row);
        view.expand(row);
        app().views->tree.selectItem();
    });
    const QModelIndex lastRow = tree.index(tree.rowCount() - 1, 0);
    std::printf("      (the last row '%s' holds %d rows)\n", qPrintable(tree.data(lastRow).toString()), tree.rowCount(lastRow));
    const Resident after = resident();
    std::printf("    tree: resident after the walk %5.0f MB (peak %5.0f MB)\n", after.nowMb, after.peakMb);
    view.setCurrentIndex(tree.index(0, 0));
}

// The window resized to a few widths and back, as a user drags its edge:
// each width lays the panel out again. Reports the longest block of each
// and where the view stands (its first line shown) before and after.
int firstShownBlock(TextPanel& panel) { return panel.cursorForPosition(QPoint(0, 0)).blockNumber(); }

void resizeWindow() {
    TextPanel& panel = *app().root->T;
    const QSize original = app().root->size();
    for (const int width : {original.width() + 200, original.width() - 300, original.width()}) {
        const int firstBefore = firstShownBlock(panel);
        const int linesBefore = panel.document()->lineCount();
        Heartbeat heartbeat;
        QElapsedTimer clock;
        slowestEvent().reset();
        const double cpuBefore = threadCpuMs();
        clock.start();
        heartbeat.start();
        app().root->resize(width, original.height());
        // Until the view has settled: the resize, the layout and the paint.
        QElapsedTimer settle;
        settle.start();
        runUntil([&] { return settle.elapsed() > 300; });
        const double block = heartbeat.stop();
        std::printf("    resize to %4d px: longest block %6.1f ms (GUI thread cpu %6.1f ms over %4.0f ms; slowest event %s), "
                    "first line shown: block %d before, %d after; lines the view scrolls through %d before, %d after\n",
                    width, block, threadCpuMs() - cpuBefore, msSince(clock), qPrintable(slowestEvent().describe()), firstBefore,
                    firstShownBlock(panel), linesBefore, panel.document()->lineCount());
    }
}

// When the tree of the file being opened got its top-level rows: the last
// time rows went in under the root once the open had taken its new value.
// An open may fill the tree before its status is set, or after.
class TreeWatch {
public:
    TreeWatch() {
        QObject::connect(&app().views->tree.dataTree(), &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex& parent, int, int) {
                             if (clock_ && !parent.isValid() && app().doc->read_value.get() != before_)
                                 lastRowsMs_ = msSince(*clock_);
                         });
    }
    // From the start of an open timed by `clock`.
    void start(const QElapsedTimer& clock) {
        clock_ = &clock;
        before_ = app().doc->read_value.get();
        lastRowsMs_ = -1;
    }
    // The time of the last rows, or `otherwise` when none went in.
    double stop(double otherwise) {
        clock_ = nullptr;
        return lastRowsMs_ < 0 ? otherwise : lastRowsMs_;
    }

private:
    const QElapsedTimer* clock_ = nullptr;
    const void* before_ = nullptr;
    double lastRowsMs_ = -1;
};

void measure(const QString& path) {
    Heartbeat heartbeat;
    QElapsedTimer clock;
    TreeWatch treeWatch;
    // An open until its status is set (it may read the file on a worker
    // and place the text a slice at a time, serving events in between):
    // its time, the GUI thread's CPU time, and the longest block meanwhile.
    struct Timed {
        double ms, cpuMs, blockMs;
        QString slowest;
        bool operator<(const Timed& o) const { return ms < o.ms; }
    };
    auto timedOpen = [&clock, &path, &heartbeat, &treeWatch] {
        runUntil([] { return app().views->refresh.tv_threads == 0; });
        slowestEvent().reset();
        heartbeat.start();
        clock.start();
        treeWatch.start(clock);
        const double cpuBefore = threadCpuMs();
        LogToDevNull quiet;
        app().doc->load_file(path);
        if (app().doc->opening())
            runUntil([] { return !app().doc->opening(); });
        const double ms = msSince(clock);
        return Timed{ms, threadCpuMs() - cpuBefore, heartbeat.stop(), slowestEvent().describe()};
    };
    // The file's first open, as a start-up opens it; then the steps one by
    // one; then the open again a few times over (the median is reported),
    // into a panel that holds the file already. The last one goes on to
    // fill the tree.
    const Timed first = timedOpen();
    const double firstMs = first.ms;
    const Resident atStatus = resident();
    slowestEvent().reset();
    heartbeat.start();
    runUntil([] { return app().views->refresh.tv_threads == 0; });
    const double firstTreeMs = treeWatch.stop(msSince(clock));
    const double firstTreeBlockMs = heartbeat.stop();
    const Resident atTree = resident();
    std::printf("%-24s first open: status after %6.0f ms, longest block %6.1f ms (slowest event %s); "
                "tree filled after %6.0f ms, longest block meanwhile %6.1f ms (slowest event %s) | "
                "resident at the status %5.0f MB (peak %5.0f MB), with the tree %5.0f MB (peak %5.0f MB)\n",
                qPrintable(QFileInfo(path).fileName()), first.ms, first.blockMs, qPrintable(first.slowest), firstTreeMs,
                firstTreeBlockMs, qPrintable(slowestEvent().describe()), atStatus.nowMb, atStatus.peakMb, atTree.nowMb,
                atTree.peakMb);
    breakDownOpen(path);
    const int opens = std::max(1, qEnvironmentVariableIntValue("VIEWS_OPENS"));
    std::vector<Timed> timed;
    for (int i = 0; i < opens; ++i)
        timed.push_back(timedOpen());
    const double lastStatusMs = timed.back().ms;  // the open the tree is timed after
    double againBlockMs = 0;
    QString againSlowest;
    for (const Timed& t : timed)
        if (t.blockMs > againBlockMs) {
            againBlockMs = t.blockMs;
            againSlowest = t.slowest;
        }
    std::sort(timed.begin(), timed.end());
    const double statusMs = timed[timed.size() / 2].ms;
    const double statusCpuMs = timed[timed.size() / 2].cpuMs;
    std::printf("%-24s open again: longest block over %d opens %6.1f ms (slowest event %s)\n",
                qPrintable(QFileInfo(path).fileName()), opens, againBlockMs, qPrintable(againSlowest));

    slowestEvent().reset();
    heartbeat.start();
    runUntil([] { return app().views->refresh.tv_threads == 0; });
    const double treeMs = treeWatch.stop(msSince(clock));
    const double treeBlockMs = heartbeat.stop();
    const QString treeSlowest = slowestEvent().describe();
    // Counted without a list of ids: a million id texts made and freed here
    // would leave glibc a million small blocks to merge on the GUI thread
    // during the typing measured next.
    const qsizetype topLevel = app().views->tree.dataTree().childCount();
    std::printf("%-24s open again: tree filled %6.0f ms after the open began (its status after %6.0f ms), "
                "longest block from the status on %6.1f ms\n",
                qPrintable(QFileInfo(path).fileName()), treeMs, lastStatusMs, treeBlockMs);
    walkTree();

    // Find: a text that is nowhere (the search reads all of it) and the
    // last line's first characters (it wraps round to them).
    for (const QString& needle : {QStringLiteral("no such text \u2603"), lastLineStart()}) {
        slowestEvent().reset();
        app().root->T->moveCursor(QTextCursor::Start);
        clock.start();
        heartbeat.start();
        findInPanel(app().root->T, app().root->findBar, needle, true);
        runUntil([] { return app().root->findBar->result() != QLatin1String("Searching..."); });
        const double answerMs = msSince(clock);
        std::printf("    find %-26s answered in %6.1f ms (%s), longest block %5.1f ms (slowest event %s)\n",
                    qPrintable(QStringLiteral("'") + needle.left(20) + QStringLiteral("'")), answerMs,
                    app().root->findBar->result().isEmpty() ? "found" : qPrintable(app().root->findBar->result()), heartbeat.stop(),
                    qPrintable(slowestEvent().describe()));
    }

    // At the start of the text, and then in its middle.
    app().root->T->moveCursor(QTextCursor::Start);
    QApplication::processEvents();
    resizeWindow();
    QTextCursor half(app().root->T->document());
    half.setPosition(app().root->T->document()->characterCount() / 2);
    app().root->T->setTextCursor(half);
    app().root->T->centerCursor();
    QApplication::processEvents();
    resizeWindow();

    // Show the first lines, coloured, as the user would see them.
    QApplication::processEvents();
    app().doc->menEdit();

    std::printf("%-24s %8.1f MB %9lld rows | open->status first %5.0f ms, again %5.0f ms (GUI thread cpu %4.0f ms; median of %d) | ->tree filled %6.0f ms | "
                "longest block while filling %6.1f ms (slowest event %s)\n",
                qPrintable(QFileInfo(path).fileName()), double(QFileInfo(path).size()) / 1e6,
                static_cast<long long>(topLevel), firstMs, statusMs, statusCpuMs, opens, treeMs, treeBlockMs, qPrintable(treeSlowest));

    // Into a number after the middle, so that the text stays a literal and
    // every rebuild makes the whole top level again.
    QTextCursor middle(app().root->T->document());
    middle.setPosition(app().root->T->document()->characterCount() / 2);
    QTextCursor digit = app().root->T->document()->find(QRegularExpression(QStringLiteral("\\d")), middle);
    if (!digit.isNull()) {
        digit.clearSelection();
        printTyping("into a number (valid text):", typeKeys(digit, Qt::Key_1, QStringLiteral("1")));
    }
    // In the middle of the text, where the keys mostly make it no literal:
    // each rebuild of the tree ends with the failure row.
    printTyping("in the middle:", typeKeys(middle, Qt::Key_1, QStringLiteral("1")));
    std::fflush(stdout);

    // Back to a clean view mode for the next file.
    app().doc->file_changed = false;
}

}  // namespace

int main(int argc, char** argv) {
    // The heap the program runs with.
    platform::restartWithHugePageHeap(argv);
    platform::mergeFreedBlocksAtOnce();
    TimedApplication qtApp(argc, argv);
    attachDispatcherToGuiThread();
    installDialogs(std::make_unique<QuietDialogs>());
    setLogSink([](const QString&) {});  // an open logs the whole panel text
    app().buildMainWindow();
    app().root->resize(1000, 700);
    app().root->show();
    app().views->colouring.create_tags();
    markMainLoopStarted();
    for (int i = 1; i < argc; ++i)
        measure(QString::fromLocal8Bit(argv[i]));
    markMainLoopEnded();
    joinWorkers();
    app().destroyMainWindow();
    return 0;
}
