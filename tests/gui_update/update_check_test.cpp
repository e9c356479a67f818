// The update check end to end against a real HTTPS server on 127.0.0.1,
// with its own certificate authority made for the test run, scripted
// answers and a desktop opener that only records what it would start.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

#include "../gui_support/scripted_dialogs.h"
#include "platform/desktop_shell.h"
#include "runtime/dispatcher.h"
#include "update/https_client.h"
#include "update/update_check.h"
#include "widgets/main_window.h"
#include "widgets/status_bar.h"

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* out) { *out << '"' << s.toStdString() << '"'; }

namespace lumeridge::testing {
namespace {

using namespace std::chrono_literals;

// python3 serving a folder over HTTPS; see https_server.py.
class LocalHttpsServer {
public:
    // Holds both folders below. It is declared before process_, so it is destroyed after it, and
    // the files go only once the destructor has ended the server.
    QTemporaryDir dir;
    // Both are empty until start(). The first is where serve() puts content. The second holds what
    // the server side leaves for the tests: the port, the request log and ca.pem.
    QString served, certificates;
    int port = 0;

    // Starts the script and polls for the port file it writes. Call it before base(), serve() or
    // requests(), which depend on the port and folders set here.
    bool start() {
        if (!dir.isValid())
            return false;
        served = dir.filePath("served");
        certificates = dir.filePath("certificates");
        QDir().mkpath(served);
        QDir().mkpath(certificates);
        process_.setProgram(QStringLiteral("python3"));
        process_.setArguments({QStringLiteral(LUMERIDGE_SOURCE_DIR "/tests/gui_update/https_server.py"),
                               served, certificates});
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start();
        const QString portFile = QDir(certificates).filePath("port");
        // The deadline covers a slow start. A script that exits early ends the loop sooner through
        // the process state.
        const QDeadlineTimer deadline(90s);
        while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
            // The port file is the ready signal, and the first open that succeeds ends the wait.
            // The number must be in it by then: text that is not a number converts to 0, and
            // start() returns false.
            QFile f(portFile);
            if (f.open(QIODevice::ReadOnly)) {
                port = f.readAll().trimmed().toInt();
                return port > 0;
            }
            // No event loop runs here, so this wait is both the pause between polls and what lets
            // QProcess notice that the child has exited. Without it the state tested by the loop
            // would not change.
            process_.waitForFinished(50);
        }
        ADD_FAILURE() << "server state " << process_.state() << ", exit code " << process_.exitCode();
        return false;
    }

    // Waits after the kill so that the child has gone before QProcess is destroyed and the
    // temporary folder removed.
    ~LocalHttpsServer() {
        process_.kill();
        process_.waitForFinished(5000);
    }

    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(port); }

