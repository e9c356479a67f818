// A line far longer than a screen, held by the document as several blocks:
// the panel's content, its positions, its keys, copying and pasting, undo
// and the colouring all go by the text, as if the line were one block.

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "views/tag_store.h"
#include "views_fixture.h"
#include "widgets/short_text_delegate.h"
#include "widgets/text_panel_lines.h"

namespace lumeridge::testing {
namespace {

// Types into the panel, as the document's key handler sees it.
class LongLineTest : public ViewsTest {
protected:
    bool needsDocument() const override { return true; }
};

constexpr int kCut = int(kSoftBreakEvery);

// A short line, then one of three cuts and a bit, every character telling
// its column, then a short line.
QString longText() {
    QString line;
    for (int i = 0; i < 3 * kCut + 100; ++i)
        line += QChar(u'a' + i % 23);
    return QStringLiteral("first\n") + line + QStringLiteral("\nlast");
}

// Where the long line starts, and the content position of its n-th cut.
constexpr int kLineStart = 6;
int cutAt(int n) { return kLineStart + n * kCut; }

// Shown, so that keys that move by what is shown lay the text out.
void load(const QString& text, bool editable = true) {
    if (!app().root->isVisible()) {
        app().root->resize(900, 400);
        app().root->show();
    }
    app().root->T->load(text);
    app().root->T->setEditable(editable);
    QCoreApplication::processEvents();
}

// Puts the cursor at content position `at`; on a cut, `before` puts it at
// the end of the block before the cut rather than at the start of the next.
void placeCursor(int at, bool before = false) {
    QTextCursor cursor(app().root->T->document());
    cursor.setPosition(app().root->T->documentPosition(at) - (before ? 1 : 0));
    app().root->T->setTextCursor(cursor);
}

void expectContent(const QString& expected, const char* what) {
    ASSERT_EQ(app().root->T->content().size(), expected.size()) << what;
    EXPECT_TRUE(app().root->T->content() == expected) << what;
    EXPECT_TRUE(app().root->T->snapshot().toString() == expected) << what;
    EXPECT_EQ(app().root->T->contentSize(), expected.size()) << what;
}

// The document's plain text has a line break more for every block that
// continues a line, and nothing else.
void expectCutsMatchTheDocument(const char* what) {
    int continuing = 0;
    for (QTextBlock b = app().root->T->document()->begin(); b.isValid(); b = b.next())
        continuing += continuesLine(b) ? 1 : 0;
    EXPECT_EQ(app().root->T->toPlainText().size() - app().root->T->content().size(), continuing) << what;
}

TEST_F(LongLineTest, TheDocumentCutsALongLineButTheContentIsTheText) {
    const QString text = longText();
    load(text);
    QTextDocument* doc = app().root->T->document();
    // The first line, three blocks of the long one, the last line.
    ASSERT_EQ(doc->blockCount(), 6);
    expectContent(text, "loaded");
    for (int n = 1; n <= 3; ++n) {
        const QTextBlock after = doc->findBlock(app().root->T->documentPosition(cutAt(n)));
        EXPECT_TRUE(continuesLine(after)) << n;
        EXPECT_EQ(after.position(), app().root->T->documentPosition(cutAt(n)));
        EXPECT_EQ(app().root->T->contentPosition(after.position()), cutAt(n));
        EXPECT_EQ(app().root->T->contentPosition(after.position() - 1), cutAt(n));
        EXPECT_EQ(after.text().at(0), text.at(cutAt(n))) << n;
    }
    EXPECT_EQ(app().root->T->lineLengths(), (std::vector<std::uint32_t>{5, std::uint32_t(3 * kCut + 100), 4}));
    // Loaded from UTF-8 the same.
    app().root->T->loadUtf8(std::make_shared<const std::string>(text.toStdString()));
    EXPECT_EQ(doc->blockCount(), 6);
    expectContent(text, "loaded from UTF-8");
}

// An edit at a content position by the panel's own means, the content it
// should leave, and whether it keeps the document's blocks.
struct Edit {
    const char* what;
    int at;
    bool beforeCut;  // the cursor at the end of the block before the cut
    std::function<void()> apply;
    std::function<QString(QString)> expected;
};

TEST_F(LongLineTest, EditsAroundCutsGiveTheTextAndUndoBackToIt) {
    const QString text = longText();
    auto typed = [](const QString& s) { return [s] { QTest::keyClicks(app().root->T, s); }; };
    auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { return [k, m] { QTest::keyClick(app().root->T, k, m); }; };
    auto inserted = [](int at, const QString& s) { return [at, s](QString t) { return t.insert(at, s); }; };
    auto removed = [](int at, int n) { return [at, n](QString t) { return t.remove(at, n); }; };
    const int mid = cutAt(1) + 4000;
    const int lineEnd = kLineStart + 3 * kCut + 100;
    const std::vector<Edit> edits = {
        {"typing mid-block", mid, false, typed(QStringLiteral("xyz")), inserted(mid, QStringLiteral("xyz"))},
        {"typing after a cut", cutAt(2), false, typed(QStringLiteral("xyz")), inserted(cutAt(2), QStringLiteral("xyz"))},
        {"typing before a cut", cutAt(2), true, typed(QStringLiteral("xyz")), inserted(cutAt(2), QStringLiteral("xyz"))},
        {"typing at the line's end", lineEnd, false, typed(QStringLiteral("xyz")), inserted(lineEnd, QStringLiteral("xyz"))},
        {"Return after a cut", cutAt(1), false, key(Qt::Key_Return), inserted(cutAt(1), QStringLiteral("\n"))},
        {"Return before a cut", cutAt(1), true, key(Qt::Key_Return), inserted(cutAt(1), QStringLiteral("\n"))},
        {"Return mid-block", mid, false, key(Qt::Key_Return), inserted(mid, QStringLiteral("\n"))},
        {"Tab after a cut", cutAt(3), false, key(Qt::Key_Tab), inserted(cutAt(3), QStringLiteral("  "))},
        {"Backspace after a cut", cutAt(2), false, key(Qt::Key_Backspace), removed(cutAt(2) - 1, 1)},
        {"Backspace before a cut", cutAt(2), true, key(Qt::Key_Backspace), removed(cutAt(2) - 1, 1)},
        {"Delete before a cut", cutAt(2), true, key(Qt::Key_Delete), removed(cutAt(2), 1)},
        {"Delete after a cut", cutAt(2), false, key(Qt::Key_Delete), removed(cutAt(2), 1)},
        {"deleting a selection over two cuts",
         cutAt(1) - 10, false,
         [] {
             QTextCursor c = app().root->T->textCursor();
             c.setPosition(app().root->T->documentPosition(cutAt(3) + 10), QTextCursor::KeepAnchor);
             app().root->T->setTextCursor(c);
             QTest::keyClick(app().root->T, Qt::Key_Delete);
         },
         removed(cutAt(1) - 10, 2 * kCut + 20)},
        {"pasting a long line", mid, false,
         [] {
             QApplication::clipboard()->setText(QString(2 * kCut + 5, QLatin1Char('p')) + QStringLiteral("\nq"));
             app().root->T->paste();
         },
         inserted(mid, QString(2 * kCut + 5, QLatin1Char('p')) + QStringLiteral("\nq"))},
    };
    for (const Edit& e : edits) {
        load(text);
        const int blocks = app().root->T->document()->blockCount();
        placeCursor(e.at, e.beforeCut);
        e.apply();
        const QString after = e.expected(text);
        expectContent(after, e.what);
        expectCutsMatchTheDocument(e.what);
        app().root->T->undo();
        expectContent(text, e.what);
        EXPECT_EQ(app().root->T->document()->blockCount(), blocks) << e.what;
        app().root->T->redo();
        expectContent(after, e.what);
        // The tags follow the edits by content positions.
        EXPECT_EQ(TagStore::of(app().root->T).lineCount(), after.count(QLatin1Char('\n')) + 1) << e.what;
    }
}

TEST_F(LongLineTest, ArrowsPassOneCharacterAtATimeOverACut) {
    const QString text = longText();
    load(text);
    placeCursor(cutAt(1) - 1);
    for (int step = 1; step <= 3; ++step) {
        press(app().root->T, Qt::Key_Right);
        EXPECT_EQ(app().root->T->contentPosition(app().root->T->textCursor().position()), cutAt(1) - 1 + step) << step;
    }
    for (int step = 1; step <= 3; ++step) {
        press(app().root->T, Qt::Key_Left);
        EXPECT_EQ(app().root->T->contentPosition(app().root->T->textCursor().position()), cutAt(1) + 2 - step) << step;
    }
}

TEST_F(LongLineTest, ViewModeKeepsTheTextAtACut) {
    const QString text = longText();
    load(text, false);
    for (const bool before : {false, true}) {
        placeCursor(cutAt(1), before);
        for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Tab, Qt::Key_A})
            press(app().root->T, key, Qt::NoModifier, 0, key == Qt::Key_A ? QStringLiteral("a") : QString());
        expectContent(text, before ? "before the cut" : "after the cut");
    }
}

