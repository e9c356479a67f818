/*
 * Shortens text on its way to Qt's own drawing and tool tip code, through one shared helper.
 */
#include "widgets/short_text_delegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

namespace lumeridge {

QString ShortTextDelegate::cut(const QString& text, qsizetype count) {
    if (text.size() <= count)
        return text;
    // A pair split by the limit is dropped whole: with count 4 and a pair at indexes 3 and 4,
    // three characters and the ellipsis remain.
    if (count > 0 && text.at(count - 1).isHighSurrogate())
        --count;
    return text.left(count) + QChar(0x2026);
}

void ShortTextDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // The base class fills in the text, so the cut must follow it.
    option->text = cut(option->text, kShownInCell);
}

bool ShortTextDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    if (event && view && event->type() == QEvent::ToolTip && index.isValid()) {
        const QString tip = index.data(Qt::ToolTipRole).toString();
        // Tips within the limit are left to the base class.
        if (tip.size() > kShownInToolTip) {
            QToolTip::showText(event->globalPos(), cut(tip, kShownInToolTip), view, view->visualRect(index));
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace lumeridge
