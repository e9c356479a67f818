#pragma once
// Shared by the gui_* test binaries: dialogs with scripted answers, a log
// capture, and a fixture that builds a fresh main window for every test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <mutex>

#include "runtime/dialogs.h"
#include "runtime/dispatcher.h"
#include "app/globals.h"
#include "runtime/log.h"
#include "app/main_window.h"
#include "document/document_state.h"

namespace lumeridge::testing {

struct DialogCall {
    QString kind;  // information, warning, error, okCancel, yesNo, openFile, saveFile
    QString title;
    QString message;
    // The window title when the dialog came up, to check what ran before it.
    QString windowTitle;
    QString folder;  // saveFile: the folder it opens in
};

class ScriptedDialogs : public Dialogs {
public:
    std::vector<DialogCall> calls;
    std::deque<bool> answers;     // for okCancel and yesNo, in order
    std::deque<QString> paths;    // for openFile and saveFile, in order

    void information(const QString& t, const QString& m) override { record("information", t, m); }
    void warning(const QString& t, const QString& m) override { record("warning", t, m); }
    void error(const QString& t, const QString& m) override { record("error", t, m); }
    bool okCancel(const QString& t, const QString& m) override {
        record("okCancel", t, m);
        return nextAnswer();
    }
    bool yesNo(const QString& t, const QString& m) override {
        record("yesNo", t, m);
        return nextAnswer();
    }
    QString openFile(const QString& t, const QString& label, const QString& pattern) override {
        record("openFile", t, label + "|" + pattern);
        return nextPath();
    }
    QString saveFile(const QString& suffix, const QString& folder) override {
        record("saveFile", QString(), suffix);
        calls.back().folder = folder;
        return nextPath();
    }

private:
    void record(const char* kind, const QString& t, const QString& m) {
        calls.push_back({QString::fromLatin1(kind), t, m, G.root ? G.root->windowTitle() : QString(), QString()});
    }
    bool nextAnswer() {
        // A question nobody scripted is a fault of the test, not a "no".
        EXPECT_FALSE(answers.empty()) << "unscripted question";
        if (answers.empty())
            return false;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    QString nextPath() {
        EXPECT_FALSE(paths.empty()) << "unscripted file dialog";
        if (paths.empty())
            return {};
        QString p = paths.front();
        paths.pop_front();
        return p;
    }
};

// Collects the console log as lines (the last one may lack its line break).
// Workers log from their own threads while a test reads the log on the GUI
// thread: an unguarded copy taken while a worker's append reallocates the
// text touches a block that the worker has just freed. Text is copied in and
// out under the lock, never shared, so the collected text's buffer is only
// ever touched under it.
class LogCapture {
public:
    LogCapture() {
        setLogSink([this](const QString& text) {
            std::lock_guard lock(mutex_);
            text_.append(text.constData(), text.size());
        });
    }
    ~LogCapture() { setLogSink({}); }
    QString text() const {
        std::lock_guard lock(mutex_);
        return QString(text_.constData(), text_.size());
    }
    QStringList lines() const {
        QStringList l = text().split(QLatin1Char('\n'));
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        text_.clear();
    }

private:
    mutable std::mutex mutex_;
    QString text_;
};

class WindowTest : public ::testing::Test {
protected:
    ScriptedDialogs* dialogs_ = nullptr;
    std::unique_ptr<LogCapture> log_;

    void SetUp() override {
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs_ = scripted.get();
        installDialogs(std::move(scripted));
        log_ = std::make_unique<LogCapture>();
        resetDispatcherForTests();
        resetDocumentState();
        G.rf_running = false;
        G.rf_allDone = false;
        G.rf_threads = 0;
        G.tv_threads = 0;
        buildMainWindow();
    }

    void TearDown() override {
        // No loop runs in these tests: workers waiting for the GUI thread
        // (refresh and tree threads started by keys and opens) are released.
        markMainLoopEnded();
        joinWorkers();
        EXPECT_TRUE(dialogs_->answers.empty()) << "scripted answers left over";
        EXPECT_TRUE(dialogs_->paths.empty()) << "scripted paths left over";
        destroyMainWindow();
        installDialogs(nullptr);
        log_.reset();
    }

    // A key press as the window system delivers it to `target`; `symbol` is
    // the X11 key symbol (lower case for a plain letter), 0 for none.
    static void press(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                      quint32 symbol = 0, const QString& text = QString()) {
        QKeyEvent event(QEvent::KeyPress, key, mods, 0, symbol, 0, text);
        QApplication::sendEvent(target, &event);
    }

    void loadedFileInEditMode(const QString& name = QStringLiteral("/data/a.pkl")) {
        G.file_loaded = true;
        G.open_filename = name;
        G.open_filetitle = fileNamePart(name);
        G.editing = true;
        showEditTitle();
    }

    int countCalls(const QString& kind) const {
        int n = 0;
        for (const auto& c : dialogs_->calls)
            n += c.kind == kind;
        return n;
    }
};

}  // namespace lumeridge::testing

#define LUMERIDGE_GUI_TEST_MAIN                                 \
    int main(int argc, char** argv) {                           \
        /* test discovery runs the binary without ctest's env */ \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))     \
            qputenv("QT_QPA_PLATFORM", "offscreen");            \
        QApplication app(argc, argv);                           \
        lumeridge::attachDispatcherToGuiThread();               \
        ::testing::InitGoogleTest(&argc, argv);                 \
        return RUN_ALL_TESTS();                                 \
    }
