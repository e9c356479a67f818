#pragma once
// The data tree's items: ids, labels, values and tree node records, in a
// model for the tree view.
//
// Items are addressed by their ids (the empty id is the root), and each
// carries its record as a list of tag strings; the record is kept as fields
// and written out as strings when asked for. Items can be made on any thread
// as detached nodes and then appended in batches on the GUI thread. A view is
// shown a parent's children a chunk at a time (canFetchMore/fetchMore), so a
// top level of a million entries never makes the view lay out a million rows
// at once; the id operations see every item whether shown yet or not.
// A parent may also be given its children as a RowSource, which makes
// them a page at a time by position, only when a view (or someone asking
// for an id) needs one of them; such a level can be shown whole at once
// (showAll) without making any of it, so that End or the scroll bar's end
// reaches its last row by making that row's page alone. Everything but makeNode and destroying detached nodes runs
// on the GUI thread.
//
// A model index stands for its row in its parent's level: its internal
// pointer is the parent node, so that a view laying out a million rows
// makes none of them.

#include <QAbstractItemModel>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumeridge {

class RowSource;

class DataTree : public QAbstractItemModel {
    Q_OBJECT
public:
    // Rows a view is shown at first and per fetchMore.
    static constexpr int kChunk = 1000;
    // Rows from a RowSource made at once: about the rows a view draws, so
    // that a jump into a level makes little more than it shows.
    static constexpr std::size_t kPage = 256;
    struct Node;
    using Nodes = std::vector<std::unique_ptr<Node>>;

    struct Record {
        bool present = true;  // the failure row has none
        QUuid iid;
        bool hasSubItems = false;
        QByteArray subItemsText;  // UTF-8
        QUuid placeholderIid;
        bool generated = false;
        // A node whose children come from a value instead of subItemsText;
        // subItemsText is then written from it when the record is read as
        // tags.
        std::shared_ptr<RowSource> fill;
    };

    // Children made later, a page at a time: the rows of `source` from
    // `from` on stand at the parent's slots from `base` on, null until made.
    struct Pending {
        std::shared_ptr<RowSource> source;
        std::size_t from = 0;
        std::size_t base = 0;
        std::size_t unmade = 0;  // null slots left
        // The first slot of a page that failed to be made: the level ends
        // there once the views are told.
        std::size_t cut = SIZE_MAX;
    };

    struct Node {
        Node* parent = nullptr;
        // Null where a pending row is not made yet.
        std::vector<std::unique_ptr<Node>> children;
        int row = 0;    // position among the parent's children
        int shown = 0;  // children the views have been told of
        QUuid id;
        QString label;
        QString value;
        Record record;
        std::unique_ptr<Pending> pending;
    };
    using IdTable = QHash<QUuid, Node*>;

    // Detached nodes and the ids of everything in them, made together on
    // any thread, so that appending them files the ids away in one step.
    struct Batch {
        Nodes nodes;
        IdTable ids;
        void add(std::unique_ptr<Node> node);
        bool empty() const { return nodes.empty(); }
        std::size_t size() const { return nodes.size(); }
    };

    // Everything a rebuild removed; destroy it on any thread.
    struct Detached {
        Nodes nodes;
        std::vector<IdTable> ids;
        std::unique_ptr<Pending> pending;
    };

    enum class Where { First, Last };

    explicit DataTree(QObject* parent = nullptr);
    ~DataTree() override;

    // A new random (version 4) id in its 36-character text form.
    static QUuid newId() { return QUuid::createUuid(); }
    static QString idText(const QUuid& id) { return id.isNull() ? QString() : id.toString(QUuid::WithoutBraces); }
    static QStringList recordTags(const Record& record);
    // Throws lumeridge::core::Error for a list that is no record.
    static Record parseRecord(const QStringList& tags);
    // A detached node; any thread.
    static std::unique_ptr<Node> makeNode(const QUuid& id, QString label, QString value, Record record);

