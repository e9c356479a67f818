#include "views/tree.h"

#include <QByteArray>

#include <algorithm>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/literal/parser.h"
#include "core/render/render.h"
#include "runtime/dialogs.h"
#include "runtime/dispatcher.h"
#include "runtime/log.h"
#include "runtime/qt_utf8.h"
#include "views/tree_children.h"
#include "views/value_rows.h"
#include "widgets/text_panel.h"
#include "widgets/tree_panel.h"

namespace lumeridge {

namespace {

// Items made per hand-over to the GUI thread.
constexpr std::size_t kItemsPerBatch = 2048;

const QString kExpandableValue = QStringLiteral("[...]");
const QString kPlaceholderLabel = QStringLiteral("[...] Loading...");

// The GUI thread no longer serves this worker: the main loop has ended.
struct GuiGone {};
// The caller no longer wants the items: the text they show has changed.
struct Unwanted {};

// Whichever way a tree thread ends, it lowers tv_threads exactly once.
struct LeaveCount {
    std::atomic<int>& count;
    bool done = false;
    int now() {
        done = true;
        return --count;
    }
    ~LeaveCount() {
        if (!done)
            --count;
    }
};


core::Document parseUtf8(std::string_view utf8) {
    core::Document document;
    // The tree also shows objects, read back from their shown notation.
    document.root = core::parse_literal(utf8, *document.arena, core::ParseOptions{.objects = true});
    return document;
}

// The panel's text parsed as the text followed by a line break, the way
// the panel hands its text to a reader, from the one string that holds it.
// The line break only matters to a text that fails on its last line (at its
// end, or after a backslash there): only such a text is copied, to be parsed
// again with the break.
core::Document parsePanelUtf8(std::string_view utf8) {
    try {
        return parseUtf8(utf8);
    } catch (const core::ParseError& e) {
        const auto breaks = std::count(utf8.begin(), utf8.end(), '\n');
        if (e.line() <= breaks)
            throw;
    }
    std::string text;
    text.reserve(utf8.size() + 1);
    text += utf8;
    text += '\n';
    return parseUtf8(text);
}

// An expandable node with its placeholder, both with fresh ids.
std::unique_ptr<DataTree::Node> expandableNode(QString label, const core::Value& child) {
    DataTree::Record record;
    record.iid = DataTree::newId();
    record.hasSubItems = true;
    record.subItemsText = QByteArray::fromStdString(core::render_literal_line(child));
    record.placeholderIid = DataTree::newId();
    auto node = DataTree::makeNode(record.iid, std::move(label), kExpandableValue, record);

    DataTree::Record placeholder;
    placeholder.iid = record.placeholderIid;
    node->children.push_back(DataTree::makeNode(placeholder.iid, kPlaceholderLabel, QString(), placeholder));
    return node;
}

std::unique_ptr<DataTree::Node> leafNode(QString label, QString value) {
    DataTree::Record record;
    record.iid = DataTree::newId();
    return DataTree::makeNode(record.iid, std::move(label), std::move(value), record);
}

}  // namespace

TreeView::TreeView(TextPanel& panel, TreePanel& treePanel, std::atomic<int>& threads)
    : T(panel), TR(treePanel), tv_threads(threads) {
    dataTree();
}

DataTree& TreeView::dataTree() {
    if (auto* tree = TR.findChild<DataTree*>(QString(), Qt::FindDirectChildrenOnly))
        return *tree;
    auto* tree = new DataTree(&TR);
    TR.setModel(tree);
    return *tree;
}

QString treeKeyText(const core::Value& key) {
    if (key.kind == core::Kind::Str)
        return fromUtf8(key.str());
    return QString::fromStdString(core::render_literal_line(key));
}

QString treeValueText(const core::Value& value) {
    switch (value.kind) {
    case core::Kind::None:
        return QStringLiteral("None");
    case core::Kind::Bool:
        return value.b ? QStringLiteral("True") : QStringLiteral("False");
    case core::Kind::Str:
        return fromUtf8(value.str());
    default:
        return QString::fromStdString(core::render_literal_line(value));
    }
}

namespace {

// Hands items made on a tree thread to the GUI thread in batches; the GUI
// thread only links each batch in.
class Filler {
public:
    Filler(DataTree& tree, const QString& parent, const std::function<bool()>& stillWanted)
        : tree_(tree), parent_(parent), stillWanted_(stillWanted) {}

    void add(std::unique_ptr<DataTree::Node> node) {
        batch_.add(std::move(node));
        if (batch_.size() >= kItemsPerBatch)
            handOver();
    }

