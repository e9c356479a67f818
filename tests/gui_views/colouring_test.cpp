// The colour tags and the colouring of the text panel.

#include <QRegularExpression>
#include <QTextBlock>

#include <thread>

#include "core/lexer/style.h"
#include "core/lexer/token_type.h"
#include "views_fixture.h"

namespace lumeridge::testing {
namespace {

// Puts short texts of Python values into the panel, colours them and reads back which tags lie on
// chosen characters. The usual path is setPanel, then recolorize, then tagsAt, which counts lines
// from 1 and columns from 0. Tags sit in the panel's TagStore, apart from the document's character
// formats and undo history, so some tests check that the document stays untouched while the store
// changes. Several tests leave out create_tags and rely on recolorize making the tags it needs.
const QString kString = QStringLiteral("Token.Literal.String.Single");
const QString kInteger = QStringLiteral("Token.Literal.Number.Integer");
const QString kPunctuation = QStringLiteral("Token.Punctuation");
const QString kWhitespace = QStringLiteral("Token.Text.Whitespace");

using ColouringTest = ViewsTest;

// Walks the default style and looks up each rule's tag under its token type name. No text is
// coloured here, so the tags and their options come from create_tags alone.
TEST_F(ColouringTest, EveryStyleEntryBecomesATagWithItsColourAndFont) {
    app().views->colouring.create_tags();
    TagStore& store = TagStore::of(app().root->T);
    int both = 0, none = 0;
    for (const core::StyleRule& rule : core::default_style().walk()) {
        const QString name = QString::fromLatin1(core::token_type_name(rule.type).data());
        SCOPED_TRACE(name.toStdString());
        const TagStore::Options* options = store.options(name);
        ASSERT_NE(options, nullptr);
        if (rule.entry.color.empty()) {
            EXPECT_TRUE(options->foreground.isEmpty());
        } else {
            // The style holds six hex digits without the #, so the length is given explicitly and
            // the # is put in front for the comparison.
            EXPECT_EQ(options->foreground, "#" + QString::fromLatin1(rule.entry.color.data(), 6));
            EXPECT_TRUE(QRegularExpression("^#[0-9a-fA-F]{6}$").match(options->foreground).hasMatch());
        }
        // A tag carries a font of its own only when its rule is bold or italic. Otherwise the
        // option stays unset.
        ASSERT_EQ(options->font.has_value(), rule.entry.bold || rule.entry.italic);
        if (options->font) {
            EXPECT_EQ(options->font->bold(), rule.entry.bold);
            EXPECT_EQ(options->font->italic(), rule.entry.italic);
            // Family and size are taken from the panel's font, so a bold or italic token differs
            // from its neighbours in style only.
            EXPECT_EQ(options->font->family(), app().root->T->font().family());
            EXPECT_EQ(options->font->pointSizeF(), app().root->T->font().pointSizeF());
        }
        both += rule.entry.bold && rule.entry.italic;
        // Counts rules with no colour, bold or italic. They have passed the lookup above as well,
        // so a count over zero shows that an entry without styling still gets a tag.
        none += rule.entry.color.empty() && !rule.entry.bold && !rule.entry.italic;
    }
    EXPECT_GT(none, 0) << "the root type has no entry of its own";
    EXPECT_EQ(store.tagNames().size(), qsizetype(core::token_type_count));
}

// With an empty panel there are no tokens, so the start-up run leaves just its two log lines,
// compared exactly and in order.
TEST_F(ColouringTest, StartUpColoursTheEmptyPanelWithoutTags) {
    app().views->colouring.colouringAtStartup();
    EXPECT_EQ(log_->lines(), QStringList({"Creating color-tags...", "Testing coloring..."}));
    EXPECT_TRUE(tagsAt(1, 0).isEmpty());
    EXPECT_TRUE(TagStore::of(app().root->T).lineFormats(1).isEmpty());
}

// One character to look at: line counts from 1, column from 0. The list must match in full, so an
// empty one means that the character has no tag.
struct TagCase {
    const char* text;
    int line, column;
    QStringList tags;
};

TEST_F(ColouringTest, TokensAreTaggedByTheirFullDottedTypeName) {
    const TagCase cases[] = {
        {"{'a': 12}", 1, 0, {kPunctuation}},
        {"{'a': 12}", 1, 1, {kString}},
        {"{'a': 12}", 1, 3, {kString}},
        {"{'a': 12}", 1, 6, {kInteger}},
        {"{'a': 12}", 1, 7, {kInteger}},
        {"{'a': 12}", 1, 8, {kPunctuation}},
        // A single space is passed over, two are a whitespace token.
        {"[1, 2]", 1, 3, {}},
        {"[1,  2]", 1, 3, {kWhitespace}},
        {"[1,  2]", 1, 4, {kWhitespace}},
        // A string over two lines ends at the column after its line break.
        {"['''ab\ncd''', 7]", 2, 0, {kString}},
        {"['''ab\ncd''', 7]", 2, 7, {kInteger}},
        {"['''ab\ncd''', 7]", 1, 6, {kString}},
        {"None", 1, 2, {"Token.Keyword.Constant"}},
        // A line break with indentation is a whitespace token of its own.
        {"[1,\n  2]", 1, 3, {kWhitespace}},
        {"[1,\n  2]", 2, 1, {kWhitespace}},
        {"[1,\n  2]", 2, 2, {kInteger}},
    };
    app().views->colouring.create_tags();
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Placing the text anew drops the tags of the case before. This matters for "[1, 2]": its
        // single space at column 3 is passed over by the colouring, so a tag left there would stay
        // and fail the case.
        setPanel(QString::fromUtf8(c.text));
        app().views->colouring.recolorize();
        EXPECT_EQ(tagsAt(c.line, c.column), c.tags) << c.line << "." << c.column;
    }
}

TEST_F(ColouringTest, ASingleSpaceKeepsTheTagItHadBefore) {
    setPanel("'a b'");
    app().views->colouring.recolorize();
    ASSERT_EQ(tagsAt(1, 2), QStringList{kString});
    // Removing the quotes leaves the space between two names: it keeps the
    // string's tag, as a single space is never re-tagged.
    QTextCursor cursor(app().root->T->document());
    // The closing quote goes first, while it is still at position 4. Deleting the opening quote
    // before it would move it to 3.
    cursor.setPosition(4);
    cursor.deleteChar();
    cursor.setPosition(0);
    cursor.deleteChar();
    ASSERT_EQ(app().root->T->content(), "a b");
    app().views->colouring.recolorize();
    EXPECT_EQ(tagsAt(1, 0), QStringList{"Token.Name"});
    EXPECT_EQ(tagsAt(1, 1), QStringList{kString});
    EXPECT_EQ(tagsAt(1, 2), QStringList{"Token.Name"});
}

TEST_F(ColouringTest, OnlyTheTagsAtATokensFirstCharacterAreRemoved) {
    setPanel("'abcdef'");
    TagStore& store = TagStore::of(app().root->T);
    // The end column is exclusive: this covers columns 0 and 1, and the next tag covers 3 and 4.
    // That is why column 5 is expected to show the string's tag alone.
    store.add("first", {1, 0}, {1, 2});
    store.add("inner", {1, 3}, {1, 5});
    app().views->colouring.recolorize();
    EXPECT_EQ(tagsAt(1, 0), QStringList{kString});
    EXPECT_EQ(tagsAt(1, 1), QStringList{kString}) << "removed over the whole token";
    EXPECT_EQ(tagsAt(1, 3), QStringList({"inner", kString})) << "began inside the token: stays";
    EXPECT_EQ(tagsAt(1, 5), QStringList{kString});
}

TEST_F(ColouringTest, AReadOnlyPanelIsColouredLikeAnEditableOne) {
    setPanel("[1, 'x']", false);
    ASSERT_FALSE(app().root->T->isEditable());
    app().views->colouring.recolorize();
    EXPECT_EQ(tagsAt(1, 1), QStringList{kInteger});
    EXPECT_EQ(tagsAt(1, 4), QStringList{kString});
    EXPECT_EQ(app().root->T->content(), "[1, 'x']");
}

TEST_F(ColouringTest, ColouringLeavesTheTextAndItsUndoHistoryAlone) {
    setPanel("");
    // Typed through the cursor instead of placed by setPanel, so that the history holds a step to
    // count and to undo later.
    app().root->T->insertAtCursor("{'k': [1, 2.5, None]}");
    const int undoSteps = app().root->T->document()->availableUndoSteps();
    ASSERT_GT(undoSteps, 0);
    const bool modified = app().root->T->document()->isModified();
    app().views->colouring.create_tags();
    app().views->colouring.recolorize();
    // The second run meets text that is already tagged, and replacing those tags must not leave a
    // trace in the document either.
    app().views->colouring.recolorize();
    EXPECT_EQ(app().root->T->document()->availableUndoSteps(), undoSteps);
    EXPECT_EQ(app().root->T->document()->isModified(), modified);
    // No character format of the document carries a colour.
    for (QTextBlock b = app().root->T->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            EXPECT_FALSE(it.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
    // A single undo has to take out the typed text. Had a colouring added a step of its own, this
    // would undo that step and leave the text standing.
    app().root->T->undo();
    EXPECT_EQ(app().root->T->content(), "");
}

TEST_F(ColouringTest, TagsMoveWithTheTextAndInsertedTextTakesTagsFromBothSides) {
    setPanel("x = 'abc', 1");
    app().views->colouring.recolorize();
    QTextCursor cursor(app().root->T->document());
    cursor.insertText("yy\n");  // a line before everything
    EXPECT_TRUE(tagsAt(1, 0).isEmpty());
    EXPECT_EQ(tagsAt(2, 5), QStringList{kString});
    EXPECT_EQ(tagsAt(2, 11), QStringList{kInteger});
    // Column 6 lies between a and b, both tagged as string, so ZZ takes that tag at columns 6 and
    // 7. The number moves from column 11 to 13.
    cursor.setPosition(3 + 6);  // inside the string, after its a
    cursor.insertText("ZZ");
    EXPECT_EQ(tagsAt(2, 6), QStringList{kString});
    EXPECT_EQ(tagsAt(2, 7), QStringList{kString});
    EXPECT_EQ(tagsAt(2, 13), QStringList{kInteger});
    // Column 14 is the end of the line: the number is on the left and nothing on the right, so the
    // 5 stays untagged until the next colouring.
    cursor.setPosition(3 + 14);  // after the number: only one side is tagged
    cursor.insertText("5");
    EXPECT_TRUE(tagsAt(2, 14).isEmpty());
    // Joining the lines keeps each part's tags.
    cursor.setPosition(2);
    // Removes the line break after yy. The columns of the former second line grow by 2: the a goes
    // from 5 to 7, the number from 13 to 15, the untagged 5 from 14 to 16.
    cursor.deleteChar();
    EXPECT_EQ(app().root->T->content(), "yyx = 'aZZbc', 15");
    EXPECT_EQ(tagsAt(1, 7), QStringList{kString});
    EXPECT_EQ(tagsAt(1, 15), QStringList{kInteger});
    EXPECT_TRUE(tagsAt(1, 16).isEmpty());
}

TEST_F(ColouringTest, FormatsShowTheNewestTagsOptions) {
    app().views->colouring.create_tags();
    setPanel("[None, 'a']");
    app().views->colouring.recolorize();
    TagStore& store = TagStore::of(app().root->T);
    const auto formats = store.lineFormats(1);
    const TagStore::Options* constant = store.options("Token.Keyword.Constant");
    ASSERT_NE(constant, nullptr);
    bool found = false;
    for (const auto& f : formats) {
        // None follows the bracket, so its range starts at column 1 and is 4 long.
        if (f.start == 1) {
            found = true;
            EXPECT_EQ(f.length, 4);
            // The style decides whether this tag has a colour or a font, so only the options that
            // are set are compared.
            if (!constant->foreground.isEmpty())
                EXPECT_EQ(f.format.foreground().color(), QColor(constant->foreground));
            if (constant->font)
                EXPECT_EQ(f.format.fontWeight(), constant->font->weight());
        }
    }
    EXPECT_TRUE(found);
    // Painting hands the formats to the visible lines' layouts.
    app().root->resize(600, 400);
    app().root->show();
    // The layout gets its formats when the panel is painted, which takes turns of the event loop,
    // hence the wait.
    EXPECT_TRUE(pumpUntil([&] { return !app().root->T->document()->firstBlock().layout()->formats().isEmpty(); }, 5000));
    EXPECT_EQ(app().root->T->document()->firstBlock().layout()->formats().size(), formats.size());
    // Neither the formats handed over nor a change of font or mode reach the tags.
    QFont font = app().root->T->font();
    font.setPointSize(font.pointSize() + 3);
    app().root->T->setFont(font);
    app().root->T->setEditable(false);
    app().root->T->document()->setDefaultFont(font);
    QCoreApplication::processEvents();
    EXPECT_EQ(tagsAt(1, 1), QStringList{"Token.Keyword.Constant"});
    EXPECT_EQ(store.lineFormats(1).size(), formats.size());
}

// Colours the same text twice, first on the GUI thread for reference and then on a worker, and
// compares samples of the tags.
TEST_F(ColouringTest, AColouringOnAWorkerTagsLikeOneOnTheGuiThread) {
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("{'k%1': [%1, 'v', None, 2.5]},\n").arg(i);
    setPanel(text);
    app().views->colouring.recolorize();
    std::vector<QStringList> expected;
    // Samples 31 lines at 10 columns each, 310 positions spread over the text, instead of checking
    // each character.
    for (int line = 1; line <= 3000; line += 97)
        for (int column = 0; column < 30; column += 3)
            expected.push_back(tagsAt(line, column));
    setPanel(text);
    // Makes sure the reference run's tags are gone. Otherwise the comparison would pass even if
    // the worker tagged nothing.
    ASSERT_TRUE(tagsAt(1, 1).isEmpty());
    std::atomic<bool> done{false};
    startWorker([&] {
        app().views->colouring.recolorize();
        done = true;
    });
    // The GUI thread keeps handling events while the worker colours, and reads the tags only after
    // the flag is set.
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    // Walks the positions in the same order as the reference loop, since the expected lists are
    // matched by index alone.
    std::size_t i = 0;
    for (int line = 1; line <= 3000; line += 97)
        for (int column = 0; column < 30; column += 3)
            EXPECT_EQ(tagsAt(line, column), expected[i++]) << line << "." << column;
}

}  // namespace
}  // namespace lumeridge::testing
