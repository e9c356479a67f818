#include "widgets/text_panel.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "widgets/text_panel_layout.h"

namespace lumeridge {

namespace {

// What QTextDocument::toPlainText makes of one of the document's characters:
// its own separators become line breaks, a no-break space a space.
char16_t plainTextForm(char16_t c) {
    switch (c) {
    case 0xfdd0:  // frame start
    case 0xfdd1:  // frame end
    case QChar::ParagraphSeparator:
    case QChar::LineSeparator:
        return u'\n';
    case QChar::Nbsp:
        return u' ';
    default:
        return c;
    }
}

void asPlainText(QString& text) {
    for (QChar& c : text)
        c = QChar(plainTextForm(c.unicode()));
}

// Whether the document keeps `text` as it is, one line per line.
bool storedUnchanged(const QString& text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c != u'\r' && plainTextForm(c.unicode()) == c.unicode(); });
}

}  // namespace

TextPanel::TextPanel(QWidget* parent) : QPlainTextEdit(parent) {
    auto* doc = new QTextDocument(this);
    doc->setDocumentLayout(new TextPanelLayout(doc));
    doc->setDefaultFont(font());
    doc->documentLayout()->setPaintDevice(viewport());
    setDocument(doc);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window places a scroll bar of its own beside the panel.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(doc, &QTextDocument::contentsChange, this, &TextPanel::followChange);
}

void TextPanel::followChange(int position, int removed, int added) {
    if (ignoreChanges_ || contentStale_)
        return;
    const qsizetype oldSize = content_.size();
    const qsizetype newSize = document()->characterCount() - 1;
    // Qt may count the document's final separator in; the content stops
    // before it.
    position = int(std::clamp<qsizetype>(position, 0, std::min(oldSize, newSize)));
    removed = int(std::clamp<qsizetype>(removed, 0, oldSize - position));
    added = int(std::clamp<qsizetype>(added, 0, newSize - position));
    if (oldSize - removed + added != newSize) {
        contentStale_ = true;
        return;
    }
    QString inserted;
    if (added > 0) {
        QTextCursor cursor(document());
        cursor.setPosition(position);
        cursor.setPosition(position + added, QTextCursor::KeepAnchor);
        inserted = cursor.selectedText();
        asPlainText(inserted);
    }
    // A change notice for text that stayed the same (a relayout) is common.
    if (removed == added && content_.matches(position, inserted))
        return;
    content_.replace(position, removed, inserted);
}

const PanelContent& TextPanel::current() const {
    if (contentStale_) {
        content_.assign(toPlainText());
        contentStale_ = false;
    }
    return content_;
}

QString TextPanel::content() const {
    current();
    return content_.toString();
}

PanelText TextPanel::snapshot() const { return current().snapshot(); }

void TextPanel::load(const QString& text) {
    // The copy first: whoever hears of the change may read it.
    if (storedUnchanged(text)) {
        content_.assign(text);
        contentStale_ = false;
    } else {
        contentStale_ = true;
    }
    // Without undo the document keeps no copy of the replaced or inserted
    // text, and the plain-text path builds the blocks in one pass. The
    // document is filled directly: the widget's own setPlainText would add
    // a pass over the whole text to reset its character format.
    ignoreChanges_ = true;
    document()->setUndoRedoEnabled(false);
    document()->setPlainText(text);
    document()->setUndoRedoEnabled(true);
    ignoreChanges_ = false;
    // The cursor ends up after the text, as if it had been typed, while the
    // view stays at the start of the document, where a reader begins.
    moveCursor(QTextCursor::End);
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}

std::vector<std::uint32_t> TextPanel::lineLengths() const {
    std::vector<std::uint32_t> lengths;
    if (contentStale_)
        return lengths;
    const PanelText& text = content_.snapshot();
    lengths.reserve(std::size_t(document()->blockCount()));
    std::uint32_t length = 0;
    text.forEachPiece([&](QStringView piece) {
        for (qsizetype at = 0;;) {
            const qsizetype lineBreak = piece.indexOf(u'\n', at);
            if (lineBreak < 0) {
                length += std::uint32_t(piece.size() - at);
                break;
            }
            lengths.push_back(length + std::uint32_t(lineBreak - at));
            length = 0;
            at = lineBreak + 1;
        }
    });
    lengths.push_back(length);
    return lengths;
}

bool TextPanel::insertAtCursor(const QString& text) {
    if (!isEditable())
        return false;
    textCursor().insertText(text);
    return true;
}

bool TextPanel::insertAtStart(const QString& text) {
    if (!isEditable())
        return false;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(text);
    // A freshly placed document is not something the user can undo back out of.
    document()->clearUndoRedoStacks();
    return true;
}

bool TextPanel::deleteAll() {
    if (!isEditable())
        return false;
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    document()->clearUndoRedoStacks();
    return true;
}

void TextPanel::changeFormatsOnly(const std::function<void()>& apply) {
    const bool before = ignoreChanges_;
    ignoreChanges_ = true;
    apply();
    ignoreChanges_ = before;
}

bool TextPanel::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Handled here rather than in keyPressEvent: QWidget::event would turn
        // Tab (and in a read-only panel Shift+Tab) into a focus change before
        // keyPressEvent ever ran.
        if (key->key() == Qt::Key_Tab) {
            if (tabHandler)
                tabHandler(key);
            key->accept();
            return true;
        }
        if (keyHandler)
            keyHandler(key);
    }
    return QPlainTextEdit::event(event);
}

}  // namespace lumeridge
