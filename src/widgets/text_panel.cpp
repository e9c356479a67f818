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
#include <QSignalBlocker>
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

// The cursor stands at a cut: at the end of a block the next continues, or
// at the start of a block that continues the one before.
bool atCutEnd(const QTextCursor& c) { return c.atBlockEnd() && continuesLine(c.block().next()); }
bool atCutStart(const QTextCursor& c) { return c.atBlockStart() && continuesLine(c.block()); }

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

struct TextPanel::Placing {
    Placing(std::shared_ptr<const std::string> text, const QTextCursor& cursor, std::vector<int>* cuts)
        : utf8(std::move(text)), placer(cursor, *utf8, &lengths, cuts, &runs) {}
    std::shared_ptr<const std::string> utf8;
    std::vector<std::uint32_t> lengths;
    std::vector<PanelContent::Run> runs;
    GroupedUtf8Placer placer;
};

TextPanel::~TextPanel() = default;

void TextPanel::followChange(int position, int removed, int added) {
    // Listeners hear of a text placed part by part once all of it is in.
    if (placing_)
        return;
    // While a text is placed, or formats change, the cuts are as they were
    // set.
    const int cutsRemoved = ignoreChanges_ ? 0 : followCuts(position, removed, added);
    const int cutsAdded = cutsBefore(position + added) - cutsBefore(position);
    const int at = position - cutsBefore(position);
    followContent(at, removed - cutsRemoved, position, added);
    // Listeners read the content as it is after the change.
    Q_EMIT contentChange(at, removed - cutsRemoved, added - cutsAdded);
}

void TextPanel::followContent(int at, int removed, int position, int added) {
    if (ignoreChanges_)
        return;
    if (contentStale_) {
        // The copy can't tell a relayout from an edit now; counting one too
        // many only costs a reader one more look.
        ++revision_;
        return;
    }
    // Qt may count the document's final separator in; the content stops
    // before it.
    const int end = std::min(position + added, document()->characterCount() - 1);
    const QString inserted = end > position ? plainBetween(position, end) : QString();
    const qsizetype oldSize = content_.size();
    const qsizetype newSize = contentSize();
    const int from = int(std::clamp<qsizetype>(at, 0, std::min(oldSize, newSize)));
    const int gone = int(std::clamp<qsizetype>(removed, 0, oldSize - from));
    const QStringView kept = QStringView(inserted).left(std::clamp<qsizetype>(inserted.size(), 0, newSize - from));
    if (oldSize - gone + kept.size() != newSize) {
        ++revision_;
        contentStale_ = true;
        lineLengths_.reset();
        return;
    }
    // A change notice for text that stayed the same (a relayout) is common.
    if (gone == kept.size() && content_.matches(from, kept))
        return;
    content_.replace(from, gone, kept);
    lineLengths_.reset();
    ++revision_;
}

