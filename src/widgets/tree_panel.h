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

    // Keeps the column layout when a model is swapped in.
    void setModel(QAbstractItemModel* model) override;

    QSize sizeHint() const override;

protected:
    // End goes to the last row of all, not the last of those shown so far.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A level whose last row so far is drawn is given its next rows: Qt's
    // view fetches more on its own only for the level at the very end.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void applyColumns();
    mutable bool fetchQueued_ = false;
};

}  // namespace lumeridge
