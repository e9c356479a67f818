#include "widgets/tree_panel.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <cstdlib>
#include "widgets/short_text_delegate.h"

namespace lumeridge {

namespace {

// Centres a column's cells whatever alignment the model asks for.
class CentredDelegate : public ShortTextDelegate {
public:
    using ShortTextDelegate::ShortTextDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        ShortTextDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
    }
};

}  // namespace

TreePanel::TreePanel(QWidget* parent) : QTreeView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setItemDelegate(new ShortTextDelegate(this));
    setItemDelegateForColumn(1, new CentredDelegate(this));
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignCenter);

    // Every row is one line high; the view can then skip measuring rows.
    setUniformRowHeights(true);
}

void TreePanel::setModel(QAbstractItemModel* model) {
    QTreeView::setModel(model);
    applyColumns();
}

void TreePanel::applyColumns() {
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    header()->setSectionResizeMode(1, QHeaderView::Fixed);
    setColumnWidth(0, labelColumnWidth);
    setColumnWidth(1, valueColumnWidth);
}

QSize TreePanel::sizeHint() const {
    return {labelColumnWidth + valueColumnWidth + 2 * frameWidth(), QTreeView::sizeHint().height()};
}

QModelIndex TreePanel::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // The model hands a large level to the view a chunk at a time. End takes
    // the rest of the top level, and of each open last row below it: shown
    // whole, where a level from the value makes only the rows drawn.
    if (action == MoveEnd && model()) {
        QModelIndex parent = rootIndex();
        for (;;) {
            if (showWhole)
                showWhole(parent);
            while (model()->canFetchMore(parent))
                model()->fetchMore(parent);
            const int rows = model()->rowCount(parent);
            if (rows == 0)
                break;
            const QModelIndex last = model()->index(rows - 1, 0, parent);
            if (!isExpanded(last))
                break;
            parent = last;
        }
    }
    return QTreeView::moveCursor(action, modifiers);
}

void TreePanel::scrollContentsBy(int dx, int dy) {
    QTreeView::scrollContentsBy(dx, dy);
    const QScrollBar* bar = verticalScrollBar();
    const int value = bar->value();
    jumped_ = std::abs(value - lastScroll_) > bar->pageStep();
    const bool jumped = jumped_ && value == bar->maximum();
    lastScroll_ = value;
    if (!jumped || !showWhole || !model() || !model()->canFetchMore(rootIndex()))
        return;
    // Not while scrolling: the new rows change the layout being scrolled.
    QTimer::singleShot(0, this, [this, shown = QPointer<QAbstractItemModel>(model())] {
        if (shown && shown == model() && showWhole)
            showWhole(rootIndex());
    });
}

void TreePanel::mousePressEvent(QMouseEvent* event) {
    // A press on a row's expand mark opens the row but leaves the focus item
    // where it was, so the release that follows would fill some other node
    // (or none) while this one keeps its placeholder. Any press on a row
    // makes it the focus item first.
    if (event->button() == Qt::LeftButton) {
        const QModelIndex row = indexAt(event->position().toPoint());
        if (row.isValid())
            setCurrentIndex(row);
    }
    QTreeView::mousePressEvent(event);
}

void TreePanel::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && releaseHandler)
        releaseHandler();
}

void TreePanel::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QTreeView::drawRow(painter, option, index);
    const QModelIndex level = index.parent();
    if (fetchQueued_ || !level.isValid() || index.row() + 1 != model()->rowCount(level) || !model()->canFetchMore(level))
        return;
    // Not while painting: the new rows change the layout being painted.
    // A level whose end a jump of the scroll bar brought into sight is
    // shown whole, as the top level is, so that the bar can go on to it.
    fetchQueued_ = true;
    auto* self = const_cast<TreePanel*>(this);
    QTimer::singleShot(0, self, [self, level = QPersistentModelIndex(level), whole = jumped_] {
        self->fetchQueued_ = false;
        if (!level.isValid() || !self->model()->canFetchMore(level))
            return;
        if (whole && self->showWhole)
            self->showWhole(level);
        else
            self->model()->fetchMore(level);
    });
}

}  // namespace lumeridge
