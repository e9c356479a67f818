// Every document operation from the states it can meet, checked against the
// whole document state: values, panel, Edit entry and title.

#include <functional>

#include "document_fixture.h"

namespace lumeridge::testing {
namespace {

const QString titleStart = software_title + " - ";

// Starting points that reach() builds by real operations, so a row begins from a state the program
// can actually get into.
enum class Start { Fresh, Viewing, Editing, Changed, NewWithText };

struct Transition {
    const char* name;
    Start start;
    std::function<void(class TransitionTest&)> operation;
    // Gets the state taken before the operation and edits only what should differ; a field it
    // leaves alone is thereby required to stay the same.
    std::function<void(Snapshot&, const QString& dir)> expect;  // applied to the state before
};

class TransitionTest : public DocumentTest, public ::testing::WithParamInterface<Transition> {
public:
    void reach(Start start) {
        makePickle("a.pkl", "[1, 2]");
        makePickle("b.pkl", "{'k': (1,)}");
        if (start == Start::NewWithText) {
            app().root->T->insertAtCursor("42");
            return;
        }
        if (start == Start::Fresh)
            return;
        open(path("a.pkl"));
        if (start == Start::Viewing)
            return;
        app().doc->menEdit();
        if (start == Start::Changed)
            press(app().root->T, Qt::Key_End, Qt::NoModifier, 0xff57);
    }
    using DocumentTest::open;
    using DocumentTest::path;
    using DocumentTest::press;
    ScriptedDialogs& d() { return *dialogs_; }
};

void viewing(Snapshot& s, const QString& file, const QString& text) {
    s.editing = false;
    s.open_filename = file;
    s.open_filetitle = fileNamePart(file);
    s.file_loaded = true;
    s.file_changed = false;
    s.panel = text;
    s.panelEditable = false;
    s.editEntryEnabled = true;
    s.title = titleStart + fileNamePart(file);
}

void startState(Snapshot& s) {
    s = {true, "", "*untitled*", false, false, "", true, false, titleStart + "*untitled* [Edit]"};
}

const Transition transitions[] = {
    {"OpenSucceeds", Start::Fresh, [](TransitionTest& t) { t.open(t.path("b.pkl")); },
     [](Snapshot& s, const QString& dir) { viewing(s, dir + "/b.pkl", "{'k': (1,)}"); }},
    {"OpenOverUnsavedChangesAnsweredOk", Start::Changed,
     [](TransitionTest& t) {
         t.d().answers = {true};
         t.open(t.path("b.pkl"));
     },
     [](Snapshot& s, const QString& dir) { viewing(s, dir + "/b.pkl", "{'k': (1,)}"); }},
    {"OpenPathIsAFolder", Start::Editing, [](TransitionTest& t) { t.open(t.path("")); },
     [](Snapshot& s, const QString&) { s.file_loaded = false; }},
    {"OpenPathMissing", Start::Viewing, [](TransitionTest& t) { t.open(t.path("nothing.pkl")); },
     [](Snapshot& s, const QString&) { s.file_loaded = false; }},
    {"OpenUnreadable", Start::Viewing,
     [](TransitionTest& t) {
         writeBytes(t.path("empty.pkl"), "");
         t.open(t.path("empty.pkl"));
     },
     [](Snapshot& s, const QString&) { s.file_loaded = false; }},
    {"OpenFailsAfterConfirmedQuestion", Start::Changed,
     [](TransitionTest& t) {
         t.d().answers = {true};
         t.open(t.path("nothing.pkl"));
     },
     [](Snapshot& s, const QString&) { s.file_loaded = false; }},
    {"OpenCancelled", Start::Changed, [](TransitionTest& t) { t.open(""); }, [](Snapshot&, const QString&) {}},
    {"OpenDeclined", Start::Changed,
     [](TransitionTest& t) {
         t.d().answers = {false};
         t.open(t.path("b.pkl"));
     },
     [](Snapshot&, const QString&) {}},
    {"SaveInEditMode", Start::Changed, [](TransitionTest&) { app().doc->save_to_file(); },
     [](Snapshot& s, const QString&) {
         s.file_changed = false;
         s.title = titleStart + "a.pkl [Edit]";
     }},
    {"SaveInViewMode", Start::Viewing, [](TransitionTest&) { app().doc->save_to_file(); }, [](Snapshot&, const QString&) {}},
    {"SaveNewDocument", Start::NewWithText,
     [](TransitionTest& t) { t.d().paths = {t.path("c.pkl")}; app().doc->save_to_file(); },
     [](Snapshot& s, const QString& dir) {
         s.open_filename = dir + "/c.pkl";
         s.open_filetitle = "c.pkl";
         s.file_loaded = true;
         s.title = titleStart + "c.pkl [Edit]";
     }},
    {"SaveParseFails", Start::Fresh, [](TransitionTest&) { app().doc->save_to_file(); }, [](Snapshot&, const QString&) {}},
    {"SaveDialogCancelled", Start::NewWithText,
     [](TransitionTest& t) { t.d().paths = {""}; app().doc->save_to_file(); }, [](Snapshot&, const QString&) {}},
    {"SaveWriteFails", Start::NewWithText,
     [](TransitionTest& t) { t.d().paths = {t.path("no/such/folder/c.pkl")}; app().doc->save_to_file(); },
     [](Snapshot&, const QString&) {}},
    {"NewYes", Start::Changed, [](TransitionTest& t) { t.d().answers = {true}; app().doc->menNew(); },
     [](Snapshot& s, const QString&) { startState(s); }},
    {"NewYesFromView", Start::Viewing, [](TransitionTest& t) { t.d().answers = {true}; app().doc->menNew(); },
     [](Snapshot& s, const QString&) { startState(s); }},
    {"NewNo", Start::Changed, [](TransitionTest& t) { t.d().answers = {false}; app().doc->menNew(); },
     [](Snapshot&, const QString&) {}},
    {"EditInViewMode", Start::Viewing, [](TransitionTest&) { app().doc->menEdit(); },
     [](Snapshot& s, const QString&) {
         s.editing = true;
         s.panelEditable = true;
         s.editEntryEnabled = false;
         s.title = titleStart + "a.pkl [Edit]";
     }},
    {"EditInEditMode", Start::Changed, [](TransitionTest&) { app().doc->menEdit(); }, [](Snapshot&, const QString&) {}},
    {"KeyInLoadedEditedFile", Start::Editing,
     [](TransitionTest&) { TransitionTest::press(app().root->T, Qt::Key_X, Qt::NoModifier, 0x78, "x"); },
     [](Snapshot& s, const QString&) {
         s.file_changed = true;
         s.panel += "x";  // the cursor stands after the opened text
         s.title = titleStart + "*a.pkl [Edit]";
     }},
    {"KeyInView", Start::Viewing,
     [](TransitionTest&) { TransitionTest::press(app().root->T, Qt::Key_X, Qt::NoModifier, 0x78, "x"); },
     [](Snapshot&, const QString&) {}},
    {"KeyInNewDocument", Start::NewWithText,
     [](TransitionTest&) { TransitionTest::press(app().root->T, Qt::Key_X, Qt::NoModifier, 0x78, "x"); },
     [](Snapshot& s, const QString&) { s.panel += "x"; }},
    {"TabInEdit", Start::Editing,
     [](TransitionTest&) { TransitionTest::press(app().root->T, Qt::Key_Tab, Qt::NoModifier, 0xff09, "\t"); },
     [](Snapshot& s, const QString&) { s.panel += "  "; }},
    {"TabInView", Start::Viewing,
     [](TransitionTest&) { TransitionTest::press(app().root->T, Qt::Key_Tab, Qt::NoModifier, 0xff09, "\t"); },
     [](Snapshot&, const QString&) {}},
};

TEST_P(TransitionTest, ChangesExactlyWhatItShould) {
    const Transition& t = GetParam();
    reach(t.start);
    // Must come before the operation, because the expected state is derived from this one.
    Snapshot expected = Snapshot::take();
    t.expect(expected, dir.path());
    t.operation(*this);
    EXPECT_EQ(Snapshot::take(), expected);

    // The invariants hold after every operation.
    const Snapshot s = Snapshot::take();
    EXPECT_EQ(s.editing, s.panelEditable);
    EXPECT_EQ(s.editing, !s.editEntryEnabled);
    EXPECT_TRUE(!s.file_changed || s.editing);
    // The placeholder title and an empty file name go together, in both directions.
    EXPECT_EQ(s.open_filetitle == "*untitled*", s.open_filename.isEmpty());
    if (s.open_filename.isEmpty()) {
        // This holds one way only: after a failed open the old file name remains while file_loaded
        // is false.
        EXPECT_FALSE(s.file_loaded);
    }
    // Putting the change star before "*untitled*" would produce this doubled form.
    EXPECT_FALSE(s.title.contains("**untitled*"));
}

// Row names become test name suffixes, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Operations, TransitionTest, ::testing::ValuesIn(transitions),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumeridge::testing