    // Opening for writing truncates, so serving a name again replaces its content. The file is
    // flushed and closed on return, before a later request can read it. A failed assertion leaves
    // only this helper; the calling test runs on.
    void serve(const QString& name, const QByteArray& content) {
        QFile f(QDir(served).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // The paths asked for so far, in order.
    QStringList requests() const {
        // Read anew on each call, so a test can poll it while a check runs. A file that does not
        // exist yet counts as no requests.
        QFile f(QDir(certificates).filePath("requests"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QProcess process_;
};

// A fixed pattern, so the served file, its digest and the comparison after the download agree
// without sharing a buffer. 7 and 253 have no common factor, so the values 0 to 252 all occur
// before the pattern repeats: i = 36 gives 252, i = 37 gives 259 % 253 = 6. Zero bytes and line
// breaks are among them, so a transfer that treated the content as text would change the digest.
QByteArray installerPayload() {
    QByteArray bytes;
    for (int i = 0; i < 10000; ++i)
        bytes.append(char(i * 7 % 253));
    return bytes;
}

// toHex() writes lower case, which the course with the upper-case digest relies on.
QString payloadDigest() {
    return QString::fromLatin1(QCryptographicHash::hash(installerPayload(), QCryptographicHash::Sha256).toHex());
}

// Gives each test its own server, home folder, window and scripted dialogs. Settings reach the
// check through environment variables and process-wide hooks, so whatever SetUp() installs,
// TearDown() has to take back before the next test.
class UpdateCheckTest : public ::testing::Test {
protected:
    LocalHttpsServer server;
    QTemporaryDir home;
    // Not owned: the object belongs to the installed dialogs, and the pointer is good until
    // TearDown() calls installDialogs(nullptr).
    ScriptedDialogs* dialogs_ = nullptr;
    // The text right after the bar is created, compared with the final one in courses that must
    // leave the status alone.
    QString initialStatus;
    // The check needs no more of the program than a status bar to report in.
    std::unique_ptr<MainWindow> window;
    // Passed to the check by runCheck(). When set, a version equal to the running one is offered
    // as well.
    bool update_mode = false;

    std::mutex mutex;  // guards the two below, filled on the worker
    QString logText;
    QStringList opened;

    // The server starts before the addresses are set, because they contain its port. If it fails
    // to start, the fatal assertion skips the test body, but TearDown() still runs.
    void SetUp() override {
        auto scripted = std::make_unique<ScriptedDialogs>();
        // Taken before the move, which leaves `scripted` null.
        dialogs_ = scripted.get();
        installDialogs(std::move(scripted));
        setLogSink([this](const QString& text) {
            std::lock_guard lock(mutex);
            logText += text;
        });
        resetDispatcherForTests();
        window = std::make_unique<MainWindow>();
        window->createStatusBar();
        dialogs_->window = window.get();
        // No real loop runs in these tests. runCheck() turns the events itself, so the dispatcher
        // is told that the loop has started before any worker needs the GUI thread.
        markMainLoopStarted();
        initialStatus = window->SB->text();
        ASSERT_TRUE(server.start()) << "local HTTPS server did not start";

        qputenv("APPDATA", home.filePath("appdata").toUtf8());
        qputenv("LUMERIDGE_UPDATE_URL", (server.base() + "/info.ini").toUtf8());
        qputenv("LUMERIDGE_UPDATE_CA", QDir(server.certificates).filePath("ca.pem").toUtf8());
        update::resetTransferLimits();
        // The first limit is the longest wait for data: 300ms in the stall test is reported as "no
        // data arrived for 0.3 s". These values keep a stuck transfer within the bounds given to
        // runCheck().
        update::shortenTransferLimits({5s, 15s, 15s});
        platform::setDesktopOpener([this](const QString& path) {
            std::lock_guard lock(mutex);
            opened.append(path);
            return QString();
        });
        // The two files most release descriptions point to. info.ini is left to each test, since
        // its content decides the course.
        server.serve("notes.txt", "- faster\n- safer");
        server.serve("setup.bin", installerPayload());
    }

    // Workers are joined first: they may still use the log sink and the opener, which both capture
    // this fixture, as well as the dialogs and the window. The leftover answers are checked while
    // the dialogs object still exists.
    void TearDown() override {
        joinWorkers();
        platform::setDesktopOpener({});
        update::resetTransferLimits();
        EXPECT_TRUE(dialogs_->answers.empty()) << "scripted answers left over";
        window.reset();
        installDialogs(nullptr);
        setLogSink({});
        resetDispatcherForTests();
        for (const char* name : {"APPDATA", "LUMERIDGE_UPDATE_URL", "LUMERIDGE_UPDATE_CA"})
            qunsetenv(name);
    }

    // Below the APPDATA folder set in SetUp(). It does not exist at first, because `home` is new
    // for each test; the "creating..." log line depends on that.
    QString folder() const {
        return home.filePath("appdata") + "/Lumeridge/installer";
    }

    // The port and the temporary folder are known only once a test runs, so the tables carry
    // placeholders that are filled in here. The text is taken by value because replace() edits it
    // in place.
    QString fill(QString text) const {
        return text.replace("{base}", server.base()).replace("{folder}", folder());
    }

    // Text ending in a line break splits into one empty entry too many: "a\nb\n" gives "a", "b"
    // and "". That last entry is dropped, so the count matches the lines logged.
    QStringList logLines() {
        std::lock_guard lock(mutex);
        QStringList lines = logText.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QStringList openedPaths() {
        std::lock_guard lock(mutex);
        return opened;
    }

    // Runs the check on a worker, serving its GUI work meanwhile; `whileRunning`
    // is called on every turn. Returns false when the check outlives `bound`.
    bool runCheck(std::chrono::milliseconds bound, const std::function<void()>& whileRunning = {}) {
        // Shared with the worker rather than a local: when the bound passes, runCheck() returns
        // while the worker may still run and later set the flag.
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The mode and the status bar pointer are copied here on the GUI thread, so the worker
        // does not read the fixture for them. The QPointer becomes null if the window is destroyed
        // first.
        EXPECT_TRUE(startWorker([done, mode = update_mode, status = QPointer<StatusBar>(window->SB)] {
            checkForUpdates(mode, status);
            *done = true;
        }));
        const QDeadlineTimer deadline(bound);
        while (!*done && !deadline.hasExpired()) {
            // Lets the dialogs and status texts requested by the worker run on this thread.
            // Without it a check that asks a question would wait until the bound passes.
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (whileRunning)
                whileRunning();
        }
        return *done;
    }

    // Each expected line is exact, or a prefix when it ends with '*'.
    void expectLog(const QStringList& expected) {
        const QStringList lines = logLines();
        // Fatal, because the loop below indexes both lists with one counter.
        ASSERT_EQ(lines.size(), expected.size()) << lines.join('\n').toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString want = fill(expected[i]);
            // The star is for messages whose tail comes from the network library: "Could not fetch
            // ...: *" is compared only up to the star.
            if (want.endsWith('*'))
                EXPECT_TRUE(lines[i].startsWith(want.chopped(1))) << lines[i].toStdString();
            else
                EXPECT_EQ(lines[i], want);
        }
    }

    QStringList dialogKinds() const {
        QStringList kinds;
        for (const DialogCall& c : dialogs_->calls)
            kinds.append(c.kind + ":" + c.title);
        return kinds;
    }
};

// The three values go into one arg() call, which replaces the markers in a single pass. Chained
// calls would take the "%20" inside an installer address such as "{base}/setup%20x.bin" for
// another marker.
QString releaseInfo(const char* version, const char* installer = "{base}/setup.bin", const char* sha = "{sha}") {
    return QStringLiteral("[RECENT]\nversion = %1\nversion_string = 0.8.0\ninstaller_path = %2\n"
                          "version_info = {base}/notes.txt\nsha256 = %3\n")
        .arg(version, installer, sha);
}

// One row of the release information and the course the check takes on it.
struct Course {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char* name;
    QString info;  // {base} is the server; {sha}/{SHA} the payload's digest
    bool updateMode;
    // One entry for each question the check must ask. A missing one fails in the dialogs, a spare
    // one in TearDown().
    std::vector<bool> answers;
    QStringList log;                // after "Checking for updates..."
    QStringList dialogs;            // kind:title, in order
    // Null means that nothing may be started, even if the download itself succeeded.
    const char* savedAs = nullptr;  // the installer's file name when it is started
    // False where the check must stop before asking for notes.txt, and where the description names
    // another notes file.
    bool notesFetched = true;
    // Puts an older setup.bin in the download folder beforehand; the log must then lack the
    // "creating..." line.
    bool folderExists = false;
    const char* status = nullptr;  // nullptr: unchanged
};

// Without this GoogleTest would print a failing row as raw bytes. It is found through the
// namespace of Course, so it has to stay beside it.
void PrintTo(const Course& c, std::ostream* out) { *out << c.name; }

const QString outdated = QStringLiteral("Version outdated! Ask for download");
const QString latest = QStringLiteral("You are using the latest version of Lumeridge");
const QString wow = QStringLiteral("Wow, you are using a version, that can't be even downloaded right now!");
const QString downloading = QStringLiteral("Downloading setup to \"{folder}/setup.bin\"...");
const QString creating = QStringLiteral("Path \"{folder}\" does not exists, creating...");
const QString checking = QStringLiteral("Download done. Checking SHA256...");
const QString verified = QStringLiteral("SHA256 successfully verified! Starting installer...");
const QString question = QStringLiteral("yesNo:Update");

class UpdateCourse : public UpdateCheckTest, public ::testing::WithParamInterface<Course> {};

TEST_P(UpdateCourse, LogsBoxesDownloadAndStart) {
    const Course& c = GetParam();
    QString infoText = c.info;
    // The two digest placeholders differ only in case, and replace() is case sensitive by default,
    // so neither call touches the other's text.
    infoText = fill(infoText.replace("{sha}", payloadDigest()).replace("{SHA}", payloadDigest().toUpper()));
    server.serve("info.ini", infoText.toUtf8());
    // For the row with the doubled percent sign: "%%20" in the description becomes "%20" in the
    // address, which names this file with a space. The saved file keeps "%20" in its name.
    server.serve("setup x.bin", installerPayload());
    update_mode = c.updateMode;
    dialogs_->answers.assign(c.answers.begin(), c.answers.end());
    if (c.folderExists) {
        ASSERT_TRUE(QDir().mkpath(folder()));
        QFile stale(folder() + "/setup.bin");
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        // Shorter than the payload and different from its start, so the comparison at the end also
        // shows that the old content was replaced.
        stale.write("an earlier download");
    }

    // Longer than any single transfer limit from SetUp(), so one stuck transfer shows up as a
    // logged failure rather than as this assertion.
    ASSERT_TRUE(runCheck(20s)) << "the check did not end";

    expectLog(QStringList{"Checking for updates..."} + c.log);
    EXPECT_EQ(dialogKinds(), c.dialogs);
    // Keyed by kind, as no kind has more than one text in these courses. The features at the end
    // of the question are the content of notes.txt.
    const QMap<QString, QString> messages = {
        {"yesNo", "Your Lumeridge version is outdated. Would you like to download version 0.8.0 of Lumeridge?"
                  "\n\nFeatures:\n- faster\n- safer"},
        {"information", "Wow, you are using a version of Lumeridge, that can't be even downloaded right now!"},
        {"warning", "Warning: SHA256 of installer could not be verified!"},
    };
    for (const DialogCall& call : dialogs_->calls)
        EXPECT_EQ(call.message, messages.value(call.kind)) << call.kind.toStdString();
    EXPECT_EQ(server.requests().contains("/notes.txt"), c.notesFetched);
    if (c.savedAs) {
        const QString saved = folder() + "/" + c.savedAs;
        // Compares the whole list, so starting the installer twice or starting another file fails
        // too.
        EXPECT_EQ(openedPaths(), QStringList{saved});
        QFile f(saved);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), installerPayload());
    } else {
        EXPECT_TRUE(openedPaths().isEmpty());
    }
    EXPECT_EQ(window->SB->text(), c.status ? QString::fromUtf8(c.status) : initialStatus);
}

const char* const downloaded = "Downloaded \"setup.bin\"";

// Versions compare as decimal numbers against 0.75: "0.750" is equal, "0.10" is 0.1 and so older,
// "0.8" is newer, and "0.7.6" is no number and ends the check. The rows also pin the order of
// steps. A bad installer name or address stops the check before the notes are fetched. Missing
// notes or a missing sha256 stop it before the versions are compared. A missing version_string
// shows only after the "outdated" line. Cutting the text at "sha256" drops that key; a leading ";"
// turns the version_string line into a comment.
INSTANTIATE_TEST_SUITE_P(
    Releases, UpdateCourse,
    ::testing::Values(
        Course{"NewerAnsweredYes", releaseInfo("0.8"), false, {true},
               {outdated, "Download installer? yes", downloading, creating, checking, verified},
               {question}, "setup.bin", true, false, downloaded},
        Course{"NewerAnsweredNo", releaseInfo("0.8"), false, {false}, {outdated, "Download installer? no"}, {question}},
        Course{"Equal", releaseInfo("0.75"), false, {}, {latest}, {}},
        Course{"EqualWithTrailingZero", releaseInfo("0.750"), false, {}, {latest}, {}},
        Course{"OlderAsDecimalFraction", releaseInfo("0.10"), false, {}, {wow}, {"information:Update"}},
        Course{"UpdateModeOffersEqual", releaseInfo("0.75"), true, {false}, {outdated, "Download installer? no"}, {question}},
        Course{"ThreePartVersion", releaseInfo("0.7.6"), false, {},
               {"Update check failed: could not convert string to float: '0.7.6'"}, {}},
        Course{"ThreePartVersionInUpdateMode", releaseInfo("0.7.6"), true, {},
               {"Update check failed: could not convert string to float: '0.7.6'"}, {}},
        Course{"UnescapedPercent", releaseInfo("0.8", "{base}/setup%20x.bin"), false, {}, {"Can not read Online Version info's: *"}, {}, nullptr, false},
        Course{"DoubledPercent", releaseInfo("0.8", "{base}/setup%%20x.bin"), false, {true},
               {outdated, "Download installer? yes", "Downloading setup to \"{folder}/setup%20x.bin\"...",
                creating, checking, verified},
               {question}, "setup%20x.bin", true, false, "Downloaded \"setup%20x.bin\""},
        Course{"MissingKey", releaseInfo("0.75").section("sha256", 0, 0), false, {},
               {"Update check failed: No option 'sha256' in section: 'RECENT'"}, {}},
        Course{"SectionNameIsCaseSensitive", releaseInfo("0.8").replace("[RECENT]", "[recent]"), false, {},
               {"Update check failed: No section: 'RECENT'"}, {}, nullptr, false},
        Course{"MissingVersionStringAfterTheOutdatedLine", releaseInfo("0.8").replace("version_string", "; version_string"), false, {},
               {outdated, "Update check failed: No option 'version_string' in section: 'RECENT'"}, {}},
        Course{"NotesFailToFetchBeforeComparing", releaseInfo("0.75").replace("notes.txt", "missing.txt"), false, {},
               {"Update check failed: Could not fetch \"{base}/missing.txt\": *"}, {}, nullptr, false},
        Course{"UpperCaseDigestNeverMatches", releaseInfo("0.8", "{base}/setup.bin", "{SHA}"), false, {true},
               {outdated, "Download installer? yes", downloading, creating, checking,
                "! Warning: SHA256 of installer could not be verified!"},
               {question, "warning:Update"}, nullptr, true, false, downloaded},
        Course{"FolderExistsAndEarlierDownloadIsReplaced", releaseInfo("0.8"), false, {true},
               {outdated, "Download installer? yes", downloading, checking, verified},
               {question}, "setup.bin", true, true, downloaded},
        Course{"InstallerMissingKeepsDownloadingText", releaseInfo("0.8", "{base}/gone.bin"), false, {true},
               {outdated, "Download installer? yes", "Downloading setup to \"{folder}/gone.bin\"...", creating,
                "Update check failed: Could not fetch \"{base}/gone.bin\": *"},
               {question}, nullptr, true, false, "Downloading \"gone.bin\"..."},
        Course{"EmptyInstallerNameRefused", releaseInfo("0.8", "{base}/dir/"), false, {},
               {"Update check failed: Refusing installer file name \"\": not a plain file name"}, {}, nullptr, false},
        Course{"ParentInstallerNameRefused", releaseInfo("0.8", "{base}/.."), false, {},
               {"Update check failed: Refusing installer file name \"..\": not a plain file name"}, {}, nullptr,
               false},
        Course{"PlainHttpInstallerRefused", releaseInfo("0.8", "http://127.0.0.1/setup.bin"), false, {},
               {"Update check failed: Refusing installer address \"http://127.0.0.1/setup.bin\": only https "
                "addresses are fetched"},
               {}, nullptr, false}),
    [](const ::testing::TestParamInfo<Course>& p) { return std::string(p.param.name); });

// Certificates are always checked: an authority that signed nothing, or none
// beyond the system's, makes the server untrusted; plain http is refused.
TEST_F(UpdateCheckTest, UntrustedServersAndPlainHttpAreRefused) {
    // Offers a newer version, so a check that wrongly got through would log more lines and ask a
    // question nobody scripted.
    server.serve("info.ini", fill(releaseInfo("0.8")).toUtf8());
    struct Row {
        QString authorities;
        QString address;
        QString failure;
    };
    const Row rows[] = {
        // The system's authorities as the extra ones: none signed this server.
        {QStringLiteral("/etc/ssl/certs/ca-certificates.crt"), server.base() + "/info.ini",
         "Update check failed: Could not fetch \"" + server.base() + "/info.ini\": SSL handshake failed"},
        {QString(), server.base() + "/info.ini",
         "Update check failed: Could not fetch \"" + server.base() + "/info.ini\": SSL handshake failed"},
        {QDir(server.certificates).filePath("ca.pem"), QStringLiteral("http://127.0.0.1:%1/info.ini").arg(server.port),
         QStringLiteral("Update check failed: Refusing to fetch \"http://127.0.0.1:%1/info.ini\": only https "
                        "addresses are fetched")
             .arg(server.port)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE((row.authorities + " " + row.address).toStdString());
        // Not every system keeps its authorities at this path. The row is skipped there, as a
        // missing file would test something else.
        if (!row.authorities.isEmpty() && !QFile::exists(row.authorities))
            continue;
        {
            // All rows share one fixture, so the lines of the previous check must go before the
            // next is compared.
            std::lock_guard lock(mutex);
            logText.clear();
        }
        // The row without authorities needs the variable to be absent, not merely empty.
        if (row.authorities.isEmpty())
            qunsetenv("LUMERIDGE_UPDATE_CA");
        else
            qputenv("LUMERIDGE_UPDATE_CA", row.authorities.toUtf8());
        qputenv("LUMERIDGE_UPDATE_URL", row.address.toUtf8());
        ASSERT_TRUE(runCheck(20s));
        expectLog({"Checking for updates...", row.failure + "*"});
    }
    // The certificate is judged during the handshake, before a path is sent, and the plain http
    // address is refused without a connection. The server must therefore have recorded nothing.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(dialogs_->calls.empty());
}

TEST_F(UpdateCheckTest, ServerThatNeverAnswersTimesOut) {
    // Only the wait for data is cut. The other two limits stay above the 10 s bound below, so a
    // check that ends in time was ended by this one.
    update::shortenTransferLimits({300ms, 15s, 15s});
    qputenv("LUMERIDGE_UPDATE_URL", (server.base() + "/stall").toUtf8());
    ASSERT_TRUE(runCheck(10s)) << "the check outlived its time-out";
    expectLog({"Checking for updates...",
               "Update check failed: Could not fetch \"{base}/stall\": no data arrived for 0.3 s"});
}

// A download that keeps trickling in would run to its whole-transfer limit;
// once the user has quit it gets one idle span more, and nothing is started.
TEST_F(UpdateCheckTest, QuitCutsATricklingDownloadShort) {
    // The 60 s limits lie beyond the 20 s bound, so the check can end in time only because of the
    // quit. The 1 s wait for data is the extra span it gets afterwards.
    update::shortenTransferLimits({1s, 60s, 60s});
    server.serve("info.ini", fill(releaseInfo("0.8", "{base}/trickle")).toUtf8());
    dialogs_->answers = {true};
    bool quit = false;
    const bool ended = runCheck(20s, [&] {
        // Waits until the server has seen the download request, so the quit falls into the
        // transfer and not into an earlier step. The flag keeps stopMainLoop() to a single call,
        // although this runs on every turn.
        if (!quit && server.requests().contains("/trickle")) {
            quit = true;
            stopMainLoop();
        }
    });
    // Tested before `ended`: a check that failed early would also end in time, without having
    // tried the quit.
    ASSERT_TRUE(quit) << "the download never started";
    ASSERT_TRUE(ended) << "quitting did not end the download";
    const QStringList lines = logLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), fill("Update check failed: Could not fetch \"{base}/trickle\": the transfer did not "
                                 "finish within its time limit"));
    EXPECT_TRUE(openedPaths().isEmpty());
    EXPECT_FALSE(QFile::exists(folder() + "/trickle")) << "a partial download was left behind";
}

}  // namespace
}  // namespace lumeridge::testing
