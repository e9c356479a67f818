/*
 * Lays out pandas frames and series as plain text, working on lists of strings that hold one
 * column each. Index values are turned into label lists, one per level, and data columns are
 * formatted for the same row positions, so entries match by place until adjoin pads and joins
 * them. A frame is laid out twice: once to measure its lines, then again with as many columns as
 * the width allows. A series needs one pass and puts its footer together first. Name rows, header
 * rows and dots are inserted into these lists, so each insertion must be matched in the
 * neighbouring lists or the lines shift.
 */
#include "core/render/pandas_table.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "core/error.h"
#include "core/pickle/pandas_arrays.h"
#include "core/pickle/pandas_model.h"
#include "core/render/pandas_column.h"
#include "core/render/pandas_repr.h"

namespace lumeridge::core::render::pandas_text {

namespace {

constexpr std::size_t kMaxRows = 60;
constexpr std::size_t kMinRows = 10;
constexpr std::size_t kWidth = 80;

using Strings = std::vector<std::string>;

// Removes the leading spaces that all strings share: " 5" and " 12" become "5" and "12", while "
// 5" and "-3" stay as they are. An empty list must return early, since with no string to stop it
// the loop would never end.
void trim_front(Strings& s) {
    if (s.empty()) return;
    std::size_t cut = 0;
    for (;;) {
        bool all = true;
        for (const std::string& x : s) all = all && x.size() > cut && x[cut] == ' ';
        if (!all) break;
        ++cut;
    }
    if (cut)
        for (std::string& x : s) x.erase(0, cut);
}

std::string name_text(const Value* name) { return name->kind == Kind::None ? "" : thing_text(*name); }

// The labels of an object index cut for a table: pandas joins the shown
// parts again, which makes an index of numbers when they all are.
bool inferred_numbers(const Column& col, const std::vector<std::size_t>& rows, Strings& out) {
    // Writes to out only once all labels are known to be numbers, so after false the caller can go
    // on with the same empty list. One float among the labels makes them all floats; a big integer
    // rejects the list because v.i is what gets read.
    bool any_float = false;
    for (std::size_t r : rows) {
        const Value& v = *col.object_at(r);
        if (v.kind == Kind::Float) any_float = true;
        else if (v.kind != Kind::Int || v.big) return false;
    }
    if (rows.empty()) return false;
    if (any_float) {
        std::vector<double> values;
        for (std::size_t r : rows) {
            const Value& v = *col.object_at(r);
            values.push_back(v.kind == Kind::Float ? v.f : static_cast<double>(v.i));
        }
        out = format_float_values(values, true);
    } else {
        for (std::size_t r : rows) {
            std::int64_t v = col.object_at(r)->i;
            // The space stands where a minus sign would be, so digits line up; trim_front takes it
            // away again when no shown label is negative.
            out.push_back((v >= 0 ? " " : "") + std::to_string(v));
        }
    }
    make_fixed_width(out, true);
    trim_front(out);
    return true;
}

// One level's labels: an index that holds its labels in an array; cut,
// when the table shows only some of them.
Strings array_labels(const Value& index, const std::vector<std::size_t>& rows, bool cut = false) {
    std::string_view cls = pandas::class_of(index);
    if (cls == "CategoricalIndex") {
        const Value& cat = pandas::field(index, 0);
        Column codes(cat);
        Strings out;
        for (std::size_t r : rows) {
            // A negative code marks a missing value and has no category to look up.
            std::int64_t c = codes.code_at(r);
            out.push_back(c < 0 ? "NaN" : codes.categories()->label(static_cast<std::size_t>(c)));
        }
        return out;
    }
    Column col(pandas::field(index, 0));
    switch (col.kind()) {
    case ColumnKind::Int:
    case ColumnKind::UInt:
    case ColumnKind::Float:
    case ColumnKind::Complex: {
        Strings out = col.format(rows, true, true);
        trim_front(out);
        return out;
    }
    case ColumnKind::Datetime:
    case ColumnKind::DatetimeTz:
    case ColumnKind::Timedelta: return col.format(rows, false, true);
    default: break;
    }
    Strings out;
    // When only part of the index is shown, an object index may still print as numbers; otherwise
    // out is still empty here and is filled label by label.
    if (cut && col.kind() == ColumnKind::Object && inferred_numbers(col, rows, out)) return out;
    out.reserve(rows.size());
    for (std::size_t r : rows) out.push_back(col.label(r));
    return out;
}

// Labels are computed from start and step, with the last one taken from the length. The whole flag
// decides whether the padding follows the full range or just the labels shown.
Strings range_labels(const Value& index, const std::vector<std::size_t>& rows, bool whole) {
    std::int64_t start = pandas::field(index, 0).i, step = pandas::field(index, 2).i;
    std::size_t n = index_size(index);
    Strings out;
    out.reserve(rows.size());
    if (whole) {
        // Labels of a range only rise or only fall, so the longest text is at one of its ends.
        // Start 8, step 1 and four labels end at 11, which gives width 2 and pads "8" to "8 ".
        std::size_t width = std::max(std::to_string(start).size(),
                                     std::to_string(start + step * static_cast<std::int64_t>(n ? n - 1 : 0)).size());
        for (std::size_t r : rows) out.push_back(pad_right(std::to_string(start + step * static_cast<std::int64_t>(r)), width));
        return out;
    }
    for (std::size_t r : rows) {
        std::int64_t v = start + step * static_cast<std::int64_t>(r);
        out.push_back((v >= 0 ? " " : "") + std::to_string(v));
    }
    make_fixed_width(out, true);
    trim_front(out);
    return out;
}

// Here rows are positions within the level, taken from the codes, so they may repeat and come in
// any order.
Strings level_labels(const Value& level, const std::vector<std::size_t>& rows) {
    if (pandas::class_of(level) == "RangeIndex") return range_labels(level, rows, false);
    return array_labels(level, rows);
}

}  // namespace

std::size_t index_size(const Value& index) { return pickle_names::pandas_index_length(index); }

// Gives one name per level, or a single one for a flat index. The field that holds the name
// depends on the class, and the pointers refer into the index value, which must outlive them.
std::vector<const Value*> index_names(const Value& index) {
    if (pandas::class_of(index) == "MultiIndex") {
        std::vector<const Value*> out;
        for (const Value* n : pandas::field(index, 2).seq->items) out.push_back(n);
        return out;
    }
    return {&pandas::field(index, pandas::class_of(index) == "RangeIndex" ? 3 : 1)};
}

// A flat index gives one list. A MultiIndex gives one per level, each found by mapping the rows
// through that level's codes: with labels a and b, codes 1, 0, -1 look up positions 1, 0, 1 and
// end as b, a, NaN.
std::vector<Strings> index_labels(const Value& index, const std::vector<std::size_t>& rows, bool whole) {
    std::string_view cls = pandas::class_of(index);
    if (cls == "RangeIndex") return {range_labels(index, rows, whole)};
    if (cls != "MultiIndex") return {array_labels(index, rows, !whole)};
    std::vector<Strings> out;
    const auto& levels = pandas::field(index, 0).seq->items;
    const auto& codes = pandas::field(index, 1).seq->items;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        pickle_names::NumpyRow c(*codes[k], 0);
        std::size_t size = index_size(*levels[k]);
        std::vector<std::size_t> at;
        std::vector<bool> missing;
        for (std::size_t r : rows) {
            std::int64_t code = c.element() == pickle_names::Element::UInt ? static_cast<std::int64_t>(c.unsigned_integer(r))
                                                                          : c.integer(r);
            missing.push_back(code < 0);
            // take() of -1 is the last label, shown as missing after.
            at.push_back(code < 0 ? size - 1 : static_cast<std::size_t>(code));
        }
        // For an empty level the size - 1 stored for missing codes has wrapped around, so the
        // positions must not be used and each row is NaN.
        Strings labels = size ? level_labels(*levels[k], at) : Strings(rows.size(), "NaN");
        std::string na = "NaN";
        if (pandas::class_of(*levels[k]) == "DatetimeIndex" || pandas::class_of(*levels[k]) == "TimedeltaIndex") na = "NaT";
        // Missing entries are overwritten only after formatting, because the borrowed last label
        // was needed to give the formatter a valid position.
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (missing[i]) labels[i] = na;
        out.push_back(std::move(labels));
    }
    return out;
}

