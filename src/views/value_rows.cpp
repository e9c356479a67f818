#include "views/value_rows.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/literal/parser.h"
#include "core/pickle/numpy_model.h"
#include "core/render/line_writer.h"
#include "core/render/numpy_children.h"
#include "core/render/order.h"
#include "core/render/pandas_children.h"
#include "core/render/render.h"
#include "core/value/ancestors.h"
#include "runtime/qt_utf8.h"
#include "views/tree.h"
#include "views/tree_children.h"

namespace lumeridge {

namespace {

using core::Kind;
using core::Value;

const QString kExpandableValue = QStringLiteral("[...]");
const QString kPlaceholderLabel = QStringLiteral("[...] Loading...");
const QString kOpenMark = QStringLiteral(" [...]");
const QString kMasked = QStringLiteral("--");

// What keeps the values rows point into alive: the document read, and the
// scratch documents that hold values made on the way (parsed copies, rows
// of arrays).
struct Keep {
    std::shared_ptr<const Keep> up;
    std::shared_ptr<const core::Document> document;
};
using KeepPtr = std::shared_ptr<const Keep>;

// The containers from the root down to the one whose rows are made.
using Chain = std::vector<const Value*>;

bool isNumpyArray(const Value& v) { return v.kind == Kind::Object && v.obj->form == core::ObjectForm::NumpyArray; }

// Values whose rows come from the value itself: their text is a table.
bool ownRows(const Value& v) { return isNumpyArray(v) || core::render::has_pandas_parts(v); }

// Values that parsing the text sees as calls and names, not as themselves.
bool byText(const Value& v) {
    switch (v.kind) {
    case Kind::Object: return !ownRows(v);
    case Kind::FrozenSet:
    case Kind::ByteArray:
    case Kind::Global: return true;
    default: return false;
    }
}

bool scalar(const Value& v) {
    switch (v.kind) {
    case Kind::None:
    case Kind::Bool:
    case Kind::Int:
    case Kind::Float:
    case Kind::Complex:
    case Kind::Str:
    case Kind::Bytes: return true;
    default: return false;
    }
}

// Where a row stands, which decides whether it opens and how it is labelled.
enum class In { Mapping, Sequence, ObjectPosition, ObjectName };

bool opensIn(In where, const Value& v) {
    switch (where) {
    case In::Mapping: return opensInMapping(v);
    case In::Sequence: return opensInSequence(v);
    default: return opensInObject(v);
    }
}

QString openLabel(In where, QString label) {
    return where == In::Mapping || where == In::ObjectName ? label + kOpenMark : label;
}

std::unique_ptr<DataTree::Node> leafNode(QString label, QString value) {
    DataTree::Record record;
    record.iid = DataTree::newId();
    return DataTree::makeNode(record.iid, std::move(label), std::move(value), record);
}

std::unique_ptr<DataTree::Node> openNode(QString label, std::shared_ptr<RowSource> fill) {
    DataTree::Record record;
    record.iid = DataTree::newId();
    record.hasSubItems = true;
    record.placeholderIid = DataTree::newId();
    record.fill = std::move(fill);
    auto node = DataTree::makeNode(record.iid, std::move(label), kExpandableValue, std::move(record));

    DataTree::Record placeholder;
    placeholder.iid = node->record.placeholderIid;
    node->children.push_back(DataTree::makeNode(placeholder.iid, kPlaceholderLabel, QString(), placeholder));
    return node;
}

// The one-line form the panel writes for v (mappings sorted), standing
// under the containers of `path`.
std::string panelLine(const Value& v, const Chain& path, std::size_t depth) {
    core::Ancestors ancestors;
    for (std::size_t i = 0; i < depth; ++i)
        ancestors.push(path[i]);
    std::string out;
    core::render::LineWriter writer(out, ancestors, true);
    writer.write(v, SIZE_MAX, int(depth));
    return out;
}

core::Value* parseShown(std::string_view text, core::Arena& arena) {
    return core::parse_literal(text, arena, core::ParseOptions{.objects = true});
}

// Rows over the children of one value.
class Rows : public RowSource {
public:
    Rows(KeepPtr keep, Chain chain, bool fromText) : keep_(std::move(keep)), chain_(std::move(chain)), fromText_(fromText) {}

protected:
    core::Arena& scratch() {
        if (!scratch_) {
            auto document = std::make_shared<core::Document>();
            scratch_ = document.get();
            keepScratch_ = std::make_shared<const Keep>(Keep{keep_, std::move(document)});
        }
        return *scratch_->arena;
    }
    // What the rows made here keep alive.
    KeepPtr childKeep() const { return keepScratch_ ? keepScratch_ : keep_; }

