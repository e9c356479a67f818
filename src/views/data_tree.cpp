#include "views/data_tree.h"

#include <algorithm>
#include <exception>

#include "core/error.h"

namespace lumeridge {

namespace {

const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");

QString flag(bool value) { return value ? kTrue : kFalse; }

}  // namespace

DataTree::DataTree(QObject* parent) : QAbstractItemModel(parent) {}

DataTree::~DataTree() = default;

std::size_t DataTree::Pending::left() const {
    const std::size_t size = source->size();
    return size > next ? size - next : 0;
}

QStringList DataTree::recordTags(const Record& r) {
    if (!r.present)
        return {};
    QStringList tags{idText(r.iid), flag(r.hasSubItems)};
    if (r.hasSubItems) {
        const QString text = r.subItemsText.isEmpty() && r.fill ? QString::fromStdString(r.fill->literalText())
                                                                : QString::fromUtf8(r.subItemsText);
        tags << text << idText(r.placeholderIid) << flag(r.generated);
    }
    return tags;
}

DataTree::Record DataTree::parseRecord(const QStringList& tags) {
    Record r;
    if (tags.isEmpty()) {
        r.present = false;
        return r;
    }
    if (tags.size() != 2 && tags.size() != 5)
        throw core::Error("a tree node record has 2 or 5 fields, not " + std::to_string(tags.size()));
    r.iid = QUuid::fromString(tags[0]);
    r.hasSubItems = tags[1] == kTrue;
    if (tags.size() == 5) {
        r.subItemsText = tags[2].toUtf8();
        r.placeholderIid = QUuid::fromString(tags[3]);
        r.generated = tags[4] == kTrue;
    }
    return r;
}

std::unique_ptr<DataTree::Node> DataTree::makeNode(const QUuid& id, QString label, QString value, Record record) {
    auto node = std::make_unique<Node>();
    node->id = id;
    node->label = std::move(label);
    node->value = std::move(value);
    node->record = std::move(record);
    return node;
}

DataTree::Node* DataTree::find(const QString& id) const {
    if (id.isEmpty())
        return const_cast<Node*>(&root_);
    const QUuid uuid = QUuid::fromString(id);
    if (uuid.isNull())
        return nullptr;
    for (const IdTable& table : ids_)
        if (Node* node = table.value(uuid, nullptr))
            return node;
    return nullptr;
}

DataTree::Node* DataTree::get(const QString& id) const {
    Node* node = find(id);
    if (node == nullptr)
        throw core::Error("Item " + id.toStdString() + " not found");
    return node;
}

QStringList DataTree::children(const QString& parent) const {
    Node* node = get(parent);
    // Listing the ids needs the rows themselves.
    const_cast<DataTree*>(this)->makeUpTo(node, SIZE_MAX);
    QStringList out;
    for (const auto& child : node->children)
        out << idText(child->id);
    return out;
}

qsizetype DataTree::childCount(const QString& parent) const {
    return qsizetype(get(parent)->total());
}

void DataTree::makeUpTo(Node* parent, std::size_t count) {
    Pending* pending = parent->pending.get();
    if (pending == nullptr || parent->children.size() >= count)
        return;
    const std::size_t want = std::min(pending->left(), count - parent->children.size());
    Nodes made;
    made.reserve(want);
    try {
        pending->source->make(pending->next, want, made);
        pending->next += want;
    } catch (const std::exception&) {
        // A row that can't be made ends the level at the rows before it;
        // views only ever see a consistent count.
        pending->next = SIZE_MAX;
    }
    for (auto& node : made) {
        Node* raw = node.get();
        raw->row = int(parent->children.size());
        parent->children.push_back(std::move(node));
        adopt(raw, &ids_.front());
        raw->parent = parent;
    }
    if (pending->left() == 0)
        parent->pending.reset();
}

void DataTree::Batch::add(std::unique_ptr<Node> node) {
    std::vector<Node*> stack{node.get()};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        ids.insert(n->id, n);
        for (const auto& child : n->children)
            stack.push_back(child.get());
    }
    nodes.push_back(std::move(node));
}