void TextPanel::setEditable(bool editable) {
    setReadOnly(!editable);
    if (!editable)
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

int TextPanel::followCuts(int position, int removed, int added) {
    // The cuts the removed text held are gone; those after it move.
    const auto first = std::lower_bound(cuts_.begin(), cuts_.end(), position);
    const auto last = std::lower_bound(first, cuts_.end(), position + removed);
    const int gone = int(last - first);
    for (auto it = last; it != cuts_.end(); ++it)
        *it += added - removed;
    const auto insertAt = cuts_.erase(first, last);
    // The inserted text's cuts: an undo brings back a block that continued
    // a line with its format.
    std::vector<int> found;
    if (added > 0) {
        for (QTextBlock b = document()->findBlock(position).next(); b.isValid() && b.position() - 1 < position + added;
             b = b.next())
            if (b.position() - 1 >= position && continuesLine(b))
                found.push_back(b.position() - 1);
    }
    cuts_.insert(insertAt, found.begin(), found.end());
    return gone;
}

qsizetype TextPanel::contentSize() const { return document()->characterCount() - 1 - qsizetype(cuts_.size()); }

int TextPanel::cutsBefore(int documentPosition) const {
    return int(std::lower_bound(cuts_.begin(), cuts_.end(), documentPosition) - cuts_.begin());
}

int TextPanel::contentPosition(int documentPosition) const { return documentPosition - cutsBefore(documentPosition); }

int TextPanel::documentPosition(int contentPosition) const {
    // The i-th cut (from 0) sits at content position cuts_[i] - i; a
    // position from there on lies after it.
    const auto after = std::upper_bound(cuts_.begin(), cuts_.end(), contentPosition,
                                        [this](int at, const int& cut) { return at < cut - int(&cut - cuts_.data()); });
    return contentPosition + int(after - cuts_.begin());
}

QString TextPanel::plainBetween(int from, int to) const {
    QString text = documentText(*document(), from, to);
    // From the back, so that the indexes still to come stay put.
    const auto first = std::lower_bound(cuts_.begin(), cuts_.end(), from);
    for (auto it = std::lower_bound(first, cuts_.end(), to); it != first;) {
        --it;
        text.remove(*it - from, 1);
    }
    asPlainText(text);
    return text;
}

QString TextPanel::contentBetween(int from, int to) const { return current().snapshot().between(from, to); }

const PanelContent& TextPanel::current() const {
    if (contentStale_) {
        content_.assign(cuts_.empty() ? toPlainText() : plainBetween(0, document()->characterCount() - 1));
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
    place([&](QTextCursor& cursor, std::vector<std::uint32_t>& lengths) {
        return insertGrouped(cursor, text, &lengths, &cuts_);
    },
          [&] { content_.assign(text); });
}

void TextPanel::loadUtf8(std::shared_ptr<const std::string> utf8) {
    qsizetype size = 0;
    std::vector<PanelContent::Run> runs;
    place(
        [&](QTextCursor& cursor, std::vector<std::uint32_t>& lengths) {
            return insertGroupedUtf8(cursor, *utf8, &lengths, &size, &cuts_, &runs);
        },
        [&] { content_.assignUtf8(utf8, size, runs); });
}

void TextPanel::beginLoadUtf8(std::shared_ptr<const std::string> utf8) {
    stopPlacing();
    QTextDocument* doc = document();
    ++revision_;
    // The content reads as empty until the whole text is in; the old one is
    // gone with the document's.
    content_.assign(QString());
    contentStale_ = false;
    lineLengths_ = std::vector<std::uint32_t>{0};
    ignoreChanges_ = true;
    doc->setUndoRedoEnabled(false);
    cuts_.clear();
    doc->clear();
    placing_ = std::make_unique<Placing>(std::move(utf8), QTextCursor(doc), &cuts_);
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}

bool TextPanel::placeMore(std::size_t bytes) {
    if (!placing_)
        return true;
    // Each part is one change of the document, laid out and counted as
    // it goes in.
    QTextCursor block(document());
    block.beginEditBlock();
    const bool done = placing_->placer.place(bytes);
    block.endEditBlock();
    if (!done)
        return false;
    const std::unique_ptr<Placing> placed = std::move(placing_);
    if (placed->placer.keptAsIs()) {
        content_.assignUtf8(placed->utf8, placed->placer.size(), placed->runs);
        contentStale_ = false;
        lineLengths_ = std::move(placed->lengths);
    } else {
        contentStale_ = true;
        lineLengths_.reset();
    }
    document()->setUndoRedoEnabled(true);
    ignoreChanges_ = false;
    ++revision_;
    Q_EMIT contentChange(0, 0, int(contentSize()));
    // The cursor ends up after the text, as if it had been typed; the view
    // stays where the reader has scrolled meanwhile.
    const int top = verticalScrollBar()->value();
    moveCursor(QTextCursor::End);
    verticalScrollBar()->setValue(top);
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    return true;
}

double TextPanel::placedShare() const {
    if (!placing_ || placing_->utf8->empty())
        return 1;
    return double(placing_->placer.placedBytes()) / double(placing_->utf8->size());
}

void TextPanel::stopPlacing() {
    if (!placing_)
        return;
    placing_.reset();
    cuts_.clear();
    document()->clear();
    content_.assign(QString());
    contentStale_ = false;
    lineLengths_ = std::vector<std::uint32_t>{0};
    document()->setUndoRedoEnabled(true);
    ignoreChanges_ = false;
    ++revision_;
}

bool TextPanel::adoptJoinedUtf8(std::uint64_t revision, std::shared_ptr<const std::string> utf8,
                                const std::vector<PanelContent::Run>& runs) {
    if (revision != revision_ || contentStale_ || !utf8)
        return false;
    qsizetype size = 0;
    for (const PanelContent::Run& r : runs)
        size += r.size;
    if (size != content_.size())
        return false;
    content_.assignUtf8(std::move(utf8), size, runs);
    return true;
}

void TextPanel::place(const std::function<bool(QTextCursor&, std::vector<std::uint32_t>&)>& insert,
                      const std::function<void()>& keep) {
    stopPlacing();
    // Without undo the document keeps no copy of the replaced or inserted
    // text. The document is filled directly, as its own setPlainText does:
    // the widget's setPlainText would add a pass over the whole text to
    // reset its character format.
    QTextDocument* doc = document();
    ignoreChanges_ = true;
    ++revision_;
    doc->setUndoRedoEnabled(false);
    cuts_.clear();
    doc->clear();
    QTextCursor cursor(doc);
    // Listeners hear of the new text when the edit block ends, and may read
    // the copy then.
    cursor.beginEditBlock();
    std::vector<std::uint32_t> lengths;
    if (insert(cursor, lengths)) {
        // The text is the content; the cuts are the document's alone.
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
        layout->countJoinedLines(layoutLineLengths());
    }
    doc->setUndoRedoEnabled(true);
    ignoreChanges_ = false;
    // The cursor ends up after the text, as if it had been typed, while the
    // view stays at the start of the document, where a reader begins.
    moveCursor(QTextCursor::End);
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}

std::span<const std::uint32_t> TextPanel::layoutLineLengths() const {
    // With cuts the text's lines no longer line up with the blocks.
    if (!cuts_.empty())
        return {};
    return lineLengths();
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
    content_.snapshot().forEachUtf8([&](std::string_view piece) {
        for (std::size_t at = 0;;) {
            const std::size_t lineBreak = piece.find('\n', at);
            if (lineBreak == std::string_view::npos) {
                length += std::uint32_t(utf16Size(piece.substr(at)));
                break;
            }
            lengths.push_back(length + std::uint32_t(utf16Size(piece.substr(at, lineBreak - at))));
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
    at.beginEditBlock();
    insertEdit(at, text);
    at.endEditBlock();
    // Document positions: a long text may have come in cut into blocks.
    const int added = at.position() - position;
    if (anchor != position) {
        cursor.setPosition(anchor < position ? anchor : anchor + added);
        cursor.setPosition(anchor < position ? position : position + added, QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(position + added);
    }
    setTextCursor(cursor);
    return true;
}

bool TextPanel::insertAtStart(const QString& text) {
    if (!isEditable())
        return false;
    stopPlacing();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    cursor.beginEditBlock();
    insertEdit(cursor, text);
    cursor.endEditBlock();
    // A freshly placed document is not something the user can undo back out of.
    document()->clearUndoRedoStacks();
    return true;
}

bool TextPanel::deleteAll() {
    if (!isEditable())
        return false;
    stopPlacing();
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
    // A new width is one Qt's layout lays every block out again for.
    auto* layout = qobject_cast<TextPanelLayout*>(document()->documentLayout());
    const qreal width = layout ? layout->frameBoundingRect(nullptr).width() : 0;
    {
        // Qt's layout then counts every block as one line, and the scroll
        // bar's range shrinks to that: the value it clamps would scroll the
        // view from where it is (to the end, from the middle of a large
        // text). The view keeps its first line; the bar follows it.
        const QSignalBlocker still(event->oldSize().width() != event->size().width() ? verticalScrollBar() : nullptr);
        QPlainTextEdit::resizeEvent(event);
    }
    if (layout && layout->frameBoundingRect(nullptr).width() != width)
        layout->recountAfterRelayout();
}

QMimeData* TextPanel::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    const int from = cursor.selectionStart(), to = cursor.selectionEnd();
    if (cutsBefore(to) == cutsBefore(from))
        return QPlainTextEdit::createMimeDataFromSelection();
    // Qt would copy each cut as a line break.
    auto* data = new QMimeData;
    data->setText(plainBetween(from, to));
    return data;
}

void TextPanel::stepOverCut(QKeyEvent* key) {
    QTextCursor cursor = textCursor();
    const bool select = key->matches(QKeySequence::SelectNextChar) || key->matches(QKeySequence::SelectPreviousChar);
    const bool plain = !cursor.hasSelection() && !(key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
    const bool forward = key->matches(QKeySequence::MoveToNextChar) || key->matches(QKeySequence::SelectNextChar) ||
                         (key->matches(QKeySequence::Delete) && isEditable());
    const bool backward = key->matches(QKeySequence::MoveToPreviousChar) ||
                          key->matches(QKeySequence::SelectPreviousChar) ||
                          (key->key() == Qt::Key_Backspace && isEditable());
    // A move without Shift over a selection only collapses it.
    if (!select && !plain)
        return;
    const QTextCursor::MoveMode mode = select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    if (forward && atCutEnd(cursor))
        cursor.setPosition(cursor.position() + 1, mode);
    else if (backward && atCutStart(cursor))
        cursor.setPosition(cursor.position() - 1, mode);
    else
        return;
    setTextCursor(cursor);
}

void TextPanel::insertLineBreak() {
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    // The cut's separator gives way to the break: the line ends where it
    // was cut, with no empty block between.
    if (atCutStart(cursor))
        cursor.deletePreviousChar();
    else if (atCutEnd(cursor))
        cursor.deleteChar();
    insertEdit(cursor, u"\n");
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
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
    if (!continuesLine(block) && !continuesLine(block.next()) && !block.text().contains(QChar::LineSeparator))
        return false;
    // The line may begin and end in other blocks, where it was cut.
    QTextBlock b = block;
    int column = at.position() - block.position();
    int start = 0;
    for (;;) {
        // (A search from -1 would start at the end.)
        const int separator = column == 0 ? -1 : int(b.text().lastIndexOf(QChar::LineSeparator, column - 1));
        if (separator >= 0 || !continuesLine(b)) {
            start = b.position() + separator + 1;
            break;
        }
        b = b.previous();
        column = b.length() - 1;
    }
    b = block;
    column = at.position() - block.position();
    int end = 0;
    for (;;) {
        const int separator = int(b.text().indexOf(QChar::LineSeparator, column));
        // With the line break after it, as Qt selects a block.
        if (separator >= 0) {
            end = b.position() + separator + 1;
            break;
        }
        if (!continuesLine(b.next())) {
            end = std::min(b.position() + b.length(), document()->characterCount() - 1);
            break;
        }
        b = b.next();
        column = 0;
    }
    QTextCursor line(document());
    line.setPosition(start);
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
    // As typed: it replaces the selection and is undone in one step. Through
    // insertEdit, so that a pasted long line is cut like a loaded one and no
    // pasted break continues a line.
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertEdit(cursor, text);
    cursor.endEditBlock();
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
    const bool taken = takeDroppedFile(event, this, [this](const QString& path) {
        if (fileDropHandler)
            fileDropHandler(path);
    });
    if (!taken)
        QPlainTextEdit::dropEvent(event);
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
        if (!cuts_.empty()) {
            if (isEditable() && key->matches(QKeySequence::InsertParagraphSeparator)) {
                insertLineBreak();
                key->accept();
                return true;
            }
            stepOverCut(key);
        }
    }
    return QPlainTextEdit::event(event);
}

}  // namespace lumeridge