    Chain with(const Value& v) const {
        Chain chain = chain_;
        chain.push_back(&v);
        return chain;
    }

    // What the Value column shows for v, as for the value parsed from the
    // text: a container's text is read back, so that its mappings stand
    // sorted and its objects as calls.
    QString text(const Value& v) const {
        if (fromText_ || scalar(v))
            return treeValueText(v);
        const std::string line = panelLine(v, chain_, chain_.size());
        try {
            core::Document copy;
            return treeValueText(*parseShown(line, *copy.arena));
        } catch (const std::exception&) {
            return fromUtf8(line);
        }
    }

    std::shared_ptr<RowSource> rowsOf(const Value& v);

    // The row of an entry whose value is v.
    std::unique_ptr<DataTree::Node> row(QString label, const Value& v, In where);
    // Whether row() opens v, where that needs neither making nor parsing
    // anything.
    std::optional<bool> opensCheaply(const Value& v, In where) const {
        if (scalar(v))
            return false;
        if (fromText_)
            return opensIn(where, v);
        if (std::find(chain_.begin(), chain_.end(), &v) != chain_.end())
            return false;
        if (ownRows(v) || byText(v))
            return std::nullopt;
        return opensIn(where, v);
    }

    KeepPtr keep_;
    Chain chain_;  // ends with the container whose rows these are
    bool fromText_;  // the values were parsed from text: objects are calls
    core::Document* scratch_ = nullptr;
    KeepPtr keepScratch_;
};

class ValueRows : public Rows {
public:
    ValueRows(KeepPtr keep, Chain chain, bool fromText, const Value& container)
        : Rows(std::move(keep), std::move(chain), fromText), container_(container) {}

    std::size_t size() override {
        if (!sized_) {
            size_ = count();
            sized_ = true;
            if (learnWithSize_)
                learnOpens();
        }
        return size_;
    }

    void make(std::size_t first, std::size_t count, DataTree::Nodes& out) override {
        size();
        const std::size_t end = std::min(size_, first + count);
        for (std::size_t i = first; i < end; ++i) {
            switch (container_.kind) {
            case Kind::Dict:
                out.push_back(row(text(*order_[i]->key), *order_[i]->value, In::Mapping));
                break;
            case Kind::List:
            case Kind::Tuple:
                out.push_back(row(QString::number(i), *container_.seq->items[i], In::Sequence));
                break;
            case Kind::Object:
                out.push_back(row(fields_[i].label, *fields_[i].value, fields_[i].named ? In::ObjectName : In::ObjectPosition));
                break;
            default:
                return;
            }
        }
    }

    // Asked of every row at each layout of a level shown whole: answered
    // from one byte a row, found for all rows at the first question (for
    // the top level, with its size, off the GUI thread) instead of reading
    // a value scattered through the arena per row per layout.
    std::optional<bool> opens(std::size_t i) override {
        if (i >= size())
            return std::nullopt;
        if (opensKnown_.empty())
            learnOpens();
        switch (opensKnown_[i]) {
        case kNo: return false;
        case kYes: return true;
        default: return std::nullopt;
        }
    }

    // Makes size() learn every row's opens() too.
    void learnOpensWithSize() { learnWithSize_ = true; }

private:
    static constexpr std::uint8_t kUnknown = 0, kNo = 1, kYes = 2;

    void learnOpens() {
        opensKnown_.resize(size_);
        for (std::size_t i = 0; i < size_; ++i)
            if (const std::optional<bool> opens = opensOf(i))
                opensKnown_[i] = *opens ? kYes : kNo;
    }