void DataTree::adopt(Node* top, IdTable* ids) {
    // One stack for every call: appending a million rows adopts a million
    // subtrees.
    walk_.clear();
    walk_.push_back(top);
    while (!walk_.empty()) {
        Node* node = walk_.back();
        walk_.pop_back();
        if (ids)
            ids->insert(node->id, node);
        for (std::size_t i = 0; i < node->children.size(); ++i) {
            Node* child = node->children[i].get();
            child->parent = node;
            child->row = int(i);
            walk_.push_back(child);
        }
        // Children made with their node are shown as soon as it is.
        node->shown = std::min<int>(int(node->children.size()), kChunk);
    }
}

void DataTree::forgetIds(const Node* top) {
    std::vector<const Node*> stack{top};
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        for (IdTable& table : ids_)
            if (table.remove(node->id))
                break;
        for (const auto& child : node->children)
            stack.push_back(child.get());
    }
}

bool DataTree::isVisible(const Node* node) const {
    for (; node != &root_; node = node->parent)
        if (node->parent == nullptr || node->row >= node->parent->shown)
            return false;
    return true;
}

void DataTree::showUpTo(Node* parent, int count) {
    makeUpTo(parent, std::size_t(std::max(count, 0)));
    count = std::min<int>(count, int(parent->children.size()));
    if (count <= parent->shown)
        return;
    if (!isVisible(parent)) {  // no view knows the parent yet
        parent->shown = count;
        return;
    }
    // Whoever hears of the insertion may ask for more rows at once; they
    // come after this one.
    showing_ = true;
    beginInsertRows(indexOfNode(parent), parent->shown, count - 1);
    parent->shown = count;
    endInsertRows();
    showing_ = false;
}

QString DataTree::insert(const QString& parentId, Where where, const QString& id, const QString& label,
                         const QString& value, const QStringList& tags) {
    Node* parent = get(parentId);
    QUuid uuid = QUuid::fromString(id);
    if (uuid.isNull())
        uuid = newId();
    if (find(idText(uuid)) != nullptr)
        throw core::Error("Item " + id.toStdString() + " already exists");
    auto node = makeNode(uuid, label, value, parseRecord(tags));
    Node* raw = node.get();
    if (where == Where::Last)
        makeUpTo(parent, SIZE_MAX);
    if (where == Where::First) {
        // A first row counts as shown whenever the rows before it were.
        const bool expose = parent->shown > 0 || parent->children.empty();
        const bool announce = expose && isVisible(parent);
        if (announce)
            beginInsertRows(indexOfNode(parent), 0, 0);
        parent->children.insert(parent->children.begin(), std::move(node));
        for (std::size_t i = 0; i < parent->children.size(); ++i)
            parent->children[i]->row = int(i);
        adopt(raw, &ids_.front());
        raw->parent = parent;
        if (expose)
            ++parent->shown;
        if (announce)
            endInsertRows();
    } else {
        raw->row = int(parent->children.size());
        raw->parent = parent;
        parent->children.push_back(std::move(node));
        adopt(raw, &ids_.front());
        raw->parent = parent;
        if (parent->shown + 1 == int(parent->children.size()) && parent->shown < kChunk)
            showUpTo(parent, parent->shown + 1);
    }
    return idText(uuid);
}

bool DataTree::append(const QString& parentId, Batch batch) {
    Node* parent = find(parentId);
    if (parent == nullptr)
        return false;
    makeUpTo(parent, SIZE_MAX);
    for (auto& node : batch.nodes) {
        Node* raw = node.get();
        raw->row = int(parent->children.size());
        parent->children.push_back(std::move(node));
        adopt(raw, nullptr);
        raw->parent = parent;
    }
    // A small batch's ids join the first table, so that filling nodes one
    // click at a time doesn't pile up tables.
    constexpr qsizetype kOwnTable = 256;
    if (batch.ids.size() < kOwnTable)
        ids_.front().insert(batch.ids);
    else
        ids_.push_back(std::move(batch.ids));
    if (parent->shown < kChunk)
        showUpTo(parent, kChunk);
    return true;
}

