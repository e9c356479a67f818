// Start-up's pieces: flags, the choice of the start-up file and its
// diagnostics, the arguments' literal, the icon.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "../gui_support/gui_test_support.h"
#include "app/program.h"

namespace lumeridge::testing {
namespace {

using StartupTest = WindowTest;

// Only an element equal to the flag counts, so "--wait=1" and "--WAIT" do nothing. The position is
// free, even the first element, where the program's name normally stands. The log order is fixed:
// wait is reported before update although the third row gives them the other way round.
TEST_F(StartupTest, FlagsAreWholeElementsAnywhere) {
    struct Case {
        QStringList args;
        bool wait, update;
        QStringList log;
    } cases[] = {
        {{"lumeridge"}, false, false, {}},
        {{"lumeridge", "f.pkl", "--wait"}, true, false, {"Wait mode enabled"}},
        {{"lumeridge", "--update", "--wait"}, true, true, {"Wait mode enabled", "Update mode enabled"}},
        {{"--wait"}, true, false, {"Wait mode enabled"}},
        {{"lumeridge", "--WAIT", "--wait=1", "-wait", "--updates"}, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        log_->clear();
        // Each call settles both modes afresh. The fourth row leaves wait mode on, and the fifth
        // expects it off with no reset in between.
        app().readFlags(c.args);
        EXPECT_EQ(app().wait_mode, c.wait);
        EXPECT_EQ(app().update_mode, c.update);
        EXPECT_EQ(log_->lines(), c.log);
    }
    app().wait_mode = false;
    app().update_mode = false;
}

// Only the element after the program's name is considered. "a.pkl --wait" opens a.pkl, but "--wait
// a.pkl" opens nothing, because a leading "--" marks the element as special and the search does
// not go on. A single dash is an ordinary file name. An empty argument also gives no file, yet
// without the log line that a missing one produces.
TEST_F(StartupTest, FirstArgumentChoosesTheStartupFile) {
    struct Case {
        QStringList args;
        QString file;
        QString lastLog;  // the line after "Startup Arguments:"
    } cases[] = {
        {{"lumeridge"}, "", "No opened file by startup"},
        {{"lumeridge", "a.pkl", "b.pkl"}, "a.pkl", ""},
        {{"lumeridge", "a.pkl", "--wait"}, "a.pkl", ""},
        {{"lumeridge", "--wait", "a.pkl"}, "", "Parameter was special: --"},
        {{"lumeridge", "--WAIT"}, "", "Parameter was special: --"},
        {{"lumeridge", "-x.pkl"}, "-x.pkl", ""},
        {{"lumeridge", ""}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        log_->clear();
        app().chooseStartupFile(c.args);
        EXPECT_EQ(app().file_to_open_start, c.file);
        const QStringList lines = log_->lines();
        // The three fixed lines are indexed below, so a shorter log has to end the test here.
        ASSERT_GE(lines.size(), 3);
        EXPECT_TRUE(lines[0].startsWith("Path to icon file: "));
        EXPECT_TRUE(lines[0].endsWith("icon.ico"));
        EXPECT_TRUE(lines[1].startsWith("Script Path: "));
        EXPECT_EQ(lines[2], "Startup Arguments: " + argumentsLiteral(c.args));
        // A null QString equals an empty one, so rows with an empty lastLog pass when there is no
        // fourth line.
        EXPECT_EQ(lines.size() > 3 ? lines[3] : QString(), c.lastLog);
        EXPECT_LE(lines.size(), 4);
    }
}

TEST(ArgumentsLiteralTest, ListOfTextStringsInPanelNotation) {
    struct Case {
        QStringList args;
        QString literal;
    } cases[] = {
        {{"./lumeridge"}, "['./lumeridge']"},
        {{"a", "--wait"}, "['a', '--wait']"},
        {{"it's"}, "[\"it's\"]"},
        {{"both'\""}, "['both\\'\"']"},
        {{"C:\\x"}, "['C:\\\\x']"},
        {{"tab\there\n"}, "['tab\\there\\n']"},
        {{QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac")}, QString::fromUtf8("['caf\xc3\xa9 \xe2\x82\xac']")},
        {{QString(QChar(0x7f)) + QChar(0xa0) + QChar(0x2028)}, "['\\x7f\\xa0\\u2028']"},
        {{}, "[]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(argumentsLiteral(c.args), c.literal) << c.literal.toStdString();
}

// The folder is kept as written, so a program started by its bare name looks in the current
// folder.
TEST(BesideProgramTest, FolderPartOrCurrentFolder) {
    EXPECT_EQ(besideProgram("lumeridge", "icon.ico"), "icon.ico");
    EXPECT_EQ(besideProgram("bin/lumeridge", "icon.ico"), "bin/icon.ico");
    EXPECT_EQ(besideProgram("/a/b/lumeridge", "icon.ico"), "/a/b/icon.ico");
}

TEST_F(StartupTest, MissingOrBrokenIconShowsLoadErrorAndKeepsGoing) {
    QTemporaryDir dir;
    QFile broken(dir.filePath("icon.ico"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an icon");
    // Closing writes the buffered bytes out, so the loader meets a file with wrong content rather
    // than an empty one.
    broken.close();
    // The first path has no icon beside it, the second has one that cannot be decoded; both must
    // lead to the same single log line and warning box.
    for (const QString& program : {QString("/nonexistent-folder/lumeridge"), dir.filePath("lumeridge")}) {
        SCOPED_TRACE(program.toStdString());
        log_->clear();
        dialogs_->calls.clear();
        app().loadWindowIcon(program);
        ASSERT_EQ(log_->lines().size(), 1);
        const QString line = log_->lines()[0];
        EXPECT_TRUE(line.startsWith("Can not load Corvello Icon! ")) << line.toStdString();
        ASSERT_EQ(dialogs_->calls.size(), 1u);
        EXPECT_EQ(dialogs_->calls[0].kind, "warning");
        EXPECT_EQ(dialogs_->calls[0].title, "Load Error");
        EXPECT_EQ(dialogs_->calls[0].message, line);
    }
}

TEST_F(StartupTest, OurIconLoads) {
    // The source folder is a string literal supplied by the build and joined to the rest at
    // compile time. No program needs to exist at this path, because its folder part alone leads to
    // the icon.
    const QString program = QStringLiteral(LUMERIDGE_SOURCE_DIR "/assets/lumeridge");
    app().loadWindowIcon(program);
    EXPECT_TRUE(dialogs_->calls.empty());
    EXPECT_TRUE(log_->text().isEmpty()) << log_->text().toStdString();
    EXPECT_FALSE(app().root->windowIcon().isNull());
    // QIcon reads its file on demand, so an icon that is not null may still hold no picture;
    // having sizes shows that the image was decoded.
    EXPECT_FALSE(app().root->windowIcon().availableSizes().isEmpty());
}

}  // namespace
}  // namespace lumeridge::testing
