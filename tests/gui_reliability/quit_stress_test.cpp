// Threads under load: keys typed into the panel through the real key path
// (so refresh threads and tree threads keep starting), opens and News in
// between, and a quit at a random point, each session inside the real main
// loop. Every session must end with the loop stopped, every worker joined
// and the refresh state back at rest. Seeded, so a failure can be replayed.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include "../gui_support/gui_test_support.h"
#include "app/program.h"
#include "document/pickle_io.h"
#include "views/tree.h"
#include "widgets/text_panel.h"
#include "widgets/tree_panel.h"

namespace lumeridge::testing {
namespace {

struct Tally {
    int sessions = 0, keys = 0, opens = 0, news = 0, saves = 0, clicks = 0, quitsAsked = 0,
        quitsCancelled = 0, boxes = 0;
    // How often the typing met workers under way, and how many sessions
    // ended their loop with workers still under way (the quit race).
    int keysDuringRefresh = 0, keysDuringRebuild = 0, quitsWithWorkers = 0;
};

// Answers every box and file dialog from the session's random source.
class RandomDialogs : public Dialogs {
public:
    RandomDialogs(std::mt19937& rng, QStringList openable, QString savePath, Tally& tally,
                  const bool& mustQuit)
        : rng_(rng), openable_(std::move(openable)), savePath_(std::move(savePath)),
          tally_(tally), mustQuit_(mustQuit) {}

    void information(const QString&, const QString&) override { ++tally_.boxes; }
    void warning(const QString&, const QString&) override { ++tally_.boxes; }
    void error(const QString&, const QString&) override { ++tally_.boxes; }
    bool okCancel(const QString& title, const QString&) override {
        const bool ok = mustQuit_ || rng_() % 3 != 0;
        if (title == "Quit" && !ok)
            ++tally_.quitsCancelled;
        return ok;
    }
    bool yesNo(const QString&, const QString&) override { return rng_() % 4 != 0; }
    QString openFile(const QString&, const QString&, const QString&) override {
        const std::size_t pick = rng_() % std::size_t(openable_.size() + 1);
        return pick == std::size_t(openable_.size()) ? QString() : openable_[qsizetype(pick)];
    }
    QString saveFile(const QString&, const QString&) override { return rng_() % 2 ? savePath_ : QString(); }

private:
    std::mt19937& rng_;
    QStringList openable_;
    QString savePath_;
    Tally& tally_;
    const bool& mustQuit_;
};

// Ends the process with a message if a session neither finishes nor fails:
// a deadlock would otherwise hang the whole test run without a word.
class HangGuard {
public:
    explicit HangGuard(std::chrono::seconds bound, unsigned seed)
        : thread_([this, bound, seed] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, bound, [this] { return finished_; })) {
                  std::fprintf(stderr,
                               "hang in session with seed %u: rf_running=%d rf_threads=%d "
                               "tv_threads=%d stop requested=%d\n",
                               seed, int(app().views->refresh.rf_running), int(app().views->refresh.rf_threads), int(app().views->refresh.tv_threads),
                               int(mainLoopStopRequested()));
                  std::fflush(stderr);
                  std::_Exit(EXIT_FAILURE);
              }
          }) {}
    ~HangGuard() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// Pieces the typing is made of: literal fragments, so the tree threads
// parse real values part of the time, and editing keys.
struct Piece {
    int key;
    quint32 symbol;
    const char* text;
};
const Piece pieces[] = {
    {Qt::Key_BracketLeft, 0x5b, "["}, {Qt::Key_BracketRight, 0x5d, "]"},
    {Qt::Key_BraceLeft, 0x7b, "{"},   {Qt::Key_BraceRight, 0x7d, "}"},
    {Qt::Key_Apostrophe, 0x27, "'"},  {Qt::Key_Colon, 0x3a, ":"},
    {Qt::Key_Comma, 0x2c, ","},       {Qt::Key_Space, 0x20, " "},
    {Qt::Key_1, 0x31, "1"},           {Qt::Key_2, 0x32, "2"},
    {Qt::Key_A, 0x61, "a"},           {Qt::Key_K, 0x6b, "k"},
    {Qt::Key_NumberSign, 0x23, "#"},  {Qt::Key_Return, 0xff0d, "\r"},
    {Qt::Key_Backspace, 0xff08, ""},  {Qt::Key_Delete, 0xffff, ""},
    {Qt::Key_Left, 0xff51, ""},       {Qt::Key_Right, 0xff53, ""},
    {Qt::Key_Up, 0xff52, ""},         {Qt::Key_End, 0xff57, ""},
    {Qt::Key_Tab, 0xff09, "\t"},
};

class QuitStressTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    QStringList openable_;

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const char* values[] = {
            "{'k': [1, 2, {'x': None}], 'n': 3}",
            "[{'a': 1}, {'b': [2, 3]}, 4, 'text']",
            "(1, 2.5, 3j, b'bytes', {1, 2})",
        };
        for (const char* v : values) {
            const QString path = dir_.filePath(QStringLiteral("%1.pkl").arg(openable_.size()));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(pickleProtocol3(parsePanelText(v)));
            openable_ << path;
        }
        QString big = "[";
        for (int i = 0; i < 2000; ++i)
            big += QStringLiteral("{'k%1': [%1, 'v'], 'n': None},\n ").arg(i);
        QFile f(dir_.filePath("big.pkl"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pickleProtocol3(parsePanelText(big + "]")));
        openable_ << f.fileName();
        QFile broken(dir_.filePath("broken.pkl"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("\x80\x03]q\x00(K\x01");
        openable_ << broken.fileName() << dir_.filePath("missing.pkl");
    }

    static void press(int key, Qt::KeyboardModifiers mods, quint32 symbol, const QString& text) {
        // Keys go to whatever has the focus as the window system would
        // send them; the panel has it unless a test moved it.
        QKeyEvent event(QEvent::KeyPress, key, mods, 0, symbol, 0, text);
        QApplication::sendEvent(app().root->T, &event);
    }
    static void chord(char letter) {
        press(Qt::Key_A + (letter - 'a'), Qt::ControlModifier, quint32(letter), QString());
    }

    // One run of the program: window, main loop, random work, quit, join.
    void runSession(unsigned seed, int keyBudget, Tally& tally) {
        std::mt19937 rng(seed);
        bool mustQuit = false;
        installDialogs(std::make_unique<RandomDialogs>(rng, openable_, dir_.filePath("saved.pkl"),
                                                       tally, mustQuit));
        resetDispatcherForTests();
        // A fresh program for every session.
        auto program = std::make_unique<Program>();
        detail::currentProgram() = program.get();
        app().settings.conf_path = dir_.filePath("config.ini");
        app().buildMainWindow();
        app().root->show();
        app().root->T->setFocus();

        HangGuard guard(std::chrono::seconds(120), seed);
        int typed = 0;
        std::function<void()> step = [&] {
            const int burst = 1 + int(rng() % 40);
            for (int i = 0; i < burst && !mainLoopStopRequested(); ++i) {
                const unsigned roll = rng() % 1000;
                if (typed >= keyBudget) {
                    mustQuit = true;
                    ++tally.quitsAsked;
                    rng() % 2 ? chord('q') : void(app().root->close());
                } else if (roll < 8) {
                    ++tally.quitsAsked;
                    rng() % 2 ? chord('q') : void(app().root->close());
                } else if (roll < 20) {
                    ++tally.opens;
                    chord('o');
                } else if (roll < 32) {
                    ++tally.news;
                    chord(rng() % 2 ? 'n' : 'e');
                } else if (roll < 36) {
                    ++tally.saves;
                    chord('s');
                } else if (roll < 50) {
                    // A click in the tree while a rebuild may be filling it.
                    const QStringList top = app().views->tree.dataTree().children();
                    if (!top.isEmpty()) {
                        ++tally.clicks;
                        app().root->TR->setCurrentIndex(app().views->tree.dataTree().indexOf(top[rng() % top.size()]));
                        app().views->tree.selectItem();
                    }
                } else {
                    const Piece& p = pieces[rng() % std::size(pieces)];
                    tally.keysDuringRefresh += app().views->refresh.rf_threads > 0;
                    tally.keysDuringRebuild += app().views->refresh.tv_threads > 0;
                    press(p.key, Qt::NoModifier, p.symbol, QString::fromLatin1(p.text));
                    ++typed;
                }
            }
            if (!mainLoopStopRequested())
                QTimer::singleShot(int(rng() % 3), step);
        };
        QTimer::singleShot(0, step);
        runMainLoop();
        tally.quitsWithWorkers += app().views->refresh.rf_threads > 0 || app().views->refresh.tv_threads > 0;
        // As the program does after its loop: no events are handled any more,
        // so workers still waiting for the GUI thread must give up by themselves.
        joinWorkers();
        EXPECT_TRUE(mainLoopStopRequested());
        EXPECT_FALSE(app().views->refresh.rf_running.load());
        EXPECT_EQ(app().views->refresh.rf_threads.load(), 0);
        EXPECT_EQ(app().views->refresh.tv_threads.load(), 0);
        program.reset();
        detail::currentProgram() = nullptr;
        installDialogs(nullptr);
        tally.keys += typed;
        ++tally.sessions;
    }
};

TEST_F(QuitStressTest, TypingOpeningAndQuittingAtRandomPointsEndsCleanly) {
    // LUMERIDGE_STRESS_SESSIONS and LUMERIDGE_STRESS_SEED make longer or
    // other runs; the default is a few seconds of work.
    const int sessions = qEnvironmentVariableIsSet("LUMERIDGE_STRESS_SESSIONS")
                             ? qEnvironmentVariableIntValue("LUMERIDGE_STRESS_SESSIONS")
                             : 80;
    const unsigned seed = qEnvironmentVariableIsSet("LUMERIDGE_STRESS_SEED")
                              ? unsigned(qEnvironmentVariableIntValue("LUMERIDGE_STRESS_SEED"))
                              : 20261215u;
    LogCapture quiet;  // thousands of log lines are no help in a test report
    Tally tally;
    for (int s = 0; s < sessions; ++s) {
        SCOPED_TRACE(::testing::Message() << "session seed " << seed + s);
        runSession(seed + unsigned(s), 40 + int((seed + s) * 7919u % 400), tally);
        // A worker's routine or GUI work that threw: caught, but a fault.
        EXPECT_FALSE(quiet.text().contains("Error in worker thread"));
        EXPECT_FALSE(quiet.text().contains("Error in GUI work of a worker"));
        EXPECT_FALSE(quiet.text().contains("Error while starting a thread"));
        quiet.clear();
        if (HasFailure())
            break;
    }
    std::printf("sessions %d, keys %d (%d during a refresh, %d during a rebuild), opens %d, "
                "News/Edits %d, saves %d, tree clicks %d, quits asked %d (cancelled %d, "
                "%d with workers under way), boxes %d\n",
                tally.sessions, tally.keys, tally.keysDuringRefresh, tally.keysDuringRebuild,
                tally.opens, tally.news, tally.saves, tally.clicks, tally.quitsAsked,
                tally.quitsCancelled, tally.quitsWithWorkers, tally.boxes);
    EXPECT_EQ(tally.sessions, sessions);
    EXPECT_GE(tally.keys, sessions * 20) << "too little typing to stress anything";
}

}  // namespace
}  // namespace lumeridge::testing
