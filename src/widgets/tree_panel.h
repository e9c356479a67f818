#pragma once
// The data tree: a label column with an empty heading and one column "Value",
// 100 pixels wide with centred cells, browse selection, and a fixed natural
// width so that only the text panel takes extra space.

#include <QTreeView>
#include <functional>

namespace lumeridge {

class TreePanel : public QTreeView {
    Q_OBJECT
public:
    static constexpr int labelColumnWidth = 200;
    static constexpr int valueColumnWidth = 100;

    explicit TreePanel(QWidget* parent = nullptr);

    // Runs when the left mouse button is released over the tree.
    std::function<void()> releaseHandler;
    // Shows the view every row of a level at once, where the model can
    // without making them; End and a jump of the scroll bar to its end
    // use it.
    std::function<void(const QModelIndex&)> showWhole;

    // Keeps the column layout when a model is swapped in.
    void setModel(QAbstractItemModel* model) override;

    QSize sizeHint() const override;

protected:
    // End goes to the last row of all, not the last of those shown so far.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    // A jump of the scroll bar to its end (a drag, a click at the bottom of
    // its track) shows the top level whole, so that the bar can reach its
    // real end; scrolling a step at a time goes on fetching a chunk.
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A level whose last row so far is drawn is given its next rows (all
    // of them after a jump of the scroll bar): Qt's view fetches more on its
    // own only for the level at the very end.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void applyColumns();
    mutable bool fetchQueued_ = false;
    int lastScroll_ = 0;
    bool jumped_ = false;  // the last scroll moved more than a page
};

}  // namespace lumeridge
