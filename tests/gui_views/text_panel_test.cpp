// The text panel's copy of its text following every kind of edit, and its
// layout laying out only the lines that change.

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <random>

#include "views_fixture.h"

namespace lumeridge::testing {
namespace {

using TextPanelTest = ViewsTest;

void expectCopyMatchesDocument(int step) {
    const QString plain = app().root->T->toPlainText();
    ASSERT_EQ(app().root->T->content(), plain) << step;
    ASSERT_EQ(app().root->T->snapshot().toString(), plain) << step;
    ASSERT_EQ(app().root->T->text(), plain + QLatin1Char('\n')) << step;
}

TEST_F(TextPanelTest, TheCopyFollowsEditsUndoAndRedo) {
    QString start;
    for (int i = 0; i < 2000; ++i)
        start += QStringLiteral("  {'key%1': [%1, 'value'], 'x': None},\n").arg(i);
    app().root->T->load(start);
    app().root->T->setEditable(true);
    expectCopyMatchesDocument(-1);

    std::mt19937 rng(5);
    const QStringList inserts = {QStringLiteral("a"), QStringLiteral("\n"), QStringLiteral("x\ny\n"),
                                 QStringLiteral("\u00e9"), QString::fromUcs4(U"\U0001F600"),
                                 QStringLiteral("tab\tand\u00a0nbsp"), QStringLiteral("sep\u2029arated")};
    for (int step = 0; step < 200; ++step) {
        QTextCursor cursor(app().root->T->document());
        const int size = app().root->T->document()->characterCount() - 1;
        cursor.setPosition(std::uniform_int_distribution<int>(0, size)(rng));
        switch (step % 5) {
        case 0:
        case 1:
            cursor.insertText(inserts[std::uniform_int_distribution<int>(0, int(inserts.size()) - 1)(rng)]);
            break;
        case 2:
            cursor.setPosition(std::min(size, cursor.position() + std::uniform_int_distribution<int>(1, 90)(rng)),
                               QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            break;
        case 3:
            app().root->T->undo();
            break;
        case 4:
            app().root->T->redo();
            break;
        }
        expectCopyMatchesDocument(step);
    }
    app().root->T->deleteAll();
    expectCopyMatchesDocument(1000);
}

TEST_F(TextPanelTest, ALoadedTextQtStoresDifferentlyIsReadBackAsQtHasIt) {
    // A line separator, a no-break space and a carriage return: the
    // document keeps them in its own way.
    app().root->T->load(QStringLiteral("a\u2028b\u00a0c\r\nd"));
    EXPECT_EQ(app().root->T->content(), app().root->T->toPlainText());
    app().root->T->load(QStringLiteral("plain\ntext"));
    EXPECT_EQ(app().root->T->content(), QStringLiteral("plain\ntext"));
    const std::vector<std::uint32_t> lengths = app().root->T->lineLengths();
    EXPECT_EQ(lengths, (std::vector<std::uint32_t>{5, 4}));
}

TEST_F(TextPanelTest, AChangeWithinALineLaysOutThatLineAlone) {
    QString text;
    for (int i = 0; i < 50; ++i)
        text += QStringLiteral("line %1 with some words on it\n").arg(i);
    app().root->T->load(text);
    app().root->T->setEditable(true);
    app().root->resize(900, 400);
    app().root->show();
    QCoreApplication::processEvents();
    QTextDocument* doc = app().root->T->document();
    const QTextBlock second = doc->findBlockByNumber(1);
    const QTextBlock third = doc->findBlockByNumber(2);
    ASSERT_GT(second.layout()->lineCount(), 0);
    ASSERT_GT(third.layout()->lineCount(), 0);

    // A change of formats only (as the colouring makes) leaves the next
    // line's layout in place.
    QTextLayout::FormatRange range{0, 4, QTextCharFormat()};
    range.format.setFontWeight(QFont::Bold);
    second.layout()->setFormats({range});
    doc->markContentsDirty(second.position(), second.length());
    EXPECT_GT(third.layout()->lineCount(), 0);

    // Typing a long run into the line wraps it over more lines, and the
    // document counts them.
    const int linesBefore = doc->lineCount();
    const int ownLinesBefore = second.layout()->lineCount();
    QTextCursor cursor(second);
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QString(300, QLatin1Char('w')));
    EXPECT_GT(second.layout()->lineCount(), ownLinesBefore);
    EXPECT_EQ(doc->lineCount(), linesBefore + second.layout()->lineCount() - ownLinesBefore);
    EXPECT_GT(third.layout()->lineCount(), 0);
    // Each laid-out line stays within the panel's width.
    for (int i = 0; i < second.layout()->lineCount(); ++i)
        EXPECT_LE(second.layout()->lineAt(i).naturalTextWidth(), app().root->T->viewport()->width());
}

}  // namespace
}  // namespace lumeridge::testing