    // The widget-like operations. Unknown ids throw lumeridge::core::Error,
    // except in exists().
    QStringList children(const QString& parent = QString()) const;
    // As many as children() lists, without making an id text for each.
    qsizetype childCount(const QString& parent = QString()) const;
    // Of those, the ones made so far (a level from a RowSource is made a
    // page at a time).
    qsizetype madeCount(const QString& parent = QString()) const;
    QString insert(const QString& parent, Where where, const QString& id, const QString& label,
                   const QString& value, const QStringList& tags);
    void remove(const QString& id);
    bool exists(const QString& id) const;
    QStringList tags(const QString& id) const;
    void setTags(const QString& id, const QStringList& tags);
    // The record as its fields; tags() is the same written out as text.
    const Record& record(const QString& id) const;
    void setRecord(const QString& id, Record record);
    QString label(const QString& id) const;
    QString value(const QString& id) const;
    // Appends a batch's nodes, with whatever they hold, under `parent`;
    // false when the parent no longer exists.
    bool append(const QString& parent, Batch batch);
    // Gives `parent` the rows of `source` as children after those it has,
    // made as they are shown; false when the parent no longer exists.
    // The rows before `from` are already there (made off the GUI thread).
    bool appendRows(const QString& parent, std::shared_ptr<RowSource> source, std::size_t from = 0);
    // Shows a view every row of a level at once; a level from a RowSource
    // makes none of them for that.
    void showAll(const QModelIndex& parent);
    // The failure row, at the first place under the root.
    void insertFailureRow();
    // Empties the tree at once; the caller disposes of what it held.
    Detached takeAll();

    QModelIndex indexOf(const QString& id) const;
    QString idOf(const QModelIndex& index) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // A view's type-ahead: the labels of at most kMatchReach rows from
    // `start` on (wrapping), read without making rows where the source can
    // say them and making at most kMatchPages pages where it can't, so that
    // a search through a level of a million rows neither blocks the view
    // nor makes the level.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;
    static constexpr std::size_t kMatchReach = 10 * kChunk;
    static constexpr int kMatchPages = 3;

private:
    Node* find(const QString& id) const;  // root for the empty id, else null when unknown
    Node* get(const QString& id) const;   // throws when unknown
    Node* nodeOf(const QModelIndex& index) const;
    // The child at slot i, its page made first when it is not yet.
    Node* childAt(Node* parent, std::size_t i) const;
    void makePage(Node* parent, std::size_t slot);
    void cutLevel(Node* parent);
    QModelIndex indexOfNode(const Node* node) const;
    // Links a subtree's nodes to their parents and rows; with `ids`, files
    // their ids there too.
    void adopt(Node* top, IdTable* ids);
    void forgetIds(const Node* node);
    void showUpTo(Node* parent, int count);
    // Makes parent's pending children in slots [0, count) (all: SIZE_MAX).
    void makeUpTo(Node* parent, std::size_t count);
    bool isVisible(const Node* node) const;  // known to views

    Node root_;
    // The ids: the first table holds those of items inserted one by one,
    // the others came with batches. Lookups ask each table; a rebuild of a
    // million rows brings a few hundred.
    std::vector<IdTable> ids_{1};
    std::vector<Node*> walk_;
    bool showing_ = false;
};

// Rows of a tree level that are made only when wanted, a few at a time.
// Made on any thread; once handed to a DataTree, used on the GUI thread.
class RowSource {
public:
    virtual ~RowSource() = default;
    // How many rows there are. May throw lumeridge::core::Error when the
    // value holds none that can be shown.
    virtual std::size_t size() = 0;
    // Appends the detached nodes of rows [first, first + count) to out.
    virtual void make(std::size_t first, std::size_t count, DataTree::Nodes& out) = 0;
    // Whether row i opens (is made with children), when that is known
    // without making it; nothing otherwise.
    virtual std::optional<bool> opens(std::size_t) { return std::nullopt; }
    // Row i's label, when that is known without making it.
    virtual std::optional<QString> label(std::size_t) { return std::nullopt; }
    // The one-line literal text of what the rows show, for a record read
    // as tags; empty when there is none.
    virtual std::string literalText() { return {}; }
};

}  // namespace lumeridge