bool DataTree::appendRows(const QString& parentId, std::shared_ptr<RowSource> source, std::size_t from) {
    Node* parent = find(parentId);
    if (parent == nullptr)
        return false;
    // Asked first: a source that has no rows to give throws here, before
    // anything changed.
    if (source->size() <= from)
        return true;
    makeUpTo(parent, SIZE_MAX);
    parent->pending = std::make_unique<Pending>(Pending{std::move(source), from});
    if (parent->shown < kChunk)
        showUpTo(parent, kChunk);
    return true;
}

void DataTree::insertFailureRow() {
    Record none;
    none.present = false;
    auto node = makeNode(newId(), QStringLiteral("Can't load DataTree"), QString(), none);
    insert(QString(), Where::First, idText(node->id), node->label, QString(), {});
}

void DataTree::remove(const QString& id) {
    Node* node = get(id);
    if (node == &root_)
        throw core::Error("The root can't be deleted");
    Node* parent = node->parent;
    const int row = node->row;
    const bool shown = row < parent->shown;
    const bool announce = shown && isVisible(parent);
    forgetIds(node);
    if (announce)
        beginRemoveRows(indexOfNode(parent), row, row);
    parent->children.erase(parent->children.begin() + row);
    for (std::size_t i = std::size_t(row); i < parent->children.size(); ++i)
        parent->children[i]->row = int(i);
    if (shown)
        --parent->shown;
    if (announce)
        endRemoveRows();
}

bool DataTree::exists(const QString& id) const {
    return !id.isEmpty() && find(id) != nullptr;
}

QStringList DataTree::tags(const QString& id) const { return recordTags(get(id)->record); }

const DataTree::Record& DataTree::record(const QString& id) const { return get(id)->record; }

void DataTree::setRecord(const QString& id, Record record) { get(id)->record = std::move(record); }

void DataTree::setTags(const QString& id, const QStringList& tags) {
    Node* node = get(id);
    node->record = parseRecord(tags);
}

QString DataTree::label(const QString& id) const { return get(id)->label; }
QString DataTree::value(const QString& id) const { return get(id)->value; }

DataTree::Detached DataTree::takeAll() {
    Detached out;
    beginResetModel();
    out.nodes.swap(root_.children);
    out.ids.swap(ids_);
    out.pending = std::move(root_.pending);
    ids_.resize(1);
    root_.shown = 0;
    endResetModel();
    return out;
}

DataTree::Node* DataTree::nodeOf(const QModelIndex& index) const {
    if (!index.isValid())
        return const_cast<Node*>(&root_);
    return static_cast<Node*>(index.internalPointer());
}

QModelIndex DataTree::indexOfNode(const Node* node) const {
    if (node == &root_ || node == nullptr)
        return {};
    if (!isVisible(node))
        return {};
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

QModelIndex DataTree::indexOf(const QString& id) const {
    const Node* node = find(id);
    return node ? indexOfNode(node) : QModelIndex();
}

QString DataTree::idOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return {};
    return idText(nodeOf(index)->id);
}

QModelIndex DataTree::index(int row, int column, const QModelIndex& parent) const {
    const Node* p = nodeOf(parent);
    if (row < 0 || row >= p->shown || column < 0 || column > 1 || (parent.isValid() && parent.column() != 0))
        return {};
    return createIndex(row, column, p->children[std::size_t(row)].get());
}

QModelIndex DataTree::parent(const QModelIndex& index) const {
    if (!index.isValid())
        return {};
    return indexOfNode(nodeOf(index)->parent);
}

int DataTree::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return nodeOf(parent)->shown;
}

int DataTree::columnCount(const QModelIndex&) const { return 2; }

bool DataTree::hasChildren(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0)
        return false;
    const Node* node = nodeOf(parent);
    return !node->children.empty() || node->pending;
}

QVariant DataTree::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const Node* node = nodeOf(index);
    return index.column() == 0 ? node->label : node->value;
}

QVariant DataTree::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return QString();
    if (section == 1)
        return QStringLiteral("Value");
    return {};
}

Qt::ItemFlags DataTree::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool DataTree::canFetchMore(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0)
        return false;
    const Node* p = nodeOf(parent);
    return !showing_ && std::size_t(p->shown) < p->total();
}

void DataTree::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() && parent.column() != 0)
        return;
    if (showing_)
        return;
    Node* p = nodeOf(parent);
    showUpTo(p, p->shown + kChunk);
}

}  // namespace lumeridge
