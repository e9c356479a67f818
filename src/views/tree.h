#pragma once
// The data tree beside the text panel: a rebuild on a tree thread makes the
// top level of the value that the panel text denotes; a click fills in a
// "[...]" node from the literal text kept in its record.

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/value/value.h"
#include "views/data_tree.h"

class QEvent;

namespace lumeridge {

class TextPanel;
class TreePanel;

// Adds the items for `container`'s entries under the item `parent` (the
// empty id: the root), in the container's order. Runs on the GUI thread or on
// a tree thread (then the items are made on the thread and handed to the GUI
// thread in batches). Throws lumeridge::core::Error when a value can't be
// shown as a tree, with the items made so far left in place. `stillWanted`,
// when given, is asked on the GUI thread before each batch goes in; once it
// says no, the filling stops without adding more (and throws nothing).
void json_tree(DataTree& tree, const QString& parent, const core::Value& container,
               const std::function<bool()>& stillWanted = {});

// The data tree of one text panel, shown in one tree panel.
class TreeView {
public:
    // `tv_threads` counts the tree threads under way (see RefreshScheduler).
    // Gives the tree panel its model.
    TreeView(TextPanel& panel, TreePanel& treePanel, std::atomic<int>& tv_threads);

    // The tree's items.
    DataTree& dataTree();

    // The body of a tree thread: rebuilds the top level from the panel text
    // and decreases tv_threads once, however it ends. A text that changes
    // while it runs is rebuilt from again before the thread ends, since the
    // refreshes that the change asked for found this thread under way and
    // started none.
    void loadTreeview();

    // Fills in the focus item's children if it is an unfilled "[...]" node;
    // bound to the left button's release on the tree.
    void selectItem(QEvent* event = nullptr);

    // The value a file was read as, and the panel revision at which the
    // panel holds exactly the text rendered from it, or begins placing that
    // text a part at a time (its content reads as empty meanwhile). While
    // the revision is unchanged a rebuild makes the rows from the value
    // itself, as they are shown, instead of parsing the text (see
    // views/value_rows.h). GUI thread.
    void setReadValue(std::shared_ptr<const core::Document> value, std::uint64_t revision);
    // The text of the value read, placed a part at a time, is all in at
    // `revision`: the rows made from the value while it went in stay. GUI
    // thread.
    void readTextPlacedAt(std::uint64_t revision);
    // Whether the tree holds the rows of the value read, made while the
    // panel holds (or places) its text: a rebuild would make the same rows
    // again and close what the user has opened meanwhile. GUI thread.
    bool showsReadValue() const;
    // Empties the tree; the caller disposes of what it held. GUI thread.
    DataTree::Detached takeRows();

    TextPanel& T;
    TreePanel& TR;
    std::atomic<int>& tv_threads;

    std::shared_ptr<const core::Document> readValue;
    std::uint64_t readRevision = 0;
    // The value whose rows the tree holds; null when they came from the
    // text.
    std::shared_ptr<const core::Document> shownValue;
};

// What the label and value columns show for a key and for a value.
QString treeKeyText(const core::Value& key);
QString treeValueText(const core::Value& value);

}  // namespace lumeridge
