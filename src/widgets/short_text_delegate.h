#pragma once
// The tree's cells, drawn from the start of their text alone.
//
// Qt measures and elides a cell's whole text each time it paints or sizes
// the cell, and shapes the whole of a tool tip: for a value of millions of
// characters that is seconds of the GUI thread per paint. A cell shows a
// few hundred characters at most, so only its first characters are handed
// on; a tool tip is cut likewise, and says so.

#include <QStyledItemDelegate>

namespace lumeridge {

class ShortTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // More than a cell, or a tool tip, can show.
    static constexpr qsizetype kShownInCell = 1024;
    static constexpr qsizetype kShownInToolTip = 4096;

    // `text`'s first `count` characters, a surrogate pair kept whole, with an
    // ellipsis if anything was cut off.
    static QString cut(const QString& text, qsizetype count);

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace lumeridge
