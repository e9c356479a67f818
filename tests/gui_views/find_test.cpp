// Find in the panel: the search over a snapshot's pieces, and the find bar
// with its keys on a panel in either mode.

#include <QApplication>
#include <QLineEdit>
#include <QTextCursor>

#include "views/find_in_panel.h"
#include "views_fixture.h"
#include "widgets/find_bar.h"
#include "widgets/text_panel_content.h"

namespace lumeridge::testing {
namespace {

// Checks the search itself on a snapshot held in pieces, then the find bar's keys on a real panel.
// The first test needs no window: it puts three matches at known places, one of them across two
// pieces, and searches from chosen positions both ways. The panel tests type into the bar's field,
// send keys and wait until the selection has the expected text and start. Those starts are
// positions in the text, which can differ from the document's own.
TEST(FindInText, MatchesIgnoreCaseWrapAndStraddlePieces) {
    // "Needle" is put across the boundary between the first two pieces an
    // edit leaves, and once more near the start and the end.
    constexpr qsizetype kSize = 3 * PanelContent::kPieceSize;
    // Swaps one dot for another, so the text and its positions stay the same and only the way it
    // is held changes.
    auto edited = [](const QString& text) {
        PanelContent content;
        content.assign(text);
        content.replace(1, 1, u".");  // an edit: the text is now in pieces
        return content;
    };
    // Measures the first piece on a text of dots of the same length. A match can then be laid over
    // that boundary before the real content is built.
    qsizetype boundary = -1;
    edited(QString(kSize, QLatin1Char('.'))).snapshot().forEachPiece([&](QStringView piece) {
        if (boundary < 0)
            boundary = piece.size();
    });
    // These bounds keep the three matches apart: one at 10, one around the boundary and one 20
    // characters before the end.
    ASSERT_GT(boundary, 20);
    ASSERT_LT(boundary, kSize - 40);
    QString text(kSize, QLatin1Char('.'));
    // Three letters fall on each side: "Nee" ends the first piece and "dle" begins the next.
    const qsizetype across = boundary - 3;
    text.replace(across, 6, QStringLiteral("Needle"));
    text.replace(10, 6, QStringLiteral("NEEDLE"));
    text.replace(kSize - 20, 6, QStringLiteral("needle"));
    const PanelContent content = edited(text);
    ASSERT_GE(content.pieceCount(), 2u);
    struct Case {
        qsizetype from;
        bool backward;
        qsizetype at;
        bool wrapped;
    };
    // Going forward, starting one past a match's first character skips it, as 11 does for the
    // match at 10. Going backward, a match that begins at the start position is not taken, so 10
    // wraps to the last one.
    const Case cases[] = {
        {0, false, 10, false},           {11, false, across, false},
        {across + 1, false, kSize - 20, false}, {kSize - 19, false, 10, true},
        {kSize, true, kSize - 20, false}, {kSize - 20, true, across, false},
        {across, true, 10, false},       {10, true, kSize - 20, true},
    };
    for (const Case& c : cases) {
        const TextMatch m = findInText(content.snapshot(), QStringLiteral("neeDLE"), c.from, c.backward);
        EXPECT_EQ(m.at, c.at) << c.from << (c.backward ? " backward" : " forward");
        EXPECT_EQ(m.wrapped, c.wrapped) << c.from;
    }
    EXPECT_EQ(findInText(content.snapshot(), QStringLiteral("absent"), 0, false).at, -1);
    EXPECT_EQ(findInText(content.snapshot(), QString(), 0, false).at, -1);
}

class FindTest : public ViewsTest {
protected:
    bool needsDocument() const override { return true; }

    static QLineEdit* field() { return app().root->findBar->findChild<QLineEdit*>(); }
    // Polls for up to five seconds instead of looking once. Text and start must both fit, because
    // "abc" alone would not tell where the match is.
    static bool selected(const QString& what, int start) {
        return pumpUntil([&] {
            const QTextCursor c = app().root->T->textCursor();
            return c.selectedText() == what && app().root->T->contentPosition(c.selectionStart()) == start;
        }, 5000);
    }
};

TEST_F(FindTest, KeysFindSelectWrapAndCloseInBothModes) {
    app().root->resize(600, 300);
    app().root->show();
    // A widget has keyboard focus only in the active window, and the focus checks below depend on
    // it.
    QApplication::setActiveWindow(app().root.get());
    for (bool editable : {true, false}) {
        SCOPED_TRACE(editable ? "edit mode" : "view mode");
        app().doc->editing = editable;
        setPanel("abc xAbc\nABC", editable);
        // The search goes on from the cursor, so it is put at the start to make the match at 0 the
        // first one found.
        app().root->T->moveCursor(QTextCursor::Start);
        app().root->T->setFocus();
        press(app().root->T, Qt::Key_F, Qt::ControlModifier, 'f');
        ASSERT_TRUE(app().root->findBar->isVisible());
        ASSERT_TRUE(field()->hasFocus());
        field()->setText(QStringLiteral("abc"));
        press(field(), Qt::Key_Return);
        EXPECT_TRUE(selected("abc", 0));
        press(field(), Qt::Key_Return);
        EXPECT_TRUE(selected("Abc", 5));
        press(field(), Qt::Key_F3, Qt::NoModifier, 0xffc0);
        EXPECT_TRUE(selected("ABC", 9));
        // The matches are at 0, 5 and 9. From the last one the search goes round to 0, and the
        // next step, backward from 0, goes round to 9.
        press(field(), Qt::Key_Return);
        EXPECT_TRUE(selected("abc", 0)) << "wrapped";
        EXPECT_EQ(app().root->findBar->result(), "Wrapped around");
        press(field(), Qt::Key_F3, Qt::ShiftModifier, 0xffc0);
        EXPECT_TRUE(selected("ABC", 9)) << "backward, wrapped";
        press(field(), Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_TRUE(selected("Abc", 5));
        field()->setText(QStringLiteral("zzz"));
        press(field(), Qt::Key_Return);
        EXPECT_TRUE(pumpUntil([] { return app().root->findBar->result() == "Not found"; }, 5000));
        // Escape has to hide the bar and also give the focus back to the panel.
        press(field(), Qt::Key_Escape);
        EXPECT_FALSE(app().root->findBar->isVisible());
        EXPECT_TRUE(app().root->T->hasFocus());
        EXPECT_EQ(app().root->T->content(), "abc xAbc\nABC") << "finding never changes the text";
    }
}

// A match far into an enormous line, which the panel holds cut into
// blocks: selected by the text's positions, not the document's.
TEST_F(FindTest, AMatchInAnEnormousLineIsSelectedWhereItIs) {
    const int at = 50000;
    QString line(100000, QLatin1Char('x'));
    // Six characters replace six, so the line keeps its length and the match starts exactly at
    // 50000.
    line.replace(at, 6, QStringLiteral("needle"));
    setPanel(line, false);
    app().root->T->moveCursor(QTextCursor::Start);
    app().root->findBar->open();
    field()->setText(QStringLiteral("needle"));
    press(field(), Qt::Key_Return);
    EXPECT_TRUE(selected("needle", at));
}

}  // namespace
}  // namespace lumeridge::testing