// When the padding is odd, the spare space goes left if the width is odd too, else right: "ab" in
// 5 gets two spaces before and one after, "a" in 4 gets one before and two after.
std::string center(const std::string& s, std::size_t width) {
    std::size_t w = text_width(s);
    if (w >= width) return s;
    std::size_t marg = width - w;
    std::size_t left = marg / 2 + (marg & width & 1);
    return std::string(left, ' ') + s + std::string(marg - left, ' ');
}

std::string adjoin(std::size_t space, const std::vector<Strings>& columns) {
    std::size_t lines = 0;
    std::vector<std::size_t> widths;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        std::size_t w = 0;
        for (const std::string& s : columns[k]) w = std::max(w, text_width(s));
        widths.push_back(w + (k + 1 < columns.size() ? space : 0));
        lines = std::max(lines, columns[k].size());
    }
    std::string out;
    for (std::size_t line = 0; line < lines; ++line) {
        if (line) out += '\n';
        for (std::size_t k = 0; k < columns.size(); ++k) {
            // A column with fewer lines is continued with empty strings, padded like the rest, so
            // the columns to its right stay in place.
            const std::string& s = line < columns[k].size() ? columns[k][line] : std::string();
            out += pad_right(s, widths[k]);
        }
    }
    return out;
}

namespace {

// sparsify_labels: a label equal to the one above it, in every level to
// its left, is left blank; the last level is always written.
void sparsify(std::vector<Strings>& levels, std::size_t start) {
    // The start argument is the row of the first real label: 1 when a name row has been put on
    // top, so that no label is compared with a name.
    if (levels.empty()) return;
    std::size_t n = levels[0].size(), k = levels.size();
    // Comparisons read the untouched levels while blanks go to the copy. Blanking in place would
    // make the third of three equal labels differ from the emptied second one and be written
    // again.
    std::vector<Strings> out = levels;
    for (std::size_t row = start + 1; row < n; ++row) {
        for (std::size_t i = 0; i + 1 < k; ++i) {
            // The first level that differs ends the row's blanking, so an inner label is written
            // again under a new outer label even if it equals the one above.
            if (levels[i][row] == levels[i][row - 1])
                out[i][row] = "";
            else
                break;
        }
    }
    levels = std::move(out);
}

// Formats one frame, once: text() picks the rows, then calls truncate and strcols twice, with
// cols_ replaced in between. It holds references into the frame value, which must outlive it, and
// rows_ is only ever appended to, so text() must not run twice on one object.
class FrameFormatter {
public:
    explicit FrameFormatter(const Value& frame)
        : columns_(pandas::field(frame, 0)), index_(pandas::field(frame, 1)), cells_(pandas::field(frame, 2).seq->items) {
        nrows_ = index_size(index_);
        ncols_ = cells_.size();
    }