TEST_F(LongLineTest, CopyingOverCutsGivesTheText) {
    const QString text = longText();
    load(text, false);
    struct Span {
        int from, to;
    };
    for (const Span s : {Span{cutAt(1) - 5, cutAt(1) + 5}, Span{cutAt(1) - 1, cutAt(3) + 1}, Span{0, int(text.size())},
                         Span{cutAt(2), cutAt(2) + 10}}) {
        QTextCursor c(app().root->T->document());
        c.setPosition(app().root->T->documentPosition(s.from));
        c.setPosition(app().root->T->documentPosition(s.to), QTextCursor::KeepAnchor);
        app().root->T->setTextCursor(c);
        app().root->T->copy();
        EXPECT_TRUE(QApplication::clipboard()->text() == text.mid(s.from, s.to - s.from)) << s.from << ".." << s.to;
    }
    // Shift+Right over a cut selects one character of the text.
    app().root->T->setEditable(true);
    placeCursor(cutAt(2) - 1);
    press(app().root->T, Qt::Key_Right, Qt::ShiftModifier);
    press(app().root->T, Qt::Key_Right, Qt::ShiftModifier);
    app().root->T->copy();
    EXPECT_TRUE(QApplication::clipboard()->text() == text.mid(cutAt(2) - 1, 2));
}

