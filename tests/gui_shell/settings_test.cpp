// config.ini: creation, defaults, reading faults, applying geometry and
// state, writing back, and quitting with and without unsaved changes.

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "../gui_support/gui_test_support.h"
#include "app/program.h"
#include "app/settings.h"

namespace lumeridge::testing {
namespace {

// The marker text keeps a file that cannot be opened apart from an empty one, which gives an empty
// array.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A fatal assertion needs a function returning void and leaves only that function. The bytes are
// on disk once f is destroyed at the end, so the caller can have the file read straight away.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The program path lies in a temporary folder that goes away with the fixture. Nothing needs to
// exist at that path, since only its folder part is used to place config.ini.
class SettingsTest : public WindowTest {
protected:
    QTemporaryDir dir;
    QString program() const { return dir.filePath("lumeridge"); }
    QString config() const { return dir.filePath("config.ini"); }
    QString value(const char* key) const {
        return QString::fromStdString(app().settings.local_config.get("WINDOW", key).value_or("<none>"));
    }
};

// The folder part is neither cleaned up nor made absolute: "./" and "../" survive, and a bare
// program name gives a bare file name, which means the current folder.
TEST(SettingsPathTest, FolderPartOfTheProgramPathAsWritten) {
    EXPECT_EQ(settingsPathFor("lumeridge"), "config.ini");
    EXPECT_EQ(settingsPathFor("./lumeridge"), "./config.ini");
    EXPECT_EQ(settingsPathFor("../build/bin/lumeridge"), "../build/bin/config.ini");
    EXPECT_EQ(settingsPathFor("/opt/l/lumeridge"), "/opt/l/config.ini");
}

// The text puts the size first while QRect takes the position first, so "981x407+182+182" becomes
// QRect(182, 182, 981, 407). Both "+-5" and "-5" mean minus five. A zero width, a missing
// position, a number too large for an int and a trailing space each make the whole text invalid.
TEST(GeometryTest, TextFormIsWidthHeightAndPosition) {
    struct Case {
        QString text;
        std::optional<QRect> rect;
    } cases[] = {
        {"981x407+182+182", QRect(182, 182, 981, 407)},
        {"10x20+-5+7", QRect(-5, 7, 10, 20)},
        {"10x20-5-7", QRect(-5, -7, 10, 20)},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"0x20+1+1", std::nullopt},
        {"981x407", std::nullopt},
        {"99999999999x407+1+1", std::nullopt},
        {"981x407+182+182 ", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseGeometry(c.text), c.rect) << c.text.toStdString();
        // Negative positions have two spellings, so the text read cannot be expected to come back
        // unchanged; the round trip is checked only from x = 0 upwards.
        if (c.rect && c.rect->x() >= 0) {
            EXPECT_EQ(geometryText(*c.rect), c.text);
        }
    }
}

// Words match exactly, including case: "Normal" gives no state at all, so a caller has to test the
// result before using it.
TEST(StateWordTest, WordsRoundTrip) {
    for (const char* word : {"normal", "zoomed", "iconic"})
        EXPECT_EQ(windowStateWord(*windowStateFromWord(word)), word);
    EXPECT_FALSE(windowStateFromWord("withdrawn"));
    EXPECT_FALSE(windowStateFromWord("Normal"));
}

TEST_F(SettingsTest, FirstStartCreatesTheFileAndUsesTheDefaults) {
    // Reading comes first because it settles conf_path, which saving uses later, and loads the
    // values that applying hands to the window.
    app().settings.readSettingsAtStart(program());
    EXPECT_EQ(app().settings.conf_path, config());
    EXPECT_EQ(readAll(config()), "[WINDOW]\ngeometry = 981x407+182+182\nstate = normal");
    app().settings.applySettingsAtStart(*app().root);
    EXPECT_EQ(log_->lines(), QStringList({"Loading settings", "Settings file does not exists. Creating...",
                                          "Set window geometry to: 981x407+182+182",
                                          "Set window state: normal"}));
    EXPECT_EQ(app().root->size(), QSize(981, 407));
    EXPECT_EQ(app().root->pos(), QPoint(182, 182));
    EXPECT_EQ(app().root->windowState(), Qt::WindowNoState);

    app().SaveSettings();
    // The file made at first start ends right after "normal", while a saved one closes each
    // section with a blank line, hence the two extra line ends.
    EXPECT_EQ(readAll(config()), "[WINDOW]\ngeometry = 981x407+182+182\nstate = normal\n\n");
}

TEST_F(SettingsTest, StoredValuesAreAppliedAndOtherKeysKept) {
    // The input mixes spellings on purpose: a comment, a capital in the key, and "=" without
    // spaces. Saving writes keys in lower case with " = " between key and value and drops the
    // comment, but keeps "extra" and the section [Other].
    writeAll(config(), "# mine\n[WINDOW]\nGeometry = 500x300+10+20\nstate=zoomed\nextra = 1\n[Other]\nk = v\n");
    app().settings.readSettingsAtStart(program());
    app().settings.applySettingsAtStart(*app().root);
    EXPECT_EQ(app().root->size(), QSize(500, 300));
    EXPECT_TRUE(app().root->windowState() & Qt::WindowMaximized);

    // Maximised: the geometry stays as applied, only the state word is written.
    app().SaveSettings();
    EXPECT_EQ(readAll(config()),
              "[WINDOW]\ngeometry = 500x300+10+20\nstate = zoomed\nextra = 1\n\n[Other]\nk = v\n\n");
}

TEST_F(SettingsTest, NormalWindowSavesItsCurrentGeometry) {
    app().settings.readSettingsAtStart(program());
    app().settings.applySettingsAtStart(*app().root);
    // The window is changed after the stored values were applied, so the saved 700x350+40+50 can
    // come only from the window itself.
    app().root->resize(700, 350);
    app().root->move(40, 50);
    app().SaveSettings();
    EXPECT_EQ(readAll(config()), "[WINDOW]\ngeometry = 700x350+40+50\nstate = normal\n\n");
}

// Faulty files: start-up goes on with the defaults, replaced by whatever the
// reader took before the fault.
TEST_F(SettingsTest, FaultyFilesFallBackToDefaults) {
    struct Case {
        const char* name;
        QByteArray content;
        // True where the reader itself fails. The rows with false are read without complaint, and
        // their values turn out unusable only when applied. In the duplicate key row the first
        // "state" was taken before the second one raised the fault, so "iconic" is applied while
        // the geometry falls back to its default.
        bool logsReadError;
        const char* geometry;  // what is applied
        const char* state;
    } cases[] = {
        {"key before any section", "geometry = 1x1+0+0\n", true, "981x407+182+182", "normal"},
        {"garbled", "[WINDOW\n%%%\n", true, "981x407+182+182", "normal"},
        {"undecodable", "[WINDOW]\ngeometry = \xff\xfe\n", true, "981x407+182+182", "normal"},
        {"duplicate key after a good one", "[WINDOW]\nstate = iconic\nstate = zoomed\n", true,
         "981x407+182+182", "iconic"},
        {"geometry abc", "[WINDOW]\ngeometry = abc\n", false, "981x407+182+182", "normal"},
        {"unknown state", "[WINDOW]\nstate = sideways\n", false, "981x407+182+182", "normal"},
        {"bad interpolation", "[WINDOW]\ngeometry = 50%x\n", false, "981x407+182+182", "normal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each row keeps the size and state applied by the row before from
        // passing for this row's result. The log is cleared after the rebuild, so only reading and
        // applying are judged.
        app().destroyMainWindow();
        app().buildMainWindow();
        log_->clear();
        writeAll(config(), c.content);
        app().settings.readSettingsAtStart(program());
        app().settings.applySettingsAtStart(*app().root);
        const QStringList lines = log_->lines();
        EXPECT_EQ(lines.filter("Error while reading config-file: ").size(), c.logsReadError ? 1 : 0)
            << lines.join("|").toStdString();
        // The table's expected geometries are all well formed, so the optional holds a value.
        const QRect expected = *parseGeometry(c.geometry);
        EXPECT_EQ(app().root->size(), expected.size());
        EXPECT_EQ(windowStateWord(app().root->windowState()), c.state);
    }
}

TEST_F(SettingsTest, AnUndecodableFileIsReportedByItsLine) {
    writeAll(config(), "[WINDOW]\nstate = normal\ngeometry = \xff\xfe\n");
    app().settings.readSettingsAtStart(program());
    EXPECT_EQ(log_->lines().filter("Error while reading config-file: "),
              QStringList{"Error while reading config-file: line 3 is not text in the system's encoding, so none "
                          "of the file's settings are used; the window opens with its default size and place"})
        << log_->text().toStdString();
}

TEST_F(SettingsTest, UnwritableFileReportsAndQuitsAllTheSame) {
    // This creates the file, since permissions can be taken away only from one that exists.
    app().settings.readSettingsAtStart(program());
    QFile::setPermissions(config(), QFile::ReadOwner);
    // An account such as root can write regardless of the permission bits. The save would then
    // succeed and the failure under test could not occur.
    if (QFileInfo(config()).isWritable())
        GTEST_SKIP() << "running with rights that ignore file permissions";
    app().menQuit();
    const QStringList lines = log_->lines();
    // Reading the settings has already logged lines of its own, so the last four are addressed
    // from the end; a shorter list would make those indexes invalid.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[lines.size() - 4], "Inventing quitting...");
    EXPECT_EQ(lines[lines.size() - 3], "Saving settings.");
    EXPECT_TRUE(lines[lines.size() - 2].startsWith("Error while saving settings: ")) << lines[lines.size() - 2].toStdString();
    EXPECT_EQ(lines.last(), "Quitting!");
    ASSERT_EQ(dialogs_->calls.size(), 1u);
    EXPECT_EQ(dialogs_->calls[0].kind, "error");
    EXPECT_EQ(dialogs_->calls[0].title, "Error while saving settings");
    EXPECT_TRUE(dialogs_->calls[0].message.startsWith("Error while saving settings: "));
    // The failed save is reported but does not hold up quitting.
    EXPECT_TRUE(mainLoopStopRequested());
}

TEST_F(SettingsTest, QuitWithUnsavedChanges) {
    struct Case {
        bool ok;
        QStringList log;
        bool stops;
    } cases[] = {
        {true, {"Inventing quitting...", "Lost changes", "Quitting!"}, true},
        {false, {"Inventing quitting...", "Quitting canceled!"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ok);
        // The first row ends with a stop requested. Left standing, it would fail the second row,
        // which expects none.
        resetDispatcherForTests();
        writeAll(config(), "[WINDOW]\ngeometry = 300x200+1+2\n");
        app().settings.readSettingsAtStart(program());
        // The window now differs from the stored 300x200, so a save would show as 640x480 in the
        // file. Neither answer may cause one.
        app().root->resize(640, 480);
        log_->clear();
        dialogs_->calls.clear();
        app().doc->file_changed = true;
        dialogs_->answers = {c.ok};
        app().menQuit();
        EXPECT_EQ(log_->lines(), c.log);
        ASSERT_EQ(dialogs_->calls.size(), 1u);
        EXPECT_EQ(dialogs_->calls[0].title, "Quit");
        EXPECT_EQ(dialogs_->calls[0].message,
                  "The current file was not saved! If you quit, the changes will be lost! Do you "
                  "really want to quit?");
        EXPECT_EQ(mainLoopStopRequested(), c.stops);
        EXPECT_EQ(readAll(config()), "[WINDOW]\ngeometry = 300x200+1+2\n") << "settings untouched";
    }
}

TEST_F(SettingsTest, QuitWithoutChangesSavesThenStops) {
    app().settings.readSettingsAtStart(program());
    // Reading logs its own lines; with them gone the whole log can be compared with the three that
    // quitting writes.
    log_->clear();
    app().menQuit();
    EXPECT_EQ(log_->lines(), QStringList({"Inventing quitting...", "Saving settings.", "Quitting!"}));
    EXPECT_TRUE(mainLoopStopRequested());
    EXPECT_TRUE(dialogs_->calls.empty());
}

}  // namespace
}  // namespace lumeridge::testing