    std::optional<bool> opensOf(std::size_t i) const {
        switch (container_.kind) {
        case Kind::Dict: return opensCheaply(*order_[i]->value, In::Mapping);
        case Kind::List:
        case Kind::Tuple: return opensCheaply(*container_.seq->items[i], In::Sequence);
        case Kind::Object: return opensCheaply(*fields_[i].value, fields_[i].named ? In::ObjectName : In::ObjectPosition);
        default: return std::nullopt;
        }
    }

public:
    std::optional<QString> label(std::size_t i) override {
        if (i >= size())
            return std::nullopt;
        if (container_.kind == Kind::List || container_.kind == Kind::Tuple)
            return QString::number(i);
        const std::optional<bool> open = opens(i);
        if (!open)
            return std::nullopt;
        if (container_.kind == Kind::Dict) {
            if (!scalar(*order_[i]->key))
                return std::nullopt;  // its text is read back from the panel's
            return *open ? openLabel(In::Mapping, text(*order_[i]->key)) : text(*order_[i]->key);
        }
        if (container_.kind == Kind::Object)
            return *open ? openLabel(fields_[i].named ? In::ObjectName : In::ObjectPosition, fields_[i].label)
                         : fields_[i].label;
        return std::nullopt;
    }

    std::string literalText() override {
        if (fromText_)
            return core::render_literal_line(container_);
        const std::string line = panelLine(container_, chain_, chain_.size() - 1);
        try {
            core::Document copy;
            return core::render_literal_line(*parseShown(line, *copy.arena));
        } catch (const std::exception&) {
            return line;
        }
    }

private:
    std::size_t count() {
        switch (container_.kind) {
        case Kind::Dict:
            if (fromText_)
                for (const core::DictEntry& entry : container_.dict->entries)
                    order_.push_back(&entry);
            else
                core::render::sort_entries(*container_.dict, order_);
            return order_.size();
        case Kind::List:
        case Kind::Tuple: return container_.seq->items.size();
        case Kind::Object:
            fields_ = objectChildren(container_);
            return fields_.size();
        default:
            throwUnlessEmpty(container_);
            return 0;
        }
    }

    const Value& container_;
    bool sized_ = false;
    std::size_t size_ = 0;
    bool learnWithSize_ = false;
    std::vector<std::uint8_t> opensKnown_;
    std::vector<const core::DictEntry*> order_;
    std::vector<TreeChild> fields_;
};

// An array's rows, or a one-dimensional array's elements.
class NumpyRows : public Rows {
public:
    NumpyRows(KeepPtr keep, Chain chain, const Value& array) : Rows(std::move(keep), std::move(chain), false), array_(array) {}

    std::size_t size() override {
        if (!sized_) {
            // A mask that doesn't fit the array is refused here, before any
            // element is looked up in it.
            if (core::numpy::is_masked_array(array_))
                core::numpy::masked_of(array_);
            size_ = core::render::numpy_child_count(array_);
            sized_ = true;
        }
        return size_;
    }

    // Rows of an array of two or more dimensions all open, or none, by the
    // length of the second axis; elements of numbers, texts and bytes never.
    std::optional<bool> opens(std::size_t k) override {
        if (k >= size())
            return std::nullopt;
        if (!shapeRead_) {
            shapeRead_ = true;
            if (!core::numpy::is_masked_array(array_)) {
                const core::numpy::ArrayView a = core::numpy::array_of(array_);
                if (a.shape.size() > 1)
                    allOpen_ = a.shape[1] > 0;
                else if (a.shape.size() == 1)
                    switch (a.dtype.kind) {
                    case core::numpy::ElementKind::Bool:
                    case core::numpy::ElementKind::Int:
                    case core::numpy::ElementKind::UInt:
                    case core::numpy::ElementKind::Float:
                    case core::numpy::ElementKind::Complex:
                    case core::numpy::ElementKind::Str:
                    case core::numpy::ElementKind::Bytes: allOpen_ = false; break;
                    default: break;
                    }
            }
        }
        return allOpen_;
    }

    std::optional<QString> label(std::size_t k) override {
        if (k >= size())
            return std::nullopt;
        return QString::number(k);
    }

    void make(std::size_t first, std::size_t count, DataTree::Nodes& out) override {
        const std::size_t end = std::min(size(), first + count);
        for (std::size_t k = first; k < end; ++k) {
            const Value* child = core::render::numpy_child(array_, k, scratch());
            if (child == nullptr)
                out.push_back(leafNode(QString::number(k), kMasked));
            else
                out.push_back(row(QString::number(k), *child, In::Sequence));
        }
    }

private:
    const Value& array_;
    bool sized_ = false;
    std::size_t size_ = 0;
    bool shapeRead_ = false;
    std::optional<bool> allOpen_;
};

// A pandas value's parts, a page at a time.
class PandasRows : public RowSource {
public:
    PandasRows(KeepPtr keep, core::render::PandasNode node) : keep_(std::move(keep)), node_(node) {}

