#include "widgets/text_panel.h"

#include <QScrollBar>

#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>

namespace lumeridge {

TextPanel::TextPanel(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window places a scroll bar of its own beside the panel.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(document(), &QTextDocument::contentsChanged, this, [this] { contentValid_ = false; });
}

QString TextPanel::content() const {
    if (!contentValid_) {
        content_ = toPlainText();
        contentValid_ = true;
    }
    return content_;
}

void TextPanel::load(const QString& text) {
    contentValid_ = false;
    // Without undo the document keeps no copy of the replaced or inserted
    // text, and the plain-text path builds the blocks in one pass.
    document()->setUndoRedoEnabled(false);
    setPlainText(text);
    document()->setUndoRedoEnabled(true);
    // The cursor ends up after the text, as if it had been typed, while the
    // view stays at the start of the document, where a reader begins.
    moveCursor(QTextCursor::End);
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    content_ = text;
    contentValid_ = !text.contains(QChar::ParagraphSeparator) && !text.contains(QChar::LineSeparator) &&
                    !text.contains(QChar::Nbsp) && !text.contains(QLatin1Char('\r'));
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