    std::string text();

private:
    // Builds a Column on first use and keeps it under its position in the frame, so the second
    // layout pass doesn't build it again.
    const Column& column(std::size_t j) {
        auto it = made_.find(j);
        if (it == made_.end()) it = made_.emplace(j, std::make_unique<Column>(*cells_[j])).first;
        return *it->second;
    }
    bool has_index_names() const {
        for (const Value* n : index_names(index_))
            if (n->kind != Kind::None) return true;
        return false;
    }
    bool has_column_names() const {
        for (const Value* n : index_names(columns_))
            if (n->kind != Kind::None) return true;
        return false;
    }
    void truncate(std::size_t max_cols_fitted);
    std::vector<Strings> strcols();
    Strings formatted_index();
    std::vector<Strings> column_headers();
    std::string empty_text();

    const Value& columns_;
    const Value& index_;
    const ArenaArray<Value*>& cells_;
    std::size_t nrows_ = 0, ncols_ = 0;
    std::map<std::size_t, std::unique_ptr<Column>> made_;

    std::vector<std::size_t> rows_, cols_;
    bool trunc_rows_ = false, trunc_cols_ = false;
    // How many rows and columns stand before the dots; each is set only when its trunc flag is.
    std::size_t tr_row_num_ = 0, tr_col_num_ = 0;
};

// Zero means no limit. A cut keeps half the limit from each end, so an odd limit loses one: 20
// columns with a limit of 7 show 0 to 2 and 17 to 19.
void FrameFormatter::truncate(std::size_t max_cols_fitted) {
    cols_.clear();
    trunc_cols_ = max_cols_fitted && ncols_ > max_cols_fitted;
    if (trunc_cols_) {
        tr_col_num_ = max_cols_fitted / 2;
        for (std::size_t j = 0; j < tr_col_num_; ++j) cols_.push_back(j);
        for (std::size_t j = ncols_ - tr_col_num_; j < ncols_; ++j) cols_.push_back(j);
    } else {
        for (std::size_t j = 0; j < ncols_; ++j) cols_.push_back(j);
    }
}

// Returns one list per shown column, with one header line per level of the column index. Headers
// over numeric columns get a leading space.
std::vector<Strings> FrameFormatter::column_headers() {
    std::vector<Strings> headers;
    if (pandas::class_of(columns_) == "MultiIndex") {
        std::vector<Strings> levels = index_labels(columns_, cols_, false);
        bool float_level = false;
        for (const Value* lev : pandas::field(columns_, 0).seq->items)
            if (pandas::class_of(*lev) == "Float64Index") float_level = true;
        for (std::size_t k = 0; k < cols_.size(); ++k) {
            bool lead = !float_level && column(cols_[k]).numeric();
            for (Strings& level : levels)
                if (lead) level[k] = " " + level[k];
        }
        // The leading spaces are already in when labels are compared, so one outer label over a
        // numeric and a text column counts as two different labels and is written for both.
        sparsify(levels, 0);
        for (std::size_t k = 0; k < cols_.size(); ++k) {
            Strings h;
            for (const Strings& level : levels) h.push_back(level[k]);
            headers.push_back(std::move(h));
        }
        return headers;
    }
    Strings labels = index_labels(columns_, cols_, !trunc_cols_)[0];
    // pandas pairs the shown labels with the dtypes of the frame's first
    // columns, by label: what it does is reproduced, not what it meant.
    std::map<std::string, bool> lead;
    // The lookup uses column(k), not column(cols_[k]): with columns 0, 1, 28 and 29 shown, the
    // label of column 28 gets its space by the dtype of column 2. Of equal labels, the last one
    // decides for all.
    for (std::size_t k = 0; k < labels.size(); ++k) lead[labels[k]] = column(k).numeric();
    for (const std::string& l : labels) headers.push_back({lead[l] ? " " + l : l});
    return headers;
}

// Builds the leftmost column of the table: first a line per level of the column index, then the
// row of index names if there is one, then the labels. strcols relies on this order and count.
Strings FrameFormatter::formatted_index() {
    bool names = has_index_names();
    std::vector<Strings> levels = index_labels(index_, rows_, !trunc_rows_);
    if (names) {
        std::vector<const Value*> n = index_names(index_);
        for (std::size_t k = 0; k < levels.size(); ++k) levels[k].insert(levels[k].begin(), name_text(n[k]));
    }
    if (levels.size() > 1) sparsify(levels, names ? 1 : 0);
    for (Strings& level : levels) make_fixed_width(level, true);
    std::string joined = adjoin(1, levels);
    Strings out;
    std::size_t nlevels = pandas::class_of(columns_) == "MultiIndex" ? pandas::field(columns_, 0).seq->items.size() : 1;
    // Once any column level has a name, the unnamed ones are written as "None"; without names the
    // lines stay blank but must still be there to match the headers.
    if (has_column_names()) {
        for (const Value* n : index_names(columns_)) out.push_back(n->kind == Kind::None ? "None" : thing_text(*n));
    } else {
        out.assign(nlevels, "");
    }
    std::size_t at = 0;
    // The bound includes the end of the text so that a last line that is empty still yields an
    // entry.
    while (at <= joined.size()) {
        std::size_t end = joined.find('\n', at);
        if (end == std::string::npos) end = joined.size();
        out.push_back(joined.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Returns the index column followed by the shown data columns, each with header lines on top.
// rows_ and cols_ must be set before the call.
std::vector<Strings> FrameFormatter::strcols() {
    std::vector<Strings> headers = column_headers();
    // The index column has an extra row for its names, so each header gets a blank line to keep
    // the values beside their labels.
    if (has_index_names())
        for (Strings& h : headers) h.push_back("");
    std::vector<Strings> cols;
    Strings index = formatted_index();
    cols.push_back(index);
    for (std::size_t k = 0; k < cols_.size(); ++k) {
        Strings& header = headers[k];
        std::size_t header_width = 0;
        for (const std::string& h : header) header_width = std::max(header_width, text_width(h));
        Strings values = column(cols_[k]).format(rows_, true);
        make_fixed_width(values, false, header_width);
        std::size_t width = header_width;
        for (const std::string& v : values) width = std::max(width, text_width(v));
        Strings col;
        for (const std::string& h : header) col.push_back(pad_left(h, width));
        col.insert(col.end(), values.begin(), values.end());
        cols.push_back(std::move(col));
    }
    // The index is column 0, hence the + 1. The dots column goes in before the row of dots is
    // made, so that it receives an entry in that row as well.
    if (trunc_cols_) cols.insert(cols.begin() + static_cast<long>(tr_col_num_ + 1), Strings(index.size(), " ..."));
    if (trunc_rows_) {
        // What the index column holds beyond the shown rows is header, and the row of dots has to
        // go below it: one header line and five leading rows put it at position 6.
        std::size_t header_rows = index.size() - rows_.size();
        for (std::size_t ix = 0; ix < cols.size(); ++ix) {
            Strings& col = cols[ix];
            std::size_t width = text_width(col[tr_row_num_]);
            bool dot_col = trunc_cols_ && ix == tr_col_num_ + 1;
            // A column of width 3 or less gets two dots, so that they don't fill it; the dots
            // column is 4 wide and keeps three.
            std::string dots = width > 3 || dot_col ? "..." : "..";
            std::string dot;
            if (ix == 0) dot = pad_right(dots, width);
            else dot = pad_left(dots, dot_col ? 4 : width);
            col.insert(col.begin() + static_cast<long>(tr_row_num_ + header_rows), dot);
        }
    }
    return cols;
}

// Used when the frame has no rows or no columns; the other axis can still have labels, of which
// the first 100 are listed.
std::string FrameFormatter::empty_text() {
    std::string out = "Empty DataFrame\nColumns: [";
    auto join = [&](const Value& index, std::size_t n) {
        std::string s;
        std::vector<std::size_t> at;
        for (std::size_t j = 0; j < n && j < 100; ++j) at.push_back(j);
        if (pandas::class_of(index) == "RangeIndex") {
            for (std::size_t k = 0; k < at.size(); ++k) {
                if (k) s += ", ";
                s += std::to_string(pandas::field(index, 0).i + pandas::field(index, 2).i * static_cast<std::int64_t>(k));
            }
        } else if (!at.empty()) {
            // Only a MultiIndex that has entries to list is refused; an empty one gives empty
            // brackets.
            if (pandas::class_of(index) == "MultiIndex") throw Error("pandas empty frame of this kind is not shown");
            Column col(pandas::field(index, 0));
            for (std::size_t k = 0; k < at.size(); ++k) {
                if (k) s += ", ";
                s += col.label(k);
            }
        }
        if (n > 100) s += ", ...";
        return s;
    };
    out += join(columns_, ncols_) + "]\nIndex: [" + join(index_, nrows_) + "]";
    // The dimensions follow when the frame would have been cut.
    if (ncols_ > kWidth || nrows_ > kMaxRows)
        out += "\n\n[" + std::to_string(nrows_) + " rows x " + std::to_string(ncols_) + " columns]";
    return out;
}

std::string FrameFormatter::text() {
    if (nrows_ == 0 || ncols_ == 0) return empty_text();
    // Rows: all, or the first and last min_rows / 2.
    trunc_rows_ = nrows_ > kMaxRows;
    if (trunc_rows_) {
        tr_row_num_ = kMinRows / 2;
        for (std::size_t r = 0; r < tr_row_num_; ++r) rows_.push_back(r);
        for (std::size_t r = nrows_ - tr_row_num_; r < nrows_; ++r) rows_.push_back(r);
    } else {
        for (std::size_t r = 0; r < nrows_; ++r) rows_.push_back(r);
    }
    // A frame wider than the terminal in columns is cut to 80 first.
    truncate(ncols_ > kWidth ? kWidth : 0);
    // The first layout only serves to measure the lines and column widths.
    std::vector<Strings> cols = strcols();
    std::string lines = adjoin(1, cols);
    std::size_t max_len = 0, at = 0;
    while (at <= lines.size()) {
        std::size_t end = lines.find('\n', at);
        if (end == std::string::npos) end = lines.size();
        max_len = std::max(max_len, text_width(lines.substr(at, end - at)));
        at = end + 1;
    }
    // The + 1 keeps lines below 80: a line of 79 gives 0 and fits, one of 80 gives 1 and costs a
    // column.
    long adj_dif = static_cast<long>(max_len) - static_cast<long>(kWidth) + 1;
    std::vector<std::size_t> lens;
    for (const Strings& c : cols) {
        std::size_t w = 0;
        for (const std::string& s : c) w = std::max(w, s.size());
        lens.push_back(w);
    }
    // Drops columns from the middle until the excess is gone, each saving its width and one space.
    // With an excess of 21 and columns 9 wide, three go: 11, 1, -9. The index at position 0 is
    // never taken, as mid is at least 1 while two entries remain.
    while (adj_dif > 0 && lens.size() > 1) {
        // Python's round(): halves to even.
        double half = static_cast<double>(lens.size()) / 2.0;
        auto mid = static_cast<std::size_t>(std::nearbyint(half));
        adj_dif -= static_cast<long>(lens[mid]) + 1;
        lens.erase(lens.begin() + static_cast<long>(mid));
    }
    // The index is not counted as a column. The minimum of 2 leaves truncate one column for each
    // end, so a frame of two columns is shown whole even when too wide.
    std::size_t fitted = std::max<std::size_t>(lens.size() - 1, 2);
    truncate(fitted);
    std::string out = adjoin(1, strcols());
    if (trunc_rows_ || trunc_cols_)
        out += "\n\n[" + std::to_string(nrows_) + " rows x " + std::to_string(ncols_) + " columns]";
    return out;
}

}  // namespace

std::string frame_text(const Value& frame) { return FrameFormatter(frame).text(); }

// The footer is built first because an empty series consists of little else. Its parts keep a
// fixed order, as in "Freq: D, Name: x, Length: 100, dtype: int64".
std::string series_text(const Value& series) {
    const Value& index = pandas::field(series, 0);
    Column values(pandas::field(series, 1));
    const Value& name = pandas::field(series, 2);
    std::size_t n = values.size();
    bool truncated = n > kMaxRows;
    std::vector<std::size_t> rows;
    std::size_t row_num = kMinRows / 2;
    if (truncated) {
        for (std::size_t r = 0; r < row_num; ++r) rows.push_back(r);
        for (std::size_t r = n - row_num; r < n; ++r) rows.push_back(r);
    } else {
        for (std::size_t r = 0; r < n; ++r) rows.push_back(r);
    }
    std::string footer;
    if (pandas::class_of(index) == "DatetimeIndex") {
        const Value& freq = pandas::field(pandas::field(index, 0), 2);
        if (freq.kind != Kind::None) footer += "Freq: " + freq_text(freq);
    }
    if (name.kind != Kind::None) {
        if (!footer.empty()) footer += ", ";
        footer += "Name: " + thing_text(name);
    }
    if (truncated) {
        if (!footer.empty()) footer += ", ";
        footer += "Length: " + std::to_string(n);
    }
    if (!footer.empty()) footer += ", ";
    footer += "dtype: " + values.dtype_name();
    if (values.kind() == ColumnKind::Category) footer += "\n" + categories_info(pandas::field(series, 1));
    if (n == 0) return "Series([], " + footer + ")";

    bool multi = pandas::class_of(index) == "MultiIndex";
    std::vector<Strings> levels = index_labels(index, rows, !truncated);
    std::vector<const Value*> names = index_names(index);
    bool have_header = false;
    for (const Value* nm : names) have_header = have_header || (nm->kind != Kind::None && !(nm->kind == Kind::Str && nm->str().empty()));
    // An empty string as name gives no header line for a MultiIndex, but it does for a flat index,
    // where only None counts as unnamed.
    if (!multi) have_header = names[0]->kind != Kind::None;
    // The name row is inserted even when no header will be written, since the steps below count on
    // entry 0 not being a label.
    for (std::size_t k = 0; k < levels.size(); ++k) levels[k].insert(levels[k].begin(), name_text(names[k]));
    Strings fmt_index;
    if (multi) {
        sparsify(levels, 1);
        std::string joined = adjoin(2, levels);
        std::size_t at = 0;
        while (at <= joined.size()) {
            std::size_t end = joined.find('\n', at);
            if (end == std::string::npos) end = joined.size();
            fmt_index.push_back(joined.substr(at, end - at));
            at = end + 1;
        }
    } else {
        fmt_index = levels[0];
    }
    Strings fmt_values = values.format(rows, true);
    if (truncated) {
        std::size_t width = text_width(fmt_values[row_num - 1]);
        // The dots take the width of the value above them: width 5 gives " ... " and width 3 gives
        // " ..". The index list still has its name row on top, so its blank entry goes one place
        // further down.
        fmt_values.insert(fmt_values.begin() + static_cast<long>(row_num), center(width > 3 ? "..." : "..", width));
        fmt_index.insert(fmt_index.begin() + static_cast<long>(row_num + 1), "");
    }
    // Leaves out the name row so that labels and values have equal length; the names are written
    // as a line of their own above the table.
    Strings body(fmt_index.begin() + 1, fmt_index.end());
    std::string result = adjoin(3, {body, fmt_values});
    if (have_header) result = fmt_index[0] + "\n" + result;
    return result + "\n" + footer;
}

}  // namespace lumeridge::core::render::pandas_text