    std::size_t size() override {
        if (!sized_) {
            size_ = core::render::pandas_part_count(node_);
            sized_ = true;
        }
        return size_;
    }

    // Only a frame's columns open; cells and labels are leaves.
    std::optional<bool> opens(std::size_t i) override {
        if (i >= size())
            return std::nullopt;
        return node_.value->obj->form == core::ObjectForm::PandasFrame && node_.column < 0;
    }

    void make(std::size_t first, std::size_t count, DataTree::Nodes& out) override {
        for (const core::render::PandasItem& item : core::render::pandas_parts(node_, first, count)) {
            QString label = fromUtf8(item.label);
            if (item.opens)
                out.push_back(openNode(label + kOpenMark, std::make_shared<PandasRows>(keep_, item.node)));
            else
                out.push_back(leafNode(std::move(label), fromUtf8(item.text)));
        }
    }

private:
    KeepPtr keep_;
    core::render::PandasNode node_;
    bool sized_ = false;
    std::size_t size_ = 0;
};

std::shared_ptr<RowSource> Rows::rowsOf(const Value& v) {
    if (isNumpyArray(v))
        return std::make_shared<NumpyRows>(childKeep(), with(v), v);
    return std::make_shared<PandasRows>(childKeep(), core::render::PandasNode{&v});
}

std::unique_ptr<DataTree::Node> Rows::row(QString label, const Value& v, In where) {
    if (scalar(v))
        return leafNode(std::move(label), treeValueText(v));
    if (fromText_) {
        if (opensIn(where, v))
            return openNode(openLabel(where, std::move(label)), std::make_shared<ValueRows>(keep_, with(v), true, v));
        return leafNode(std::move(label), treeValueText(v));
    }
    // A container met again inside itself is written as a marker: a leaf.
    if (std::find(chain_.begin(), chain_.end(), &v) != chain_.end())
        return leafNode(std::move(label), text(v));
    if (ownRows(v)) {
        std::shared_ptr<RowSource> rows = rowsOf(v);
        try {
            if (rows->size() > 0)
                return openNode(openLabel(where, std::move(label)), std::move(rows));
        } catch (const std::exception&) {
        }
        return leafNode(std::move(label), text(v));
    }
    if (byText(v)) {
        // The rows of what its text reads back as; a text that doesn't (a
        // table inside) leaves the value's own fields.
        const Value* shown = nullptr;
        try {
            shown = parseShown(panelLine(v, chain_, chain_.size()), scratch());
        } catch (const std::exception&) {
        }
        if (shown != nullptr) {
            if (opensIn(where, *shown))
                return openNode(openLabel(where, std::move(label)),
                                std::make_shared<ValueRows>(childKeep(), with(v), true, *shown));
            return leafNode(std::move(label), treeValueText(*shown));
        }
    }
    if (opensIn(where, v))
        return openNode(openLabel(where, std::move(label)), std::make_shared<ValueRows>(childKeep(), with(v), false, v));
    return leafNode(std::move(label), text(v));
}

}  // namespace

std::shared_ptr<RowSource> valueRows(std::shared_ptr<const core::Document> document) {
    const Value& root = *document->root;
    auto keep = std::make_shared<const Keep>(Keep{nullptr, document});
    if (isNumpyArray(root))
        return std::make_shared<NumpyRows>(std::move(keep), Chain{&root}, root);
    if (core::render::has_pandas_parts(root))
        return std::make_shared<PandasRows>(std::move(keep), core::render::PandasNode{&root});
    if (byText(root)) {
        try {
            auto copy = std::make_shared<core::Document>();
            copy->root = parseShown(panelLine(root, {}, 0), *copy->arena);
            const Value& shown = *copy->root;
            keep = std::make_shared<const Keep>(Keep{std::move(keep), std::move(copy)});
            auto rows = std::make_shared<ValueRows>(std::move(keep), Chain{&root}, true, shown);
            rows->learnOpensWithSize();
            return rows;
        } catch (const std::exception&) {
        }
    }
    auto rows = std::make_shared<ValueRows>(std::move(keep), Chain{&root}, false, root);
    rows->learnOpensWithSize();
    return rows;
}

}  // namespace lumeridge
