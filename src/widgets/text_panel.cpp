#include "widgets/text_panel.h"

#include <QApplication>
#include <QDateTime>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "widgets/dropped_file.h"
#include "widgets/text_panel_layout.h"
#include "widgets/text_panel_lines.h"

namespace lumeridge {

namespace {

void asPlainText(QString& text) {
    for (QChar& c : text)
        c = QChar(plainTextForm(c.unicode()));
}

}  // namespace

TextPanel::TextPanel(QWidget* parent) : QPlainTextEdit(parent) {
    // Pretty-printed text lines its continuation lines up under their first
    // element by counting characters, which only a fixed-width font shows.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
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
    if (ignoreChanges_)
        return;
    if (contentStale_) {
        // The copy can't tell a relayout from an edit now; counting one too
        // many only costs a reader one more look.
        ++revision_;
        return;
    }
    const qsizetype oldSize = content_.size();
    const qsizetype newSize = document()->characterCount() - 1;
    // Qt may count the document's final separator in; the content stops
    // before it.
    position = int(std::clamp<qsizetype>(position, 0, std::min(oldSize, newSize)));
    removed = int(std::clamp<qsizetype>(removed, 0, oldSize - position));
    added = int(std::clamp<qsizetype>(added, 0, newSize - position));
    if (oldSize - removed + added != newSize) {
        ++revision_;
        contentStale_ = true;
        lineLengths_.reset();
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
    lineLengths_.reset();
    ++revision_;
}

void TextPanel::setEditable(bool editable) {
    setReadOnly(!editable);
    if (!editable)
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

const PanelContent& TextPanel::current() const {
    if (contentStale_) {
        content_.assign(toPlainText());
        contentStale_ = false;
        lineLengths_.reset();
    }
    return content_;
}

QString TextPanel::content() const {
    current();
    return content_.toString();
}

PanelText TextPanel::snapshot() const { return current().snapshot(); }

void TextPanel::load(const QString& text) {
    place([&](QTextCursor& cursor, std::vector<std::uint32_t>& lengths) { return insertGrouped(cursor, text, &lengths); },
          [&] { content_.assign(text); });
}

void TextPanel::loadUtf8(std::shared_ptr<const std::string> utf8) {
    qsizetype size = 0;
    place(
        [&](QTextCursor& cursor, std::vector<std::uint32_t>& lengths) {
            return insertGroupedUtf8(cursor, *utf8, &lengths, &size);
        },
        [&] { content_.assignUtf8(utf8, size); });
}

void TextPanel::adoptUtf16(const std::string* utf8, const QString& text) {
    if (!contentStale_)
        content_.adoptPieces(utf8, text);
}

void TextPanel::place(const std::function<bool(QTextCursor&, std::vector<std::uint32_t>&)>& insert,
                      const std::function<void()>& keep) {
    // Without undo the document keeps no copy of the replaced or inserted
    // text. The document is filled directly, as its own setPlainText does:
    // the widget's setPlainText would add a pass over the whole text to
    // reset its character format.
    QTextDocument* doc = document();
    ignoreChanges_ = true;
    ++revision_;
    doc->setUndoRedoEnabled(false);
    doc->clear();
    QTextCursor cursor(doc);
    // Listeners hear of the new text when the edit block ends, and may read
    // the copy then.
    cursor.beginEditBlock();
    std::vector<std::uint32_t> lengths;
    if (insert(cursor, lengths)) {
        keep();
        contentStale_ = false;
        lineLengths_ = std::move(lengths);
    } else {
        contentStale_ = true;
        lineLengths_.reset();
    }
    auto* layout = qobject_cast<TextPanelLayout*>(doc->documentLayout());
    if (layout)
        layout->setCountingDeferred(true);
    cursor.endEditBlock();
    if (layout) {
        layout->setCountingDeferred(false);
        layout->countJoinedLines(lineLengths());
    }
    doc->setUndoRedoEnabled(true);
    ignoreChanges_ = false;
    // The cursor ends up after the text, as if it had been typed, while the
    // view stays at the start of the document, where a reader begins.
    moveCursor(QTextCursor::End);
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}

const std::vector<std::uint32_t>& TextPanel::lineLengths() const {
    static const std::vector<std::uint32_t> none;
    if (contentStale_)
        return none;
    if (lineLengths_)
        return *lineLengths_;
    std::vector<std::uint32_t> lengths;
    lengths.reserve(std::size_t(document()->blockCount()));
    std::uint32_t length = 0;
    content_.snapshot().forEachPiece([&](QStringView piece) {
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
    return lineLengths_.emplace(std::move(lengths));
}

bool TextPanel::insertAtCursor(const QString& text) {
    if (!isEditable())
        return false;
    // Inserted beside a selection, not over it: the selected characters stay
    // selected, the cursor at the same end of them.
    QTextCursor cursor = textCursor();
    const int position = cursor.position();
    const int anchor = cursor.anchor();
    QTextCursor at(document());
    at.setPosition(position);
    at.insertText(text);
    if (anchor != position) {
        const int added = int(text.size());
        cursor.setPosition(anchor < position ? anchor : anchor + added);
        cursor.setPosition(anchor < position ? position : position + added, QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(position + int(text.size()));
    }
    setTextCursor(cursor);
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

std::pair<QTextBlock, QTextBlock> TextPanel::visibleBlocks() const {
    // From the view's own first block down by the blocks' heights: unlike a
    // hit test, this lays out no more than the blocks in view.
    const QTextBlock first = firstVisibleBlock();
    QTextBlock last = first;
    const qreal bottom = viewport()->height();
    qreal top = blockBoundingGeometry(first).translated(contentOffset()).top();
    for (QTextBlock b = first; b.isValid() && top <= bottom; b = b.next()) {
        last = b;
        top += blockBoundingRect(b).height();
    }
    return {first, last};
}

void TextPanel::changeFormatsOnly(const std::function<void()>& apply) {
    const bool before = ignoreChanges_;
    ignoreChanges_ = true;
    apply();
    ignoreChanges_ = before;
}

void TextPanel::resizeEvent(QResizeEvent* event) {
    const qreal width = document()->textWidth();
    QPlainTextEdit::resizeEvent(event);
    if (document()->textWidth() != width)
        if (auto* layout = qobject_cast<TextPanelLayout*>(document()->documentLayout()))
            layout->countJoinedLines(lineLengths());
}

void TextPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    doubleClickAt_ = QDateTime::currentMSecsSinceEpoch();
    doubleClickPoint_ = event->position();
}

void TextPanel::mousePressEvent(QMouseEvent* event) {
    // Qt takes a press soon after a double click, near it, as a triple
    // click and selects the block, which may hold many lines (and scrolls
    // to its end); the user means the line.
    const bool triple = event->button() == Qt::LeftButton && doubleClickAt_ >= 0 &&
                        QDateTime::currentMSecsSinceEpoch() - doubleClickAt_ < QApplication::doubleClickInterval() &&
                        (event->position() - doubleClickPoint_).manhattanLength() < QApplication::startDragDistance();
    doubleClickAt_ = -1;
    if (triple && selectLineAt(event->position().toPoint())) {
        event->accept();
        return;
    }
    QPlainTextEdit::mousePressEvent(event);
}

bool TextPanel::selectLineAt(QPoint point) {
    const QTextCursor at = cursorForPosition(point);
    const QTextBlock block = at.block();
    const QString text = block.text();
    if (!text.contains(QChar::LineSeparator))
        return false;
    const int column = at.position() - block.position();
    // (A search from -1 would start at the end.)
    const int start = column == 0 ? 0 : int(text.lastIndexOf(QChar::LineSeparator, column - 1)) + 1;
    const int separator = int(text.indexOf(QChar::LineSeparator, column));
    QTextCursor line(document());
    line.setPosition(block.position() + start);
    // With the line break after it, as Qt selects a block.
    const int end = separator >= 0 ? block.position() + separator + 1
                                   : std::min(block.position() + block.length(), document()->characterCount() - 1);
    line.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(line);
    return true;
}

namespace {

// The plain text a paste would insert; empty when there is none. Qt 6.4's
// own insertion crashes on the source the X11 clipboard hands over when
// nobody owns the clipboard or the selection, so nothing but its text is
// asked of it.
QString pastedText(const QMimeData* source) {
    if (!source || !source->hasText())
        return {};
    return source->text();
}

}  // namespace

bool TextPanel::canInsertFromMimeData(const QMimeData* source) const {
    return isEditable() && !pastedText(source).isEmpty();
}

void TextPanel::insertFromMimeData(const QMimeData* source) {
    const QString text = pastedText(source);
    if (text.isEmpty() || !isEditable())
        return;
    // As typed: it replaces the selection and can be undone in one step.
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

// Qt offers a drag to the innermost widget that takes drops and no further,
// so the panel takes a file itself and hands it on.
void TextPanel::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

void TextPanel::dragMoveEvent(QDragMoveEvent* event) {
    if (!droppedFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QPlainTextEdit::dragMoveEvent(event);
}

void TextPanel::dropEvent(QDropEvent* event) {
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty()) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    // Opened once the drag is over: opening may ask questions in boxes of
    // their own, which must not run inside the window system's drag.
    QMetaObject::invokeMethod(
        this, [this, path] {
            if (fileDropHandler)
                fileDropHandler(path);
        },
        Qt::QueuedConnection);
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
