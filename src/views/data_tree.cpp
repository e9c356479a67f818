#include "views/data_tree.h"

#include <algorithm>
#include <exception>

#include <QTimer>

#include "core/error.h"

namespace lumeridge {

namespace {

const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");

QString flag(bool value) { return value ? kTrue : kFalse; }

}  // namespace

DataTree::DataTree(QObject* parent) : QAbstractItemModel(parent) {}

DataTree::~DataTree() = default;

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
    // Only the number of fields is enforced. A malformed id becomes a null QUuid, and a flag text
    // other than exactly "True" reads as false.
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

// An empty id stands for the root. A malformed one parses to a null QUuid and finds nothing, the
// same as an unknown id.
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
    return qsizetype(get(parent)->children.size());
}

qsizetype DataTree::madeCount(const QString& parent) const {
    const Node* node = get(parent);
    return qsizetype(node->children.size() - (node->pending ? node->pending->unmade : 0));
}

void DataTree::makeUpTo(Node* parent, std::size_t count) {
    Pending* pending = parent->pending.get();
    if (pending == nullptr)
        return;
    const std::size_t end = std::min(count, parent->children.size());
    for (std::size_t i = pending->base; i < end && parent->pending && i < parent->pending->cut; ++i)
        if (!parent->children[i])
            makePage(parent, i);
    cutLevel(parent);
}

DataTree::Node* DataTree::childAt(Node* parent, std::size_t i) const {
    if (!parent->children[i])
        const_cast<DataTree*>(this)->makePage(parent, i);
    return parent->children[i].get();
}

void DataTree::makePage(Node* parent, std::size_t slot) {
    Pending& pending = *parent->pending;
    // Pages are aligned on the source's rows, so that a row's page is the
    // same whichever of its rows is asked for first.
    const std::size_t row = pending.from + (slot - pending.base);
    const std::size_t first = std::max(row - row % kPage, pending.from);
    const std::size_t end = std::min(row - row % kPage + kPage, pending.from + (parent->children.size() - pending.base));
    const std::size_t firstSlot = pending.base + (first - pending.from);
    Nodes made;
    made.reserve(end - first);
    if (firstSlot < pending.cut) {
        try {
            pending.source->make(first, end - first, made);
        } catch (const std::exception&) {
            // The rows before the one that can't be made stay; the level
            // ends there.
            made.clear();
            try {
                for (std::size_t r = first; r < end; ++r)
                    pending.source->make(r, 1, made);
            } catch (const std::exception&) {
            }
        }
        if (made.size() < end - first) {
            pending.cut = std::min(pending.cut, firstSlot + made.size());
            // Not now: a view may be painting the rows.
            QTimer::singleShot(0, this, [this, id = parent == &root_ ? QUuid() : parent->id] {
                if (Node* level = find(idText(id)))
                    cutLevel(level);
            });
        }
    }
    // Rows past the cut stand empty until the views are told of it.
    while (made.size() < end - first) {
        Record record;
        record.iid = newId();
        made.push_back(makeNode(record.iid, QString(), QString(), record));
    }
    for (std::size_t k = 0; k < made.size(); ++k) {
        Node* raw = made[k].get();
        const std::size_t at = firstSlot + k;
        if (parent->children[at])
            continue;
        parent->children[at] = std::move(made[k]);
        adopt(raw, &ids_.front());
        raw->parent = parent;
        raw->row = int(at);
        --pending.unmade;
    }
    if (pending.unmade == 0 && pending.cut == SIZE_MAX)
        parent->pending.reset();
}

void DataTree::cutLevel(Node* parent) {
    if (!parent->pending || parent->pending->cut >= parent->children.size())
        return;
    const std::size_t cut = parent->pending->cut;
    const bool announce = int(cut) < parent->shown && isVisible(parent);
    if (announce)
        beginRemoveRows(indexOfNode(parent), int(cut), parent->shown - 1);
    Pending& pending = *parent->pending;
    for (std::size_t i = cut; i < parent->children.size(); ++i)
        if (parent->children[i])
            forgetIds(parent->children[i].get());
        else
            --pending.unmade;
    parent->children.resize(cut);
    parent->shown = std::min(parent->shown, int(cut));
    pending.cut = SIZE_MAX;
    if (pending.unmade == 0)
        parent->pending.reset();
    if (announce)
        endRemoveRows();
}

void DataTree::Batch::add(std::unique_ptr<Node> node) {
    std::vector<Node*> stack{node.get()};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        ids.insert(n->id, n);
        for (const auto& child : n->children)
            if (child)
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
            if (child == nullptr)
                continue;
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
            if (child)
                stack.push_back(child.get());
    }
}

// A node is visible only if it and each ancestor lie within their parent's shown rows. Row 5 under
// a parent showing 3 is hidden, and so is everything beneath it.
bool DataTree::isVisible(const Node* node) const {
    for (; node != &root_; node = node->parent)
        if (node->parent == nullptr || node->row >= node->parent->shown)
            return false;
    return true;
}

void DataTree::showUpTo(Node* parent, int count) {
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
    // The last row is inclusive: with 100 shown, 300 asked for and 250 children, count was cut to
    // 250 and rows 100 to 249 are announced. shown changes only between the two calls, because
    // rowCount reports it to the views.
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
            if (parent->children[i])
                parent->children[i]->row = int(i);
        if (parent->pending) {
            ++parent->pending->base;
            if (parent->pending->cut != SIZE_MAX)
                ++parent->pending->cut;
        }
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
    const std::size_t size = source->size();
    if (size <= from)
        return true;
    makeUpTo(parent, SIZE_MAX);
    const std::size_t base = parent->children.size();
    parent->children.resize(base + (size - from));
    parent->pending = std::make_unique<Pending>(Pending{std::move(source), from, base, size - from});
    if (parent->shown < kChunk)
        showUpTo(parent, kChunk);
    return true;
}