    void handOver() {
        if (batch_.empty())
            return;
        enum class Outcome { Appended, ParentGone, Unwanted };
        const auto outcome = callOnGui([&] {
            if (stillWanted_ && !stillWanted_())
                return Outcome::Unwanted;
            return tree_.append(parent_, std::move(batch_)) ? Outcome::Appended : Outcome::ParentGone;
        });
        batch_ = DataTree::Batch();
        if (!outcome)
            throw GuiGone{};
        if (*outcome == Outcome::Unwanted)
            throw Unwanted{};
        if (*outcome == Outcome::ParentGone)
            throw core::Error("Item " + parent_.toStdString() + " no longer exists");
    }

private:
    DataTree& tree_;
    const QString& parent_;
    const std::function<bool()>& stillWanted_;
    DataTree::Batch batch_;
};

}  // namespace

void json_tree(DataTree& tree, const QString& parent, const core::Value& container,
               const std::function<bool()>& stillWanted) {
    // The items and their ids are made here, on the tree thread.
    Filler filler(tree, parent, stillWanted);
    auto handOver = [&] { filler.handOver(); };
    auto add = [&](std::unique_ptr<DataTree::Node> node) { filler.add(std::move(node)); };

    switch (container.kind) {
    case core::Kind::Dict:
        for (const core::DictEntry& entry : container.dict->entries) {
            if (opensInMapping(*entry.value))
                add(expandableNode(treeKeyText(*entry.key) + QStringLiteral(" [...]"), *entry.value));
            else
                add(leafNode(treeKeyText(*entry.key), treeValueText(*entry.value)));
        }
        break;
    case core::Kind::List:
    case core::Kind::Tuple: {
        const auto& items = container.seq->items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (opensInSequence(*items[i]))
                add(expandableNode(QString::number(i), *items[i]));
            else
                add(leafNode(QString::number(i), treeValueText(*items[i])));
        }
        break;
    }
    case core::Kind::Object:
        for (const TreeChild& child : objectChildren(container)) {
            if (!opensInObject(*child.value))
                add(leafNode(child.label, treeValueText(*child.value)));
            else
                add(expandableNode(child.named ? child.label + QStringLiteral(" [...]") : child.label, *child.value));
        }
        break;
    default:
        throwUnlessEmpty(container);
    }
    handOver();
}

namespace {

enum class Rebuild { Done, TextChanged, GuiGone };

// Runs one way of filling the tree in batches; then, since the text may
// have changed after the last batch went in, asks once more.
template <class Fill, class Unchanged>
Rebuild fillTree(const Fill& fill, const Unchanged& unchanged) {
    try {
        fill();
    } catch (const GuiGone&) {
        return Rebuild::GuiGone;
    } catch (const Unwanted&) {
        return Rebuild::TextChanged;
    } catch (const std::exception& e) {
        log("TreeView loading: Error while getting info's:", QString::fromUtf8(e.what()));
    }
    const auto current = callOnGui(unchanged);
    if (!current)
        return Rebuild::GuiGone;
    return *current ? Rebuild::Done : Rebuild::TextChanged;
}

// One rebuild from the text the panel holds now.
Rebuild rebuildOnce(TreeView& view, LeaveCount& leave) {
    // The model is found on the GUI thread: finding it walks the tree
    // widget's children, which only the GUI thread may read.
    DataTree* tree = nullptr;
    bool upToDate = false;
    // Everything the old tree held is freed here, off the GUI thread.
    std::optional<DataTree::Detached> old = callOnGui([&tree, &view, &upToDate] {
        tree = &view.dataTree();
        upToDate = view.showsReadValue();
        return upToDate ? DataTree::Detached() : view.takeRows();
    });
    if (!old)
        return Rebuild::GuiGone;
    old.reset();
    if (upToDate)
        return Rebuild::Done;

    // The panel hands over a snapshot of its text, which shares the panel's
    // own strings.
    std::uint64_t revision = 0;
    TextPanel& panel = view.T;
    std::shared_ptr<const core::Document> read;
    std::optional<PanelText> snapshot = callOnGui([&revision, &panel, &read, &view] {
        revision = panel.revision();
        if (view.readValue && view.readRevision == revision) {
            read = view.readValue;
            view.shownValue = read;
        }
        return panel.snapshot();
    });
    if (!snapshot)
        return Rebuild::GuiGone;
    auto unchanged = [revision, &panel] { return panel.revision() == revision; };
    // Rows of the value read stay wanted while the panel holds its text,
    // the text once it is all in included.
    auto stillRead = [read, &view, &panel] { return view.readValue == read && view.readRevision == panel.revision(); };

    // The panel still holds the text rendered from the value read: the
    // rows come from that value, made as they are shown, instead of from
    // parsing the text (which a table's text wouldn't survive).
    if (read && read->root) {
        snapshot.reset();
        return fillTree(
            [&] {
                // The ordering of a top-level mapping, any failure and the
                // rows a view is shown first are made here.
                std::shared_ptr<RowSource> rows = valueRows(read);
                const std::size_t first = std::min<std::size_t>(rows->size(), DataTree::kChunk);
                DataTree::Nodes made;
                rows->make(0, first, made);
                DataTree::Batch batch;
                for (auto& node : made)
                    batch.add(std::move(node));
                const auto outcome = callOnGui([&] {
                    return stillRead() && tree->append(QString(), std::move(batch)) &&
                           tree->appendRows(QString(), rows, first);
                });
                if (!outcome)
                    throw GuiGone{};
                if (!*outcome)
                    throw Unwanted{};
            },
            stillRead);
    }
    core::Document document;
    try {
        // The parser reads one string. An edited text's pieces are joined
        // into one, which the panel keeps in place of the pieces (as after
        // a colouring) unless it was edited again meanwhile, so the text
        // stays held once.
        std::shared_ptr<const std::string> joined;
        const std::string* whole = snapshot->utf8();
        if (!whole) {
            auto made = std::make_shared<std::string>();
            snapshot->appendUtf8(*made);
            snapshot.reset();
            joined = std::move(made);
            whole = joined.get();
            const std::vector<PanelContent::Run> runs = PanelContent::runsOf(*joined);
            if (!callOnGui([&] { return panel.adoptJoinedUtf8(revision, joined, runs); }))
                return Rebuild::GuiGone;
        }
        document = parsePanelUtf8(*whole);
        snapshot.reset();
    } catch (const std::exception& e) {
        log("TreeView loading: Error while reading data: " + QString::fromUtf8(e.what()));
        const auto current = callOnGui([&] {
            if (!unchanged())
                return false;
            view.dataTree().insertFailureRow();
            return true;
        });
        if (!current)
            return Rebuild::GuiGone;
        if (!*current)
            return Rebuild::TextChanged;
        log("Treeview threads =", QString::number(leave.now()));
        return Rebuild::Done;
    }

    return fillTree([&] { json_tree(*tree, QString(), *document.root, unchanged); }, unchanged);
}

}  // namespace

