/*
 * Turns a pandas value into tree items, building its index and column readers afresh on each call
 * and keeping nothing between calls. pandas_part_count and pandas_parts read v.obj unchecked, so
 * has_pandas_parts has to hold for a value before its node is passed to them. A frame takes two
 * steps: its own node yields one opening item per column, and the node inside such an item, passed
 * back, yields that column's cells. Items point at the frame instead of holding it, so the value
 * must outlive them.
 */
#include "core/render/pandas_children.h"

#include <algorithm>
#include <memory>

#include "core/pickle/pandas_model.h"
#include "core/render/pandas_column.h"
#include "core/render/pandas_table.h"

namespace lumeridge::core::render {

namespace {

using pandas_text::Column;

// The labels of an index, read one at a time.
class Labels {
public:
    // The members filled here tell at() how to read: a MultiIndex gets one code array per level,
    // and a level is an index itself, hence the nesting. A RangeIndex fills none, its labels being
    // computed.
    explicit Labels(const Value& index) : index_(index) {
        std::string_view cls = pandas::class_of(index);
        if (cls == "RangeIndex") return;
        if (cls == "MultiIndex") {
            for (const Value* level : pandas::field(index, 0).seq->items) levels_.push_back(std::make_unique<Labels>(*level));
            for (const Value* c : pandas::field(index, 1).seq->items) codes_.push_back(std::make_unique<Column>(*c));
            return;
        }
        values_ = std::make_unique<Column>(pandas::field(index, 0));
    }

    std::string at(std::size_t r) const {
        // Start 10 and step 5 give row 3 the label 25; r is not checked against the length.
        if (pandas::class_of(index_) == "RangeIndex")
            return std::to_string(pandas::field(index_, 0).i + pandas::field(index_, 2).i * static_cast<std::int64_t>(r));
        if (!levels_.empty()) {
            std::string out = "(";
            for (std::size_t k = 0; k < levels_.size(); ++k) {
                if (k) out += ", ";
                std::int64_t code = codes_[k]->code_at(r);
                // The sign is tested before the cast, which would turn -1 into a huge position.
                // Codes 1 and 0 over levels (a, b) and (7, 8) give "(b, 7)".
                out += code < 0 ? "nan" : levels_[k]->at(static_cast<std::size_t>(code));
            }
            return out + ")";
        }
        if (values_->kind() == pandas_text::ColumnKind::Category) {
            std::int64_t code = values_->code_at(r);
            return code < 0 ? "nan" : values_->categories()->label(static_cast<std::size_t>(code));
        }
        return values_->label(r);
    }

private:
    const Value& index_;
    std::unique_ptr<Column> values_;
    std::vector<std::unique_ptr<Labels>> levels_;
    std::vector<std::unique_ptr<Column>> codes_;
};

std::string cell_text(const Column& col, std::size_t r) {
    // Asking the categories for the label keeps a float's digits: 0.123456789 stays whole, where
    // Column::format would write 0.123457.
    if (col.kind() == pandas_text::ColumnKind::Category) {
        std::int64_t code = col.code_at(r);
        return code < 0 ? "nan" : col.categories()->label(static_cast<std::size_t>(code));
    }
    return col.label(r);
}

std::size_t clamp_end(std::size_t first, std::size_t count, std::size_t size) {
    // count is cut to what is left before it is added, so a huge count can't overflow: first 8,
    // count 5, size 10 end at 10. A first past the end gives an empty range.
    return first >= size ? first : std::min(size, first + std::min(count, size - first));
}

// Cells of one column by the labels of index.
std::vector<PandasItem> cells(const Value& index, const Value& data, std::size_t first, std::size_t count) {
    Labels labels(index);
    Column col(data);
    std::vector<PandasItem> out;
    for (std::size_t r = first, end = clamp_end(first, count, col.size()); r < end; ++r)
        out.push_back({labels.at(r), cell_text(col, r), false, {}});
    return out;
}

}  // namespace

bool has_pandas_parts(const Value& v) {
    if (v.kind != Kind::Object) return false;
    switch (v.obj->form) {
    case ObjectForm::PandasFrame:
    case ObjectForm::PandasSeries:
    case ObjectForm::PandasIndex:
    case ObjectForm::PandasArray: return true;
    default: return false;
    }
}

std::size_t pandas_part_count(const PandasNode& node) {
    const Value& v = *node.value;
    switch (v.obj->form) {
    case ObjectForm::PandasFrame:
        // Rows are counted from the row index, so the column's own data isn't read.
        return node.column < 0 ? pandas::field(v, 2).seq->items.size() : pandas_text::index_size(pandas::field(v, 1));
    case ObjectForm::PandasSeries: return pandas_text::index_size(pandas::field(v, 0));
    case ObjectForm::PandasIndex: return pandas_text::index_size(v);
    case ObjectForm::PandasArray: return Column(v).size();
    default: return 0;
    }
}

std::vector<PandasItem> pandas_parts(const PandasNode& node, std::size_t first, std::size_t count) {
    const Value& v = *node.value;
    std::vector<PandasItem> out;
    switch (v.obj->form) {
    case ObjectForm::PandasFrame: {
        const auto& columns = pandas::field(v, 2).seq->items;
        // The column number isn't range-checked; it has to be one that the loop below handed out.
        if (node.column >= 0)
            return cells(pandas::field(v, 1), *columns[static_cast<std::size_t>(node.column)], first, count);
        Labels labels(pandas::field(v, 0));
        for (std::size_t j = first, end = clamp_end(first, count, columns.size()); j < end; ++j)
            out.push_back({labels.at(j), {}, true, {&v, static_cast<std::int64_t>(j)}});
        return out;
    }
    case ObjectForm::PandasSeries: return cells(pandas::field(v, 0), pandas::field(v, 1), first, count);
    case ObjectForm::PandasIndex: {
        Labels labels(v);
        for (std::size_t r = first, end = clamp_end(first, count, pandas_text::index_size(v)); r < end; ++r)
            out.push_back({std::to_string(r), labels.at(r), false, {}});
        return out;
    }
    case ObjectForm::PandasArray: {
        Column col(v);
        for (std::size_t r = first, end = clamp_end(first, count, col.size()); r < end; ++r)
            out.push_back({std::to_string(r), cell_text(col, r), false, {}});
        return out;
    }
    default: return out;
    }
}

}  // namespace lumeridge::core::render
