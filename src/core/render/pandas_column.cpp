/*
 * Writes the cells, labels and dtype name of a pandas column or index the way pandas prints them.
 * The Column constructor sorts the array into a ColumnKind, and later methods switch on it to know
 * how values_ may be read; mask_ and categories_ are set for masked and categorical kinds alone,
 * so the kind has to be tested before they are used. format() takes a set of rows together,
 * because decimals, exponent form and date form depend on the rows asked for, and then brings the
 * texts to one width. label() and repr_cell() write a single cell, and thing_text writes a single
 * value, recursing into containers.
 */
#include "core/render/pandas_column.h"

#include <cmath>
#include <cstdio>

#include "core/error.h"
#include "core/pickle/pandas_model.h"
#include "core/render/pandas_complex.h"
#include "core/render/pandas_numpy_cell.h"
#include "core/render/pandas_time.h"
#include "core/render/numpy_repr.h"
#include "core/render/render.h"
#include "core/render/scalar_repr.h"
#include "core/render/unicode.h"

namespace lumeridge::core::render::pandas_text {

namespace {

using pickle_names::Element;
using pickle_names::NumpyRow;

// Counted in code points, the "..." of a cut text included.
constexpr std::size_t kMaxColWidth = 50;
constexpr int kNestDepth = 3;  // display.pprint_nest_depth
// Read by the width limit in format_float_values alone. The format strings in fixed() spell out
// their own 6, so the two have to change together.
constexpr int kPrecision = 6;
constexpr std::int64_t kSecond = 1000000000;
// Times are held in nanoseconds, so a day is 86400000000000.
constexpr std::int64_t kDay = 86400 * kSecond;

bool is_na_global(const Value& v) {
    return v.kind == Kind::Global && v.obj->module == "pandas._libs.missing" && v.obj->qualname == "NA";
}

bool is_nat(const Value& v) { return pandas::is_a(v, ObjectForm::PandasScalar, "NaT"); }

// The values of an index that holds an array: its cells as a Column.
const Value& index_array(const Value& index) {
    std::string_view cls = pandas::class_of(index);
    // These two don't keep their labels as one array in field 0 (a RangeIndex has its start
    // there), so they are refused before that field is taken for an array.
    if (cls == "RangeIndex" || cls == "MultiIndex") throw Error("pandas categories of this kind are not shown");
    return pandas::field(index, 0);
}

// f"{v: .6f}" (space) or f"{v:.6f}", style 'e' for the exponent form.
std::string fixed(double v, bool space, char style) {
    // Handled before printf, which may write a NaN with its sign bit set as "-nan". "-inf" gets no
    // space, since the sign already fills that column.
    if (std::isnan(v)) return space ? " nan" : "nan";
    if (std::isinf(v)) return v > 0 ? (space ? " inf" : "inf") : "-inf";
    char fmt[8];
    std::snprintf(fmt, sizeof fmt, space ? "%% .6%c" : "%%.6%c", style);
    // The longest 'f' text is that of the largest double: 309 digits, a sign, the point and 6
    // decimals, well within 400.
    char buf[400];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// _trim_zeros_single_float.
std::string trim_single(std::string s) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    // "2.500000" ends as "2.5", while "3.000000" shrinks to "3." and gets one zero back. The text
    // must hold a point or be inf, as those from fixed() with 'f' do: "100" would shrink to "1".
    if (!s.empty() && s.back() == '.') s += '0';
    return s;
}

// The regex ^\s*[\+-]?[0-9]+\.[0-9]*$ of _trim_zeros_float.
bool number_with_decimal(const std::string& x) {
    std::size_t i = 0;
    while (i < x.size() && (x[i] == ' ' || x[i] == '\t')) ++i;
    if (i < x.size() && (x[i] == '+' || x[i] == '-')) ++i;
    std::size_t digits = i;
    while (i < x.size() && x[i] >= '0' && x[i] <= '9') ++i;
    // At least one digit has to stand before the point. "NaN", "inf" and exponent forms such as
    // "1.0e-07" fail the match, so trim_zeros leaves them as they are.
    if (i == digits || i >= x.size() || x[i] != '.') return false;
    ++i;
    while (i < x.size() && x[i] >= '0' && x[i] <= '9') ++i;
    return i == x.size();
}

}  // namespace

// Takes one trailing zero per pass off the decimal numbers for as long as every one of them ends
// in zero, so they keep the same number of decimals: "1.500000" and "2.250000" become "1.50" and
// "2.25". Texts that aren't decimal numbers neither change nor stop the trimming.
void trim_zeros(std::vector<std::string>& values) {
    for (;;) {
        bool any = false, all_zero = true;
        for (const std::string& x : values)
            if (number_with_decimal(x)) {
                any = true;
                all_zero = all_zero && x.back() == '0';
            }
        // Without the test of any, a list holding no decimal number would loop forever, as
        // all_zero then stays true.
        if (!any || !all_zero) break;
        for (std::string& x : values)
            if (number_with_decimal(x)) x.pop_back();
    }
    // Whole numbers lose all their decimals above and stop at the point: "1." becomes "1.0" here.
    for (std::string& x : values)
        if (number_with_decimal(x) && x.back() == '.') x += '0';
}

// Going byte by byte is enough for UTF-8, where the bytes of these three controls don't occur
// inside a longer character.
std::string escape_controls(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

namespace {

std::string int_text(std::int64_t v) { return std::to_string(v); }

// Python's f"{x: d}" or f"{x:d}".
std::string signed_text(std::int64_t v, bool space) { return (space && v >= 0 ? " " : "") + int_text(v); }

std::string timestamp_cell(const Value& ts) {
    return timestamp_str(pandas::field(ts, 0).i, zone_of(pandas::field(ts, 1)));
}

bool is_py_float(const Value& v) { return v.kind == Kind::Float; }

}  // namespace

Zone zone_of(const Value& tz) {
    if (tz.kind == Kind::None) return {};
    // An Int in this field is a fixed offset. For other zones z.fixed stays empty and the name has
    // to identify the zone.
    const Value& fixed = pandas::field(tz, 1);
    Zone z{pandas::field(tz, 0).str(), std::nullopt};
    if (fixed.kind == Kind::Int) z.fixed = static_cast<std::int32_t>(fixed.i);
    return z;
}

// Counts code points, not bytes or screen cells, so a double-width character counts as one.
std::size_t text_width(const std::string& s) { return count_code_points(s.data(), s.size()); }

std::string pad_left(const std::string& s, std::size_t width) {
    std::size_t w = text_width(s);
    return w >= width ? s : std::string(width - w, ' ') + s;
}

std::string pad_right(const std::string& s, std::size_t width) {
    std::size_t w = text_width(s);
    return w >= width ? s : s + std::string(width - w, ' ');
}

// Brings the texts to one width: the longest of them or minimum, whichever is more, but no more
// than kMaxColWidth, which also caps minimum. A text of 60 code points becomes its first 47 and
// "...".
void make_fixed_width(std::vector<std::string>& strings, bool left, std::size_t minimum) {
    if (strings.empty()) return;
    std::size_t max_len = minimum;
    for (const std::string& s : strings) max_len = std::max(max_len, text_width(s));
    if (max_len > kMaxColWidth) max_len = kMaxColWidth;
    for (std::string& s : strings) {
        // A text can exceed max_len only when the cap has lowered it to 50, so the subtraction
        // below can't go under zero.
        if (text_width(s) > max_len) {
            // Cut by code points, then "...".
            std::size_t keep = max_len - 3, at = 0, n = 0;
            // Moves over a lead byte and then its continuation bytes (10xxxxxx), so the cut
            // doesn't fall inside a character.
            while (at < s.size() && n < keep) {
                ++n;
                ++at;
                while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
            }
            s = s.substr(0, at) + "...";
        }
        s = left ? pad_right(s, max_len) : pad_left(s, max_len);
    }
}

// nest counts the containers around v, and those at depths 0, 1 and 2 are written here. quote is
// handed down to the items, so a list of texts has no quotes unless asked for, but a dict inside
// it does: [a, {'b': 1}].
std::string thing_text(const Value& v, bool quote, int nest) {
    switch (v.kind) {
    case Kind::None: return "None";
    case Kind::Bool: return v.b ? "True" : "False";
    // An int with big set has its value in bigint, so v.i must not be read for it.
    case Kind::Int: return v.big ? v.bigint->get_str() : int_text(v.i);
    case Kind::Float: return py_repr_float(v.f);
    case Kind::Str: {
        std::string s = escape_controls(v.str());
        return quote ? "'" + s + "'" : s;
    }
    case Kind::Tuple:
    case Kind::List:
    case Kind::Set:
    case Kind::FrozenSet: {
        // Past display.pprint_nest_depth pandas writes str(), which for
        // these is their repr.
        if (nest >= kNestDepth) return render_literal_line(v);
        std::string body;
        const auto& items = v.seq->items;
        // Items past the hundredth are replaced by one ", ...".
        std::size_t shown = std::min<std::size_t>(items.size(), 100);
        for (std::size_t k = 0; k < shown; ++k) {
            if (k) body += ", ";
            body += thing_text(*items[k], quote, nest + 1);
        }
        if (shown < items.size()) body += ", ...";
        if (v.kind == Kind::List) return "[" + body + "]";
        // A tuple of one keeps its comma, "(1,)", as in Python.
        if (v.kind == Kind::Tuple) return items.size() == 1 ? "(" + body + ",)" : "(" + body + ")";
        // A frozenset can't be assigned to, which gives it parentheses.
        if (v.kind == Kind::FrozenSet) return "(" + body + ")";
        // An empty set comes out as "{}", the same text as an empty dict.
        return "{" + body + "}";
    }
    case Kind::Dict: {
        if (nest >= kNestDepth) return render_literal_line(v);
        // pandas quotes the texts of a mapping, whatever it was asked.
        quote = true;
        std::string body;
        std::size_t k = 0;
        for (const DictEntry& e : v.dict->entries) {
            // Reached only when there is a 101st entry, so a dict of exactly 100 is written
            // without the dots.
            if (k == 100) {
                body += ", ...";
                break;
            }
            if (k++) body += ", ";
            body += thing_text(*e.key, quote, nest + 1) + ": " + thing_text(*e.value, quote, nest + 1);
        }
        return "{" + body + "}";
    }
    default: break;
    }
    // What is left are globals and objects, told apart by module, class or form. A value that none
    // of the tests recognises falls through to its literal repr.
    if (is_na_global(v)) return "<NA>";
    if (is_nat(v)) return "NaT";
    if (is_numpy_cell(v)) return numpy_cell_text(v, quote, nest);
    if (pandas::is_a(v, ObjectForm::PandasScalar, "Timestamp")) return timestamp_cell(v);
    if (pandas::is_a(v, ObjectForm::PandasScalar, "Timedelta"))
        return timedelta_text(pandas::field(v, 0).i, "long");
    return render_literal_line(v);
}

// Takes either an array or a pair of an array and a row number, as when several columns share one
// two-dimensional array. Throws Error for a dtype or a value it can't show, so a Column that
// exists has a valid kind_.
Column::Column(const Value& data) {
    const Value* array = &data;
    std::size_t row = 0;
    // A pair whose second item isn't an Int is read at row 0.
    if (data.kind == Kind::Tuple && data.seq->items.size() == 2) {
        array = data.seq->items[0];
        const Value* r = data.seq->items[1];
        if (r->kind == Kind::Int) row = static_cast<std::size_t>(r->i);
    }
    if (array->kind == Kind::Object && array->obj->form == ObjectForm::NumpyArray) {
        values_ = NumpyRow(*array, row);
        // A bare numpy array needs neither mask, categories nor zone: its element type settles the
        // kind.
        switch (values_.element()) {
        case Element::Float: kind_ = ColumnKind::Float; break;
        case Element::Complex: kind_ = ColumnKind::Complex; break;
        case Element::Int: kind_ = ColumnKind::Int; break;
        case Element::UInt: kind_ = ColumnKind::UInt; break;
        case Element::Bool: kind_ = ColumnKind::Bool; break;
        case Element::Object: kind_ = ColumnKind::Object; break;
        case Element::Datetime: kind_ = ColumnKind::Datetime; break;
        case Element::Timedelta: kind_ = ColumnKind::Timedelta; break;
        case Element::Str:
        case Element::Bytes: kind_ = ColumnKind::Text; break;
        default: throw Error("pandas column of this dtype is not shown");
        }
        size_ = values_.size();
        return;
    }
    if (!(array->kind == Kind::Object && array->obj->form == ObjectForm::PandasArray))
        throw Error("pandas column is not an array the reader made");
    std::string_view cls = pandas::class_of(*array);
    // The pandas arrays handled here keep their data in field 0; what field 1 holds (zone,
    // categories or mask) depends on the class.
    values_ = NumpyRow(pandas::field(*array, 0), row);
    size_ = values_.size();
    if (cls == "DatetimeArray") {
        const Value& tz = pandas::field(*array, 1);
        // The zone decides the kind: with one, format_datetimes writes each stamp in full, and
        // without one the rows share a form.
        kind_ = tz.kind == Kind::None ? ColumnKind::Datetime : ColumnKind::DatetimeTz;
        if (tz.kind != Kind::None) {
            Zone z = zone_of(tz);
            zone_ = std::string(z.name);
            fixed_ = z.fixed;
        }
    } else if (cls == "TimedeltaArray") {
        kind_ = ColumnKind::Timedelta;
    } else if (cls == "Categorical") {
        kind_ = ColumnKind::Category;
        // The categories become a Column of their own, so that cells can be written by the
        // categories' dtype. index_array throws for the kinds of index it can't read.
        categories_ = std::make_unique<Column>(index_array(pandas::field(*array, 1)));
    } else if (cls == "StringArray") {
        kind_ = ColumnKind::String;
    } else {
        // Classes not named above are taken as masked arrays, with the mask in field 1.
        mask_ = std::make_unique<NumpyRow>(pandas::field(*array, 1), 0);
        const numpy::Dtype& d = values_.dtype();
        // itemsize is in bytes, so a FloatingArray of 4-byte values is named "Float32".
        std::string bits = std::to_string(8 * d.itemsize);
        if (cls == "BooleanArray") {
            kind_ = ColumnKind::MaskedBool;
            masked_name_ = "boolean";
        } else if (cls == "FloatingArray") {
            kind_ = ColumnKind::MaskedFloat;
            masked_name_ = "Float" + bits;
        } else if (values_.element() == Element::UInt) {
            // Signed and unsigned arrays are told apart by the element type of their data, not by
            // class name.
            kind_ = ColumnKind::MaskedUInt;
            masked_name_ = "UInt" + bits;
        } else {
            kind_ = ColumnKind::MaskedInt;
            masked_name_ = "Int" + bits;
        }
    }
}

// Relies on the constructor for the parts that vary: zone_, as in "datetime64[ns, UTC]", and
// masked_name_. Plain numbers take numpy's own name.
std::string Column::dtype_name() const {
    switch (kind_) {
    case ColumnKind::Object:
    case ColumnKind::Text: return "object";
    case ColumnKind::Datetime: return "datetime64[ns]";
    case ColumnKind::DatetimeTz: return "datetime64[ns, " + zone_ + "]";
    case ColumnKind::Timedelta: return "timedelta64[ns]";
    case ColumnKind::Category: return "category";
    case ColumnKind::String: return "string";
    case ColumnKind::MaskedInt:
    case ColumnKind::MaskedUInt:
    case ColumnKind::MaskedFloat:
    case ColumnKind::MaskedBool: return masked_name_;
    default: return numpy::dtype_name(values_.dtype());
    }
}

// Bools count as numbers here, masked or not; a categorical doesn't, even when its categories are
// numbers.
bool Column::numeric() const {
    switch (kind_) {
    case ColumnKind::Float:
    case ColumnKind::Complex:
    case ColumnKind::Int:
    case ColumnKind::UInt:
    case ColumnKind::Bool:
    case ColumnKind::MaskedInt:
    case ColumnKind::MaskedUInt:
    case ColumnKind::MaskedFloat:
    case ColumnKind::MaskedBool: return true;
    default: return false;
    }
}

// A negative result means that the row has no category. The data must be integers; unsigned ones
// go through their own reader and are then converted to signed.
std::int64_t Column::code_at(std::size_t row) const {
    return values_.element() == Element::UInt ? static_cast<std::int64_t>(values_.unsigned_integer(row))
                                              : values_.integer(row);
}

// Called on the categories, with the categorical column passed as codes. Rows may repeat, and the
// result has one value per row, in their order.
std::vector<std::complex<double>> Column::taken_complex(const Column& codes, const std::vector<std::size_t>& rows) const {
    std::vector<std::complex<double>> out;
    out.reserve(rows.size());
    double nan = std::nan("");
    for (std::size_t r : rows) {
        std::int64_t c = codes.code_at(r);
        auto i = static_cast<std::size_t>(c);
        // i is meaningless for a negative code, and the conditionals keep it from being used: such
        // a row gets NaN in both parts.
        out.emplace_back(c < 0 ? nan : values_.floating(i), c < 0 ? nan : values_.imaginary(i));
    }
    return out;
}

// Missing is judged by kind: one NaN part is enough for a complex number, and a masked array goes
// by its mask, so a NaN stored under a clear mask is not missing. Plain integers and bools have no
// missing value.
bool Column::is_missing(std::size_t row) const {
    switch (kind_) {
    case ColumnKind::Float: return std::isnan(values_.floating(row));
    case ColumnKind::Complex: return std::isnan(values_.floating(row)) || std::isnan(values_.imaginary(row));
    case ColumnKind::Datetime:
    case ColumnKind::DatetimeTz:
    case ColumnKind::Timedelta: return values_.integer(row) == pandas::kNaT;
    case ColumnKind::Category: return code_at(row) < 0;
    case ColumnKind::MaskedInt:
    case ColumnKind::MaskedUInt:
    case ColumnKind::MaskedFloat:
    case ColumnKind::MaskedBool: return mask_->boolean(row);
    case ColumnKind::Object:
    case ColumnKind::String: {
        const Value& v = *values_.object(row);
        return v.kind == Kind::None || (v.kind == Kind::Float && std::isnan(v.f)) || is_na_global(v) || is_nat(v);
    }
    default: return false;
    }
}

// Writes the values with six decimals, trims the zeros they share, and then judges by the outcome
// whether all of them go to exponent form. 1234567.5 is above 1e6 but short enough to stay;
// 1234567.123456 takes 14 characters, over the limit of 12, and becomes 1.234567e+06.
std::vector<std::string> format_float_values(const std::vector<double>& values, bool leading_space, bool single) {
    auto format_with = [&](char style) {
        std::vector<std::string> out;
        out.reserve(values.size());
        // NaN is written without the leading space; make_fixed_width evens out the widths later in
        // Column::format.
        for (double v : values) out.push_back(std::isnan(v) ? "NaN" : fixed(v, leading_space, style));
        trim_zeros(out);
        return out;
    };
    std::vector<std::string> out = format_with('f');
    std::size_t maxlen = 0;
    for (const std::string& s : out) maxlen = std::max(maxlen, s.size());
    bool too_long = maxlen > static_cast<std::size_t>(kPrecision + 6);
    bool large = false, small = false;
    for (double v : values) {
        double a = std::fabs(v);
        // The float32 nearest to 1e-6 is about 9.99999997e-07 as a double, which would wrongly
        // fall below the double bound. As float32 it equals the bound and isn't small.
        if (single) {
            // numpy compares float32 values with the bounds as float32.
            large = large || static_cast<float>(a) > 1e6f;
            small = small || (static_cast<float>(a) < 1e-6f && a > 0);
        } else {
            large = large || a > 1e6;
            // Zero is excluded, or any column holding a zero would turn to exponents. NaN fails
            // these comparisons and so sets neither flag.
            small = small || (a < 1e-6 && a > 0);
        }
    }
    // One tiny value is enough to switch the whole list: a fixed 1e-7 would read as zero.
    if (small || (too_long && large)) out = format_with('e');
    return out;
}

std::vector<std::string> Column::format_floats(const std::vector<std::size_t>& rows, bool leading_space) const {
    std::vector<double> values;
    values.reserve(rows.size());
    for (std::size_t r : rows) values.push_back(values_.floating(r));
    // An item size of 4 bytes means float32, which picks the float32 bounds.
    return format_float_values(values, leading_space, values_.dtype().itemsize == 4);
}

// Trims each float by itself, unlike format_floats, so 1.5 and 2.25 in an object column become "
// 1.5" and " 2.25" with no shared number of decimals.
std::vector<std::string> Column::format_objects(const std::vector<std::size_t>& rows, bool leading_space) const {
    std::vector<std::string> out;
    out.reserve(rows.size());
    for (std::size_t r : rows) {
        const Value& v = *values_.object(r);
        if (is_py_float(v) && !std::isnan(v.f)) {
            // The space flag is set whatever leading_space says: 2.5 gives " 2.5" and -2.5 gives
            // "-2.5".
            out.push_back(trim_single(fixed(v.f, true, 'f')));
            continue;
        }
        // A numpy float among objects is a float to pandas too.
        if (std::optional<double> f = numpy_float_scalar(v)) {
            std::string text = std::isnan(*f) ? "NaN" : trim_single(fixed(*f, true, 'f'));
            out.push_back(std::isnan(*f) && leading_space ? " " + text : text);
            continue;
        }
        std::string text;
        // A Float that gets this far is NaN, since the other floats were written above.
        if (v.kind == Kind::None) text = "None";
        else if (is_na_global(v)) text = "<NA>";
        else if (is_nat(v)) text = "NaT";
        else if (v.kind == Kind::Float) text = "NaN";
        else text = thing_text(v);
        out.push_back(leading_space ? " " + text : text);
    }
    return out;
}

// Stamps without a zone share one form, chosen from the rows passed in, so the same cell can look
// different when other rows are asked for.
std::vector<std::string> Column::format_datetimes(const std::vector<std::size_t>& rows) const {
    std::vector<std::string> out;
    out.reserve(rows.size());
    if (kind_ == ColumnKind::DatetimeTz) {
        for (std::size_t r : rows) {
            std::int64_t v = values_.integer(r);
            out.push_back(v == pandas::kNaT ? "NaT" : timestamp_str(v, zone()));
        }
        return out;
    }
    // The finest unit found in any row decides for all: with 12:00:00 and 12:00:00.5 the times end
    // in ".000" and ".500".
    bool dates_only = true, show_ns = false, show_us = false, show_ms = false;
    for (std::size_t r : rows) {
        std::int64_t v = values_.integer(r);
        // The marker for NaT is no real time; its remainders would switch off the date-only form
        // or add decimals.
        if (v == pandas::kNaT) continue;
        // Testing the remainder against zero also works before 1970, where it may be negative.
        dates_only = dates_only && v % kDay == 0;
        show_ns = show_ns || v % 1000 != 0;
        show_us = show_us || v % 1000000 != 0;
        show_ms = show_ms || v % 1000000000 != 0;
    }
    for (std::size_t r : rows) {
        std::int64_t v = values_.integer(r);
        if (v == pandas::kNaT) {
            out.push_back("NaT");
            continue;
        }
        Civil c = civil_of(v);
        std::string s = date_text(c);
        if (!dates_only) {
            char buf[40];
            std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", c.hour, c.minute, c.second);
            s += buf;
            // c.nanosecond is the whole fraction of the second, so 123456000 divided by 1000 gives
            // the six digits 123456. The tests run from finest to coarsest, because a value with
            // nanoseconds sets the coarser flags as well.
            if (show_ns) std::snprintf(buf, sizeof buf, ".%09d", c.nanosecond);
            else if (show_us) std::snprintf(buf, sizeof buf, ".%06d", c.nanosecond / 1000);
            else if (show_ms) std::snprintf(buf, sizeof buf, ".%03d", c.nanosecond / 1000000);
            else buf[0] = 0;
            s += buf;
        }
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<std::string> Column::format_timedeltas(const std::vector<std::size_t>& rows) const {
    bool even_days = true;
    for (std::size_t r : rows) {
        std::int64_t v = values_.integer(r);
        // A single value that isn't a whole number of days puts every row in the "long" style; NaT
        // has no say.
        if (v != pandas::kNaT && v % kDay != 0) even_days = false;
    }
    std::vector<std::string> out;
    out.reserve(rows.size());
    for (std::size_t r : rows) {
        std::int64_t v = values_.integer(r);
        out.push_back(v == pandas::kNaT ? "NaT" : timedelta_text(v, even_days ? "" : "long"));
    }
    return out;
}

// A masked array is formatted as np.asarray() of it, an object array
// holding pd.NA where the mask is set: numbers through str() after a space,
// floats as a float of an object array is.
std::vector<std::string> Column::format_masked(const std::vector<std::size_t>& rows, bool leading_space) const {
    std::vector<std::string> out;
    out.reserve(rows.size());
    std::string space = leading_space ? " " : "";
    for (std::size_t r : rows) {
        // The mask comes first, since the value stored under a set mask means nothing.
        if (mask_->boolean(r)) {
            out.push_back(space + "<NA>");
        } else if (kind_ == ColumnKind::MaskedBool) {
            out.push_back(space + (values_.boolean(r) ? "True" : "False"));
        } else if (kind_ == ColumnKind::MaskedFloat) {
            double v = values_.floating(r);
            // NaN under a clear mask is a real value and stays "NaN", not "<NA>".
            out.push_back(std::isnan(v) ? space + "NaN" : trim_single(fixed(v, true, 'f')));
        } else if (kind_ == ColumnKind::MaskedUInt) {
            out.push_back(space + std::to_string(values_.unsigned_integer(r)));
        } else {
            out.push_back(space + int_text(values_.integer(r)));
        }
    }
    return out;
}

// A categorical is formatted as its categories taken at its codes: an
// array of the categories' dtype with NaN (or NaT) where the code is -1.
std::vector<std::string> Column::format_category(const std::vector<std::size_t>& rows, bool leading_space) const {
    const Column& cats = *categories_;
    std::vector<std::size_t> at;
    bool missing = false;
    for (std::size_t r : rows) {
        std::int64_t c = code_at(r);
        // One missing row changes how its neighbours are written, so it has to be known before the
        // first cell.
        missing = missing || c < 0;
    }
    switch (cats.kind_) {
    case ColumnKind::Datetime:
    case ColumnKind::DatetimeTz:
    case ColumnKind::Timedelta: {
        std::vector<std::string> out;
        std::vector<std::size_t> present;
        // Only rows with a category are formatted, so missing ones don't affect the shared form.
        // Their order is kept, which lets k pair texts with rows: codes 1, -1, 0 give texts[0],
        // "NaT", texts[1].
        for (std::size_t r : rows)
            if (code_at(r) >= 0) present.push_back(static_cast<std::size_t>(code_at(r)));
        std::vector<std::string> texts = cats.kind_ == ColumnKind::Timedelta ? cats.format_timedeltas(present)
                                                                             : cats.format_datetimes(present);
        std::size_t k = 0;
        for (std::size_t r : rows) out.push_back(code_at(r) >= 0 ? texts[k++] : "NaT");
        return out;
    }
    case ColumnKind::Float: {
        std::vector<std::string> out;
        std::vector<std::size_t> present;
        for (std::size_t r : rows)
            if (code_at(r) >= 0) present.push_back(static_cast<std::size_t>(code_at(r)));
        // NaN joins the floats being formatted, as in the taken array.
        std::vector<std::string> texts = cats.format_floats(present, leading_space);
        std::size_t k = 0;
        for (std::size_t r : rows) out.push_back(code_at(r) >= 0 ? texts[k++] : "NaN");
        return out;
    }
    // The roles swap in this call: cats supplies the values and this column the codes.
    case ColumnKind::Complex: return format_complex_values(cats.taken_complex(*this, rows), leading_space);
    default: break;
    }
    std::vector<std::string> out;
    out.reserve(rows.size());
    for (std::size_t r : rows) {
        std::int64_t c = code_at(r);
        if (c < 0) {
            out.push_back(leading_space ? " NaN" : "NaN");
            continue;
        }
        auto i = static_cast<std::size_t>(c);
        std::string text;
        switch (cats.kind_) {
        // With a row missing, the space no longer stands in for a sign but comes before the whole
        // text below: -3 gives " -3" then, and "-3" otherwise, while 5 gives " 5" both ways.
        case ColumnKind::Int: text = signed_text(cats.values_.integer(i), leading_space && !missing); break;
        case ColumnKind::UInt: text = (leading_space && !missing ? " " : "") + std::to_string(cats.values_.unsigned_integer(i)); break;
        case ColumnKind::Bool: text = cats.values_.boolean(i) ? "True" : "False"; break;
        default: text = cats.format_objects({i}, false)[0]; break;
        }
        bool object_like = missing || cats.kind_ == ColumnKind::Object || cats.kind_ == ColumnKind::Bool;
        out.push_back(leading_space && object_like ? " " + text : text);
    }
    return out;
}

// Rows may come in any order and may repeat; the result has one text per row, and no rows give an
// empty result.
std::vector<std::string> Column::format(const std::vector<std::size_t>& rows, bool leading_space,
                                        bool justify_left) const {
    std::vector<std::string> out;
    switch (kind_) {
    case ColumnKind::Float: out = format_floats(rows, leading_space); break;
    case ColumnKind::Int:
        for (std::size_t r : rows) out.push_back(signed_text(values_.integer(r), leading_space));
        break;
    case ColumnKind::UInt:
        for (std::size_t r : rows) out.push_back((leading_space ? " " : "") + std::to_string(values_.unsigned_integer(r)));
        break;
    case ColumnKind::Bool:
        for (std::size_t r : rows) out.push_back(std::string(leading_space ? " " : "") + (values_.boolean(r) ? "True" : "False"));
        break;
    case ColumnKind::Complex: {
        std::vector<std::complex<double>> values;
        values.reserve(rows.size());
        for (std::size_t r : rows) values.emplace_back(values_.floating(r), values_.imaginary(r));
        // An item size of 8 bytes is a complex number made of two float32 parts.
        out = format_complex_values(values, leading_space, justify_left, values_.dtype().itemsize == 8);
        break;
    }
    case ColumnKind::Object:
    case ColumnKind::String: out = format_objects(rows, leading_space); break;
    case ColumnKind::Text: throw Error("pandas column of numpy text is not shown");
    case ColumnKind::Datetime:
    case ColumnKind::DatetimeTz: out = format_datetimes(rows); break;
    case ColumnKind::Timedelta: out = format_timedeltas(rows); break;
    case ColumnKind::Category: out = format_category(rows, leading_space); break;
    case ColumnKind::MaskedInt:
    case ColumnKind::MaskedUInt:
    case ColumnKind::MaskedFloat:
    case ColumnKind::MaskedBool: out = format_masked(rows, leading_space); break;
    }
    // Has to come last, as the width depends on every text. It also cuts texts longer than
    // kMaxColWidth.
    make_fixed_width(out, justify_left);
    return out;
}

// Writes object, float, integer and bool cells unpadded and uncut, floats with all their digits.
// NaN is "NaN" among objects but "nan" in a float column.
std::string Column::label(std::size_t row) const {
    switch (kind_) {
    case ColumnKind::Object:
    case ColumnKind::String: {
        const Value& v = *values_.object(row);
        if (v.kind == Kind::Float && std::isnan(v.f)) return "NaN";
        return thing_text(v);
    }
    case ColumnKind::Float: return std::isnan(values_.floating(row)) ? "nan" : py_repr_float(values_.floating(row));
    case ColumnKind::Int: return int_text(values_.integer(row));
    case ColumnKind::UInt: return std::to_string(values_.unsigned_integer(row));
    case ColumnKind::Bool: return values_.boolean(row) ? "True" : "False";
    // With one row to go by, that row alone sets the form, so a stamp at midnight shows just its
    // date. The width cap of format() applies here too.
    default: return format({row}, false)[0];
    }
}

std::string Column::repr_cell(std::size_t row) const {
    switch (kind_) {
    case ColumnKind::Object:
    case ColumnKind::String: {
        const Value& v = *values_.object(row);
        // Written in lower case here, where label() gives "NaN" for the same cell.
        if (v.kind == Kind::Float && std::isnan(v.f)) return "nan";
        return thing_text(v, true);
    }
    case ColumnKind::Complex: {
        // The numpy scalar's str(), as an index of complex numbers holds them.
        numpy::ArrayView one;
        one.dtype = values_.dtype();
        // The pointer already stands at the row, so the element to write is number 0.
        one.data = values_.raw(row);
        return numpy_element_str(one, 0);
    }
    default: return label(row);
    }
}

}  // namespace lumeridge::core::render::pandas_text
