// A large text placed with many lines to a document block: the text, the
// tags, the formats each block shows, the view's line count and the
// selection of a line stay those of the text's own lines.

#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <memory>
#include <string>

#include "colour/tag_lines.h"
#include "views/tag_store.h"
#include "views_fixture.h"
#include "widgets/text_panel_lines.h"

namespace lumeridge::testing {
namespace {

const QString kString = QStringLiteral("Token.Literal.String.Single");
const QString kInteger = QStringLiteral("Token.Literal.Number.Integer");

using GroupedLinesTest = ViewsTest;

// Lines of the form x = 'abc', N: a string from column 4, a number from 11;
// enough of them to be placed many to a block.
QString largeText(int lines = 6000) {
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("x = 'abc', %1\n").arg(i % 10);
    text.chop(1);
    return text;
}

void loadLarge() {
    app().root->T->load(largeText());
    ASSERT_LT(app().root->T->document()->blockCount(), 6000 / 2);
}

int positionOf(int line, int column) {
    const QString plain = app().root->T->toPlainText();
    int at = 0;
    for (int l = 1; l < line; ++l)
        at = int(plain.indexOf(u'\n', at)) + 1;
    return at + column;
}

TEST(TagLinesPositions, APositionIsFoundOnItsLine) {
    TagLines lines;
    const std::vector<std::uint32_t> lengths = {3, 0, 5};
    lines.assignLengths(lengths);
    struct Row {
        std::uint64_t position;
        int line;
        std::uint32_t column;
    };
    // "abc\n\nfghij": the line break is the column after a line's end.
    for (const Row& r : {Row{0, 0, 0}, Row{3, 0, 3}, Row{4, 1, 0}, Row{5, 2, 0}, Row{10, 2, 5}, Row{99, 2, 5}}) {
        const auto [line, column] = lines.lineAt(r.position);
        EXPECT_EQ(line, r.line) << r.position;
        EXPECT_EQ(column, r.column) << r.position;
    }
    // Across chunks.
    std::vector<std::uint32_t> many(3 * TagLines::kChunkLines + 7, 2);
    lines.assignLengths(many);
    const auto [line, column] = lines.lineAt(3 * (2 * TagLines::kChunkLines + 5) + 1);
    EXPECT_EQ(line, 2 * TagLines::kChunkLines + 5);
    EXPECT_EQ(column, 1u);
}

TEST_F(GroupedLinesTest, ALargeTextKeepsItsLinesInFewerBlocks) {
    const int lineCount = 6000;
    const QString text = largeText(lineCount);
    ASSERT_GE(text.size(), kGroupedFrom);
    app().root->T->load(text);
    QTextDocument* doc = app().root->T->document();
    EXPECT_EQ(doc->blockCount(), (lineCount + kLinesPerBlock - 1) / kLinesPerBlock);
    EXPECT_EQ(app().root->T->toPlainText(), text);
    EXPECT_EQ(app().root->T->content(), text);
    // Until blocks are laid out, the view counts every line of the text.
    EXPECT_EQ(doc->lineCount(), lineCount);
    EXPECT_EQ(TagStore::of(app().root->T).lineCount(), lineCount);

    // A text with carriage returns: each CR LF stays one line break.
    QString crlf = text;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    app().root->T->load(crlf);
    EXPECT_EQ(app().root->T->content().count(u'\n'), lineCount - 1);
    EXPECT_EQ(TagStore::of(app().root->T).lineCount(), lineCount);
}

TEST_F(GroupedLinesTest, ATextPlacedFromUtf8IsTheTextPlacedFromUtf16) {
    const QString base = largeText();
    const QString variants[] = {
        base,
        QString(base).replace(QStringLiteral("abc"), QStringLiteral("\u00e9\U0001F600")),
        QString(base).replace(QStringLiteral("\n"), QStringLiteral("\r\n")),
        QString(base).replace(QStringLiteral("x = "), QStringLiteral("\u2028\u00a0")),
        QString(base) + QStringLiteral("\n"),
    };
    for (const QString& text : variants) {
        app().root->T->load(text);
        const QString placed = app().root->T->toPlainText();
        const std::vector<std::uint32_t> lengths = lineLengthsOf(placed);
        app().root->T->loadUtf8(std::make_shared<const std::string>(text.toStdString()));
        ASSERT_EQ(app().root->T->toPlainText(), placed);
        EXPECT_EQ(TagStore::of(app().root->T).lineCount(), int(lengths.size()));
        EXPECT_EQ(app().root->T->content(), placed);
        EXPECT_EQ(app().root->T->lineLengths(), lengths);

        // After an edit the UTF-8 placed is no longer the text.
        const auto loaded = std::make_shared<const std::string>(text.toStdString());
        app().root->T->loadUtf8(loaded);
        // (Kept as it was placed where the document keeps the text as it is.)
        if (text == placed)
            EXPECT_EQ(app().root->T->snapshot().utf8(), loaded.get());
        app().root->T->setEditable(true);
        QTextCursor cursor(app().root->T->document());
        cursor.setPosition(app().root->T->document()->characterCount() / 2);
        cursor.insertText(QStringLiteral("Z\n"));
        EXPECT_EQ(app().root->T->snapshot().utf8(), nullptr);
        EXPECT_EQ(app().root->T->content(), app().root->T->toPlainText());
        // Read whole, the copy is one string again: the edited text.
        ASSERT_NE(app().root->T->snapshot().utf8(), nullptr);
        EXPECT_EQ(*app().root->T->snapshot().utf8(), app().root->T->toPlainText().toStdString());
        app().root->T->setEditable(false);
    }
}

// A colouring of an edited text joins its pieces into one string, which
// the panel keeps in their place while it holds that text still.
TEST_F(GroupedLinesTest, AnEditedTextIsHeldInTheStringTheColouringJoined) {
    loadLarge();
    app().root->T->setEditable(true);
    QTextCursor cursor(app().root->T->document());
    cursor.setPosition(positionOf(3000, 4));
    cursor.insertText(QStringLiteral("\u00e9\U0001F600 "));
    ASSERT_EQ(app().root->T->snapshot().utf8(), nullptr);
    app().views->colouring.recolorize();
    const std::string* joined = app().root->T->snapshot().utf8();
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(*joined, app().root->T->toPlainText().toStdString());
    EXPECT_EQ(app().root->T->content(), app().root->T->toPlainText());
    EXPECT_EQ(tagsAt(3000, 8), QStringList{kString});

    // Joined for a revision the panel has moved on from, it is refused.
    const std::uint64_t before = app().root->T->revision();
    auto stale = std::make_shared<const std::string>(*joined);
    cursor.insertText(QStringLiteral("9"));
    EXPECT_FALSE(app().root->T->adoptJoinedUtf8(before, stale, PanelContent::runsOf(*stale)));
    EXPECT_EQ(app().root->T->content(), app().root->T->toPlainText());
    app().root->T->setEditable(false);
}

TEST_F(GroupedLinesTest, TagsFollowTheTextsLinesInsideABlock) {
    loadLarge();
    app().root->T->setEditable(true);
    app().views->colouring.recolorize();
    // Line 100 is in the middle of the second block.
    EXPECT_EQ(tagsAt(100, 5), QStringList{kString});
    EXPECT_EQ(tagsAt(100, 11), QStringList{kInteger});

    QTextCursor cursor(app().root->T->document());
    cursor.setPosition(positionOf(100, 0));
    cursor.insertText(QStringLiteral("yy\n"));
    EXPECT_TRUE(tagsAt(100, 0).isEmpty());
    EXPECT_EQ(tagsAt(101, 5), QStringList{kString});
    EXPECT_EQ(tagsAt(101, 11), QStringList{kInteger});
    EXPECT_EQ(tagsAt(99, 11), QStringList{kInteger});

    // Joining two lines inside a block keeps each part's tags.
    cursor.setPosition(positionOf(101, 0) - 1);
    cursor.deleteChar();
    EXPECT_EQ(tagsAt(100, 2 + 5), QStringList{kString});
    EXPECT_EQ(tagsAt(100, 2 + 11), QStringList{kInteger});
    EXPECT_EQ(TagStore::of(app().root->T).lineCount(), app().root->T->content().count(u'\n') + 1);
}

TEST_F(GroupedLinesTest, ABlockShowsTheFormatsOfEachOfItsLines) {
    app().views->colouring.create_tags();
    loadLarge();
    app().views->colouring.recolorize();
    const QTextBlock block = app().root->T->document()->findBlockByNumber(1);
    const auto formats = TagStore::of(app().root->T).blockFormats(block);
    // The third line of the block starts after two lines and their breaks.
    const int lineStart = 2 * int(QStringLiteral("x = 'abc', 0").size() + 1);
    auto coloured = [&](int column) {
        for (const auto& range : formats)
            if (range.start <= column && column < range.start + range.length)
                return range.format.foreground().color().name();
        return QString();
    };
    const QString stringColour = coloured(5);
    EXPECT_FALSE(stringColour.isEmpty());
    EXPECT_EQ(coloured(lineStart + 5), stringColour);
    EXPECT_NE(coloured(lineStart + 11), QString());
    EXPECT_NE(coloured(lineStart + 11), stringColour);
}

TEST_F(GroupedLinesTest, ATripleClickSelectsOneLine) {
    loadLarge();
    app().root->resize(900, 400);
    app().root->show();
    QCoreApplication::processEvents();
    // The fourth line of the first block.
    const QRect line = app().root->T->cursorRect([] {
        QTextCursor c(app().root->T->document());
        c.setPosition(positionOf(4, 3));
        return c;
    }());
    const QPoint at = line.center();
    QTest::mouseDClick(app().root->T->viewport(), Qt::LeftButton, {}, at);
    QTest::mousePress(app().root->T->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(app().root->T->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(app().root->T->verticalScrollBar()->value(), 0);
    EXPECT_EQ(app().root->T->textCursor().selectionStart(), positionOf(4, 0));
    EXPECT_EQ(app().root->T->textCursor().selectionEnd(), positionOf(5, 0));
}

TEST_F(GroupedLinesTest, ANewWidthKeepsTheViewWhereItWasAndEveryLineCounted) {
    // Lines too short to wrap at either width, so every line is one line of
    // the view whether its block was laid out or not.
    app().root->resize(900, 400);
    app().root->show();
    QCoreApplication::processEvents();
    loadLarge();
    QCoreApplication::processEvents();
    TextPanel& panel = *app().root->T;
    QTextDocument* doc = panel.document();
    QTextCursor middle(doc);
    middle.setPosition(positionOf(3000, 0));
    panel.setTextCursor(middle);
    panel.centerCursor();
    QCoreApplication::processEvents();
    const int top = panel.cursorForPosition(QPoint(0, 0)).blockNumber();
    ASSERT_GT(top, 10);
    for (const int width : {1100, 700}) {
        SCOPED_TRACE(width);
        app().root->resize(width, 400);
        // The lines come back over a few turns of the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return doc->lineCount() == 6000; }, 5000)) << doc->lineCount();
        EXPECT_EQ(panel.cursorForPosition(QPoint(0, 0)).blockNumber(), top);
        EXPECT_EQ(panel.verticalScrollBar()->maximum() + panel.verticalScrollBar()->pageStep(), 6000);
    }
    // Line breaks typed into the first block and the middle one add blocks:
    // the counts of those after them move along.
    for (const int line : {2, 3000}) {
        QTextCursor at(doc);
        at.setPosition(positionOf(line, 2));
        at.insertText(QStringLiteral("\n"));
    }
    QCoreApplication::processEvents();
    app().root->resize(1000, 400);
    EXPECT_TRUE(QTest::qWaitFor([&] { return doc->lineCount() == 6002; }, 5000)) << doc->lineCount();
}

}  // namespace
}  // namespace lumeridge::testing