TEST_F(LongLineTest, ATripleClickSelectsTheWholeLine) {
    const QString text = longText();
    load(text, false);
    // Into the second block of the long line, in view.
    QTextCursor c(app().root->T->document());
    c.setPosition(app().root->T->documentPosition(cutAt(1) + 10));
    app().root->T->setTextCursor(c);
    app().root->T->ensureCursorVisible();
    QCoreApplication::processEvents();
    const QPoint at = app().root->T->cursorRect().center();
    QTest::mouseDClick(app().root->T->viewport(), Qt::LeftButton, {}, at);
    QTest::mousePress(app().root->T->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(app().root->T->viewport(), Qt::LeftButton, {}, at);
    const QTextCursor selected = app().root->T->textCursor();
    EXPECT_EQ(app().root->T->contentPosition(selected.selectionStart()), kLineStart);
    // With its line break.
    EXPECT_EQ(app().root->T->contentPosition(selected.selectionEnd()), kLineStart + 3 * kCut + 101);
}

// Every character's format as the blocks show it, against the line's own.
void expectBlockFormatsMatchTheLine(int line, const char* what) {
    const TagStore& store = TagStore::of(app().root->T);
    const QList<QTextLayout::FormatRange> lineRanges = store.lineFormats(line);
    const std::vector<std::uint32_t> lengths = app().root->T->lineLengths();
    int lineStart = 0;
    for (int l = 1; l < line; ++l)
        lineStart += int(lengths[std::size_t(l - 1)]) + 1;
    const int length = int(lengths[std::size_t(line - 1)]);
    // The line shows several formats, so that one shifted would be seen.
    QList<QTextCharFormat> distinct;
    for (const auto& r : lineRanges)
        if (!distinct.contains(r.format))
            distinct.append(r.format);
    ASSERT_GE(distinct.size(), 2) << what;
    std::vector<QTextCharFormat> expected(static_cast<std::size_t>(length));
    std::vector<QTextCharFormat> shown(expected.size());
    for (const auto& r : lineRanges)
        for (int i = r.start; i < r.start + r.length; ++i)
            expected[std::size_t(i)] = r.format;
    int blocks = 0;
    for (QTextBlock b = app().root->T->document()->findBlock(app().root->T->documentPosition(lineStart));
         b.isValid() && app().root->T->contentPosition(b.position()) < lineStart + length; b = b.next(), ++blocks) {
        const int blockStart = app().root->T->contentPosition(b.position()) - lineStart;
        for (const auto& r : store.blockFormats(b))
            for (int i = r.start; i < r.start + r.length; ++i)
                shown[std::size_t(blockStart + i)] = r.format;
    }
    ASSERT_GT(blocks, 1) << what;
    for (int i = 0; i < length; ++i)
        ASSERT_TRUE(shown[std::size_t(i)] == expected[std::size_t(i)]) << what << ": column " << i;
}

TEST_F(LongLineTest, TheColouringLinesUpWithTheCuts) {
    // A literal whose string runs over the cuts, then a number.
    const QString body = QString(2 * kCut + 300, QLatin1Char('s'));
    app().views->colouring.create_tags();
    load(QStringLiteral("{'k': '") + body + QStringLiteral("', 'n': 12}"));
    app().views->colouring.recolorize();
    QCoreApplication::processEvents();
    const int stringEnd = 7 + int(body.size());  // the closing quote
    const QStringList inString = tagsAt(1, kCut + 3);
    ASSERT_FALSE(inString.isEmpty());
    EXPECT_EQ(tagsAt(1, stringEnd), inString);
    EXPECT_NE(tagsAt(1, stringEnd + 8), inString);  // the number
    expectBlockFormatsMatchTheLine(1, "loaded");

    // Typing into the second block moves the later tags by the text.
    placeCursor(kCut + 10);
    QTest::keyClicks(app().root->T, QStringLiteral("abc"));
    EXPECT_EQ(tagsAt(1, stringEnd + 3), inString);
    EXPECT_NE(tagsAt(1, stringEnd + 11), inString);
    expectBlockFormatsMatchTheLine(1, "typed");
    app().views->colouring.recolorize();
    expectBlockFormatsMatchTheLine(1, "coloured again");
}

TEST_F(LongLineTest, TreeCellsGetTheStartOfAnEnormousValue) {
    const QString pair = QString::fromUcs4(U"\U0001F600");
    struct Case {
        QString text;
        QString shown;
    };
    const qsizetype n = ShortTextDelegate::kShownInCell;
    const QString ellipsis(QChar(0x2026));
    const std::vector<Case> cases = {
        {QStringLiteral("short"), QStringLiteral("short")},
        {QString(n, QLatin1Char('v')), QString(n, QLatin1Char('v'))},
        {QString(4000000, QLatin1Char('v')), QString(n, QLatin1Char('v')) + ellipsis},
        // A surrogate pair across the cut is left out whole.
        {QString(n - 1, QLatin1Char('v')) + pair + QStringLiteral("w"), QString(n - 1, QLatin1Char('v')) + ellipsis},
    };
    auto* items = new QStandardItemModel(int(cases.size()), 2, app().root->TR);
    for (int row = 0; row < int(cases.size()); ++row)
        for (int column = 0; column < 2; ++column)
            items->setItem(row, column, new QStandardItem(cases[std::size_t(row)].text));
    app().root->TR->setModel(items);
    struct Probe : QStyledItemDelegate {
        static void init(QAbstractItemDelegate* d, QStyleOptionViewItem* o, const QModelIndex& i) {
            (static_cast<QStyledItemDelegate*>(d)->*(&Probe::initStyleOption))(o, i);
        }
    };
    for (int row = 0; row < int(cases.size()); ++row)
        for (int column = 0; column < 2; ++column) {
            QStyleOptionViewItem option;
            const QModelIndex index = items->index(row, column);
            Probe::init(app().root->TR->itemDelegateForIndex(index), &option, index);
            EXPECT_TRUE(option.text == cases[std::size_t(row)].shown) << row << "," << column;
        }
}

}  // namespace
}  // namespace lumeridge::testing