void TreeView::setReadValue(std::shared_ptr<const core::Document> value, std::uint64_t revision) {
    readValue = std::move(value);
    readRevision = revision;
    // Rows made from this value before are of a text that has been
    // replaced since, if only by the same text.
    shownValue = nullptr;
}

void TreeView::readTextPlacedAt(std::uint64_t revision) { readRevision = revision; }

bool TreeView::showsReadValue() const {
    return shownValue && shownValue == readValue && readRevision == T.revision();
}

DataTree::Detached TreeView::takeRows() {
    shownValue = nullptr;
    return dataTree().takeAll();
}

void TreeView::loadTreeview() {
    LeaveCount leave{tv_threads};
    while (rebuildOnce(*this, leave) == Rebuild::TextChanged) {
    }
}

void TreeView::selectItem(QEvent*) {
    DataTree& tree = dataTree();
    const QString focus = tree.idOf(TR.currentIndex());
    if (focus.isEmpty()) {
        log("No item selected!");
        return;
    }
    DataTree::Record record = tree.record(focus);
    if (!record.present)  // the failure row: nothing to fill
        return;
    if (!record.hasSubItems) {
        log("Selected TreeView item:", DataTree::idText(record.iid), ", Item has subItems:", "False");
        return;
    }
    const QString placeholder = DataTree::idText(record.placeholderIid);
    log("Selected TreeView item:", DataTree::idText(record.iid), ", Item has subItems:", "True",
        ", Placeholder-Child-IID:", placeholder);
    if (tree.exists(placeholder))
        tree.remove(placeholder);
    if (record.generated) {
        log("Dict already generated.");
        return;
    }
    log("Getting item dict...");

    if (record.fill) {
        try {
            tree.appendRows(focus, record.fill);
        } catch (const std::exception& e) {
            log("Error while filling TreeView item:", QString::fromUtf8(e.what()));
        }
        record.generated = true;
        tree.setRecord(focus, std::move(record));
        return;
    }

    core::Document document;
    try {
        document = parseUtf8(std::string_view(record.subItemsText.constData(), std::size_t(record.subItemsText.size())));
    } catch (const std::exception& e) {
        // The failure's own text says where in the record's text it lies;
        // where the program caught it is nothing the user can act on.
        const QString failure = QString::fromUtf8(e.what());
        log("Error while generating subItems:", failure);
        dialogs().error(QStringLiteral("Error while generating subItems"),
                        "Error while generating subItems: " + failure);
        return;
    }
    try {
        json_tree(tree, focus, *document.root);
    } catch (const std::exception& e) {
        // The children made so far stay; the node counts as filled so that a
        // later click doesn't add them a second time.
        log("Error while filling TreeView item:", QString::fromUtf8(e.what()));
    }
    record.generated = true;
    tree.setRecord(focus, std::move(record));
}

}  // namespace lumeridge
