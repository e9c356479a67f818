/*
 * Catches the field's key presses in an event filter and turns them into calls of the two handlers
 * the owner sets. The owner hands the outcome back through setResult, and closing the bar clears
 * it.
 */
#include "widgets/find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace lumeridge {

FindBar::FindBar(QWidget* parent) : QWidget(parent), field_(new QLineEdit(this)), result_(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QStringLiteral("Find:"), this));
    row->addWidget(field_, 1);
    row->addWidget(result_);
    field_->setClearButtonEnabled(true);
    // The filter sees a key before the field does, so returning true there keeps Return and Escape
    // from QLineEdit.
    field_->installEventFilter(this);
    hide();
}

void FindBar::open() {
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

void FindBar::close() {
    hide();
    result_->clear();
    if (closedHandler)
        closedHandler();
}

QString FindBar::text() const { return field_->text(); }

void FindBar::setResult(const QString& result) { result_->setText(result); }

QString FindBar::result() const { return result_->text(); }

void FindBar::findAgain(bool backward) {
    // With nothing to look for, the bar opens for typing instead, so findHandler gets no empty
    // text from here.
    if (field_->text().isEmpty()) {
        open();
        return;
    }
    if (findHandler)
        findHandler(field_->text(), backward);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        // Key_Enter is the keypad's key, Key_Return the main one.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            findAgain(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace lumeridge