void DataTree::insertFailureRow() {
    Record none;
    none.present = false;
    // This node only lends its id and label; insert builds the one that enters the tree. The empty
    // tag list gives that row an absent record.
    auto node = makeNode(newId(), QStringLiteral("Can't load DataTree"), QString(), none);
    insert(QString(), Where::First, idText(node->id), node->label, QString(), {});
}

void DataTree::remove(const QString& id) {
    Node* node = get(id);
    if (node == &root_)
        throw core::Error("The root can't be deleted");
    Node* parent = node->parent;
    if (parent->pending && std::size_t(node->row) >= parent->pending->base)
        makeUpTo(parent, SIZE_MAX);  // the rows after it move up a slot
    const int row = node->row;
    const bool shown = row < parent->shown;
    const bool announce = shown && isVisible(parent);
    forgetIds(node);
    if (announce)
        beginRemoveRows(indexOfNode(parent), row, row);
    parent->children.erase(parent->children.begin() + row);
    for (std::size_t i = std::size_t(row); i < parent->children.size(); ++i)
        if (parent->children[i])
            parent->children[i]->row = int(i);
    if (parent->pending) {
        --parent->pending->base;
        if (parent->pending->cut != SIZE_MAX)
            --parent->pending->cut;
    }
    if (shown)
        --parent->shown;
    if (announce)
        endRemoveRows();
}

bool DataTree::exists(const QString& id) const {
    // find takes an empty id for the root, which doesn't count as an item here.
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
    return childAt(static_cast<Node*>(index.internalPointer()), std::size_t(index.row()));
}

QModelIndex DataTree::indexOfNode(const Node* node) const {
    if (node == &root_ || node == nullptr)
        return {};
    if (!isVisible(node))
        return {};
    return createIndex(node->row, 0, node->parent);
}

QModelIndex DataTree::indexOf(const QString& id) const {
    const Node* node = find(id);
    return node ? indexOfNode(node) : QModelIndex();
}

QString DataTree::idOf(const QModelIndex& index) const {
    // An index of another model carries a pointer that isn't a Node, so it is turned away before
    // nodeOf casts it.
    if (!index.isValid() || index.model() != this)
        return {};
    return idText(nodeOf(index)->id);
}

QModelIndex DataTree::index(int row, int column, const QModelIndex& parent) const {
    const Node* p = nodeOf(parent);
    if (row < 0 || row >= p->shown || column < 0 || column > 1 || (parent.isValid() && parent.column() != 0))
        return {};
    return createIndex(row, column, p);
}

QModelIndex DataTree::parent(const QModelIndex& index) const {
    if (!index.isValid())
        return {};
    return indexOfNode(static_cast<const Node*>(index.internalPointer()));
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
    if (parent.isValid()) {
        Node* level = static_cast<Node*>(parent.internalPointer());
        const std::size_t slot = std::size_t(parent.row());
        // Asked of every row a view lays out: the source answers for a
        // row not made where it can.
        if (!level->children[slot] && slot < level->pending->cut)
            if (const std::optional<bool> opens = level->pending->source->opens(level->pending->from + (slot - level->pending->base)))
                return *opens;
    }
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
    return !showing_ && std::size_t(p->shown) < p->children.size();
}

void DataTree::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() && parent.column() != 0)
        return;
    if (showing_)
        return;
    Node* p = nodeOf(parent);
    // May go past the last child; showUpTo cuts it back.
    showUpTo(p, p->shown + kChunk);
}

void DataTree::showAll(const QModelIndex& parent) {
    if ((parent.isValid() && parent.column() != 0) || showing_)
        return;
    Node* p = nodeOf(parent);
    showUpTo(p, int(p->children.size()));
}

QModelIndexList DataTree::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                Qt::MatchFlags flags) const {
    const Qt::MatchFlags how = flags & Qt::MatchTypeMask;
    if (!start.isValid() || role != Qt::DisplayRole || (flags & Qt::MatchRecursive) ||
        (how != Qt::MatchStartsWith && how != Qt::MatchExactly && how != Qt::MatchContains))
        return QAbstractItemModel::match(start, role, value, hits, flags);
    Node* level = static_cast<Node*>(start.internalPointer());
    const QString wanted = value.toString();
    const Qt::CaseSensitivity cs = (flags & Qt::MatchCaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const std::size_t rows = std::size_t(level->shown);
    const std::size_t reach = std::min(rows, kMatchReach);
    int pagesLeft = kMatchPages;
    QModelIndexList out;
    for (std::size_t k = 0; k < reach && (hits < 0 || out.size() < hits); ++k) {
        std::size_t r = std::size_t(start.row()) + k;
        if (r >= rows) {
            if (!(flags & Qt::MatchWrap))
                break;
            r -= rows;
        }
        QString text;
        if (start.column() == 0 && !level->children[r] && level->pending && r < level->pending->cut) {
            if (std::optional<QString> label = level->pending->source->label(level->pending->from + (r - level->pending->base)))
                text = std::move(*label);
            else if (pagesLeft-- > 0)
                text = childAt(level, r)->label;
            else
                break;  // no more pages made for one search
        } else {
            const Node* node = childAt(level, r);
            text = start.column() == 0 ? node->label : node->value;
        }
        const bool hit = how == Qt::MatchStartsWith ? text.startsWith(wanted, cs)
                         : how == Qt::MatchExactly  ? text.compare(wanted, cs) == 0
                                                    : text.contains(wanted, cs);
        if (hit)
            out << createIndex(int(r), start.column(), level);
    }
    return out;
}

}  // namespace lumeridge
