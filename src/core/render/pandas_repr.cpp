/*
 * Writes pandas values as their repr: indexes, arrays, timestamps, offsets and time zones here,
 * frames and series through frame_text and series_text. append_pandas_text picks the writer by the
 * object's form, and is_pandas_value is the test to make before it. Most index and array writers
 * wrap the stored data in a Column, hand object_summary a function that writes one cell, and
 * append attributes such as dtype, name and length to the wrapped text. Categoricals are laid out
 * by their own rules, in category_values and categories_info. Stored fields are read by position,
 * so the numbers passed to pandas::field must match the order the reader stores them in.
 */
#include "core/render/pandas_repr.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/error.h"
#include "core/pickle/pandas_model.h"
#include "core/render/pandas_column.h"
#include "core/render/pandas_complex.h"
#include "core/render/pandas_table.h"
#include "core/render/pandas_time.h"
#include "core/render/render.h"

namespace lumeridge::core::render {

namespace pandas_text {

namespace {

// The defaults of pandas' display.width, display.max_seq_items and display.max_categories; the
// layouts below are worked out for these values.
constexpr std::size_t kWidth = 80;
constexpr std::size_t kMaxSeqItems = 100;
constexpr std::size_t kMaxCategories = 8;

using Strings = std::vector<std::string>;

// Takes commas and line breaks off as well as spaces, because object_summary ends in "], " or in a
// comma, a line break and an indent, and array_repr wants neither after the bracket.
std::string rstrip(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == ',')) s.pop_back();
    return s;
}

// Strips spaces only, so a line that holds just its break and indent keeps the break.
std::string rstrip_spaces(const std::string& s) {
    std::size_t end = s.size();
    while (end && s[end - 1] == ' ') --end;
    return s.substr(0, end);
}

// printing.format_object_summary, for one line of values per row of
// output. cell(k) writes the k-th value; name sets the indent.
template <class Cell>
std::string object_summary(std::size_t n, Cell cell, bool justify, const std::string& name, bool indent_for_name) {
    // space1 goes before the attributes and space2 before each line of values, one column deeper
    // to clear the bracket. For "Index" they indent by 6 and 7, the lengths of "Index(" and
    // "Index([".
    std::string space1 = "\n" + (indent_for_name ? std::string(name.size() + 1, ' ') : std::string());
    std::string space2 = "\n" + (indent_for_name ? std::string(name.size() + 2, ' ') : std::string(" "));
    bool truncated = n > kMaxSeqItems;
    // Up to two values are written on one line whatever their width, with no justification; cell
    // is not called at all when there are none.
    if (n == 0) return "[], ";
    if (n == 1) return "[" + cell(0) + "], ";
    if (n == 2) return "[" + cell(0) + ", " + cell(1) + "], ";
    Strings head, tail;
    if (truncated) {
        // Comes to 10, so a long index calls cell for 20 values only. Truncation starts above 100
        // values, so head and tail cannot overlap.
        std::size_t k = std::min<std::size_t>(kMaxSeqItems / 2, 10);
        for (std::size_t i = 0; i < k; ++i) head.push_back(cell(i));
        for (std::size_t i = n - k; i < n; ++i) tail.push_back(cell(i));
    } else {
        for (std::size_t i = 0; i < n; ++i) tail.push_back(cell(i));
    }
    auto joined_width = [](const Strings& s) {
        std::size_t w = 0;
        for (std::size_t i = 0; i < s.size(); ++i) w += text_width(s[i]) + (i ? 2 : 0);
        return w;
    };
    // Values are padded only when they are cut short or one side is too wide for a single line, so
    // a short list stays compact. Head and tail share one width, which keeps the columns aligned
    // across the "...".
    if (justify && (truncated || !(joined_width(head) < kWidth && joined_width(tail) < kWidth))) {
        std::size_t width = 0;
        for (const std::string& s : head) width = std::max(width, text_width(s));
        for (const std::string& s : tail) width = std::max(width, text_width(s));
        for (std::string& s : head) s = pad_left(s, width);
        for (std::string& s : tail) s = pad_left(s, width);
    }
    std::string summary, line = space2;
    // Starts a new line when the next value would bring the current one to the limit. Trailing
    // spaces are left out of the sum, so the space after a comma never forces a break by itself.
    auto extend = [&](const std::string& value, std::size_t width) {
        if (text_width(rstrip_spaces(line)) + text_width(rstrip_spaces(value)) >= width) {
            summary += rstrip_spaces(line);
            line = space2;
        }
        line += value;
    };
    for (const std::string& h : head) extend(h + ", ", kWidth);
    if (truncated) {
        // The dots get a line of their own, and the tail starts afresh below them even if the last
        // head line had room.
        summary += rstrip_spaces(line) + space2 + "...";
        line = space2;
    }
    for (std::size_t i = 0; i + 1 < tail.size(); ++i) extend(tail[i] + ", ", kWidth);
    // The last value has two columns fewer, which leaves room for the closing "],".
    extend(tail.back(), kWidth - 2);
    summary += line;
    summary += "],";
    // The length is that of the whole text, not of its last line, so values that fill several
    // lines push the attributes onto a new line.
    if (text_width(summary) > kWidth) summary += space1;
    else summary += " ";
    // The text was built starting with space2, like every other line; that opening is cut off here
    // so the first value follows the bracket directly.
    return "[" + summary.substr(space2.size());
}

std::string quoted_name(const Value& name) { return thing_text(name, true); }

std::string attrs_text(const Strings& attrs) {
    std::string out;
    for (std::size_t i = 0; i < attrs.size(); ++i) {
        if (i) out += ", ";
        out += attrs[i];
    }
    return out;
}

// Decides against justification: columns of strings are left ragged while other values are lined
// up. An empty column counts as not all strings, and so does one whose kind is not Object.
bool all_strings(const Column& col) {
    if (col.kind() != ColumnKind::Object) return false;
    for (std::size_t k = 0; k < col.size(); ++k)
        if (col.object_at(k)->kind != Kind::Str) return false;
    return col.size() > 0;
}

// str(Timestamp) of the cells of a datetime column, one by one.
std::string datetime_cell(const Column& col, std::size_t k) {
    // NaT is stored as a reserved integer, so it has to be caught before the number is turned into
    // a date.
    std::int64_t v = col.int_at(k);
    if (v == pandas::kNaT) return "NaT";
    return timestamp_str(v, col.zone());
}

// Works from the stored start, stop and step alone, without building a Column; the name is left
// out when it is None.
std::string range_repr(const Value& index) {
    std::string out = "RangeIndex(start=" + std::to_string(pandas::field(index, 0).i) +
                      ", stop=" + std::to_string(pandas::field(index, 1).i) +
                      ", step=" + std::to_string(pandas::field(index, 2).i);
    const Value& name = pandas::field(index, 3);
    if (name.kind != Kind::None) out += ", name=" + quoted_name(name);
    return out + ")";
}

// MultiIndex.__repr__: format_object_summary with one value a line, each
// value the tuple of its levels' reprs, justified level by level.
std::string multi_repr(const Value& index) {
    // Fields 0, 1 and 2 hold the levels, the codes and the names. A row's value at level k is the
    // level's element at codes[k][row].
    const auto& levels = pandas::field(index, 0).seq->items;
    const auto& codes = pandas::field(index, 1).seq->items;
    const auto& names = pandas::field(index, 2).seq->items;
    std::size_t n = index_size(index);
    std::vector<std::unique_ptr<Column>> level_cols, code_cols;
    std::vector<bool> level_dates;
    for (const Value* level : levels) {
        // Field 0 of a RangeIndex is its start and that of a MultiIndex its levels, not an array
        // of values, so the Column made below could not read them.
        if (pandas::class_of(*level) == "RangeIndex" || pandas::class_of(*level) == "MultiIndex" ||
            pandas::class_of(*level) == "CategoricalIndex")
            throw Error("pandas MultiIndex of this level kind is not written");
        level_cols.push_back(std::make_unique<Column>(pandas::field(*level, 0)));
        const Column& c = *level_cols.back();
        // A naive datetime level is written as bare dates only if each value is NaT or a whole
        // number of days in nanoseconds. The whole level is examined, including values that no
        // shown row uses, so one 06:00 gives every row a time.
        bool dates = c.kind() == ColumnKind::Datetime;
        for (std::size_t k = 0; dates && k < c.size(); ++k)
            dates = c.int_at(k) == pandas::kNaT || c.int_at(k) % (86400LL * 1000000000) == 0;
        level_dates.push_back(dates);
    }
    for (const Value* c : codes) code_cols.push_back(std::make_unique<Column>(*c));
    auto element = [&](std::size_t row, std::size_t k) {
        std::int64_t code = code_cols[k]->code_at(row);
        // A negative code marks a missing value. It must be caught before the cast to size_t,
        // which would turn -1 into a huge position.
        if (code < 0) return std::string("nan");
        const Column& c = *level_cols[k];
        auto at = static_cast<std::size_t>(code);
        if (c.kind() == ColumnKind::Datetime || c.kind() == ColumnKind::DatetimeTz) {
            if (c.int_at(at) == pandas::kNaT) return std::string("NaT");
            return "'" + (level_dates[k] ? date_text(civil_of(c.int_at(at))) : datetime_cell(c, at)) + "'";
        }
        if (c.kind() == ColumnKind::Timedelta) return "'" + timedelta_text(c.int_at(at), "long") + "'";
        return c.repr_cell(at);
    };
    // Above 100 rows, the first and last ten are kept. With 250 rows these are 0 to 9 and 240 to
    // 249, so values has 20 entries and entry 10 is the first of the tail; the code below relies
    // on that position.
    bool truncated = n > kMaxSeqItems;
    std::vector<std::size_t> rows;
    if (truncated) {
        for (std::size_t r = 0; r < 10; ++r) rows.push_back(r);
        for (std::size_t r = n - 10; r < n; ++r) rows.push_back(r);
    } else {
        for (std::size_t r = 0; r < n; ++r) rows.push_back(r);
    }
    std::vector<Strings> values;
    for (std::size_t r : rows) {
        Strings t;
        for (std::size_t k = 0; k < levels.size(); ++k) t.push_back(element(r, k));
        values.push_back(std::move(t));
    }
    // Each level is padded to its widest shown text, which also gives all the tuples the same
    // width.
    for (std::size_t k = 0; k < levels.size(); ++k) {
        std::size_t width = 0;
        for (const Strings& t : values) width = std::max(width, text_width(t[k]));
        for (Strings& t : values) t[k] = pad_left(t[k], width);
    }
    // Writes the first items levels of a row, with ", ..." for those dropped. A row of one level
    // gets the trailing comma of a Python one-tuple.
    auto seq = [](const Strings& t, std::size_t items) {
        std::string body;
        for (std::size_t k = 0; k < t.size() && k < items; ++k) body += (k ? ", " : "") + t[k];
        if (items < t.size()) body += ", ...";
        return t.size() == 1 ? "(" + body + ",)" : "(" + body + ")";
    };
    const std::string name = "MultiIndex";
    // Equals 67: 80 less the ten letters of the name and three more columns.
    const std::size_t max_space = kWidth - (name.size() + 3);
    std::size_t items = values.empty() ? 1 : values[0].size();
    if (!values.empty()) {
        // Levels are dropped from the end until a row fits, but one always stays. Measuring a
        // single row is enough because the padding above made them equally wide.
        std::size_t tail0 = truncated ? 10 : 0;
        for (; items > 1; --items)
            if (text_width(seq(values[tail0], items)) < max_space) break;
    }
    std::string indent(name.size() + 2, ' ');
    std::string body;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) body += ",\n" + indent;
        // Entry 10 opens the tail, so the dots go in just before it, on their own line.
        if (truncated && i == 10) body += "...\n" + indent;
        body += seq(values[i], items);
    }
    std::string out = name + "([" + body + "],\n" + std::string(name.size() + 1, ' ');
    Strings attrs;
    bool named = false;
    // One named level is enough for the list to appear, and it then has an entry for every level,
    // unnamed ones included.
    for (const Value* nm : names) named = named || nm->kind != Kind::None;
    if (named) {
        std::string list = "[";
        for (std::size_t k = 0; k < names.size(); ++k) list += (k ? ", " : "") + quoted_name(*names[k]);
        attrs.push_back("names=" + list + "]");
    }
    if (truncated) attrs.push_back("length=" + std::to_string(n));
    return out + attrs_text(attrs) + ")";
}

std::string index_repr(const Value& index) {
    std::string cls(pandas::class_of(index));
    if (cls == "RangeIndex") return range_repr(index);
    if (cls == "MultiIndex") return multi_repr(index);
    const Value& data = pandas::field(index, 0);
    const Value& name = pandas::field(index, 1);
    Strings attrs;
    std::string summary;
    std::size_t n = index_size(index);
    // Codes are translated to the texts of their categories, a negative one giving "nan". Whether
    // to justify depends on the categories, not on the rows, and the categories= list names all of
    // them, without the limit of eight that categories_info applies.
    if (cls == "CategoricalIndex") {
        Column col(data);
        const Column& cats = *col.categories();
        summary = object_summary(
            n,
            [&](std::size_t k) {
                std::int64_t c = col.code_at(k);
                return c < 0 ? std::string("nan") : cats.repr_cell(static_cast<std::size_t>(c));
            },
            !all_strings(cats), cls, true);
        std::string cat_list = "[";
        std::size_t m = cats.size();
        for (std::size_t k = 0; k < m; ++k) {
            if (k) cat_list += ", ";
            cat_list += cats.repr_cell(k);
        }
        attrs.push_back("categories=" + cat_list + "]");
        attrs.push_back(std::string("ordered=") + (pandas::field(data, 2).b ? "True" : "False"));
        attrs.push_back("dtype='category'");
    } else {
        Column col(cls == "DatetimeIndex" || cls == "TimedeltaIndex" ? data : data);
        if (col.kind() == ColumnKind::Datetime || col.kind() == ColumnKind::DatetimeTz) {
            // Bare dates need a naive column in which each value is NaT or falls on midnight;
            // zoned values always show time and offset. With 2021-03-01 00:00 and 2021-03-01 06:00
            // in one index, both are written with their times.
            bool dates_only = col.kind() == ColumnKind::Datetime;
            for (std::size_t k = 0; k < n && dates_only; ++k)
                dates_only = col.int_at(k) == pandas::kNaT || col.int_at(k) % (86400LL * 1000000000) == 0;
            summary = object_summary(
                n,
                [&](std::size_t k) {
                    // NaT stands without quotes in an index, whereas array_repr quotes it for a
                    // datetime array.
                    if (col.int_at(k) == pandas::kNaT) return std::string("NaT");
                    if (dates_only) return "'" + date_text(civil_of(col.int_at(k))) + "'";
                    return "'" + datetime_cell(col, k) + "'";
                },
                true, cls, true);
        } else if (col.kind() == ColumnKind::Timedelta) {
            summary = object_summary(
                n,
                [&](std::size_t k) {
                    std::int64_t v = col.int_at(k);
                    return v == pandas::kNaT ? std::string("NaT") : "'" + timedelta_text(v, "long") + "'";
                },
                true, cls, true);
        } else {
            summary = object_summary(n, [&](std::size_t k) { return col.repr_cell(k); }, !all_strings(col), cls, true);
        }
        attrs.push_back("dtype='" + col.dtype_name() + "'");
    }
    // The order is fixed: dtype, name, length, then freq. Length appears only when object_summary
    // has left values out.
    if (name.kind != Kind::None) attrs.push_back("name=" + quoted_name(name));
    if (n > kMaxSeqItems) attrs.push_back("length=" + std::to_string(n));
    if (cls == "DatetimeIndex" || cls == "TimedeltaIndex") {
        // The frequency sits in field 2 of datetime data but in field 1 of timedelta data. It is
        // written even when unset, as freq=None.
        const Value& freq = pandas::field(data, cls == "DatetimeIndex" ? 2 : 1);
        attrs.push_back(freq.kind == Kind::None ? "freq=None" : "freq='" + freq_text(freq) + "'");
    }
    return cls + "(" + summary + attrs_text(attrs) + ")";
}

std::string timestamp_repr(const Value& ts) {
    // The class is settled before any field is read: NaT needs none, a Timedelta only its count in
    // field 0, and a Timestamp also its zone and frequency.
    if (pandas::class_of(ts) == "NaT") return "NaT";
    if (pandas::class_of(ts) == "Timedelta")
        return "Timedelta('" + timedelta_text(pandas::field(ts, 0).i, "long") + "')";
    std::int64_t ns = pandas::field(ts, 0).i;
    const Value& tz = pandas::field(ts, 1);
    const Value& freq = pandas::field(ts, 2);
    Zone z = zone_of(tz);
    std::string zone(z.name);
    // The stored count is in UTC, so the zone's offset at that instant gives the local date and
    // time to show. An empty zone name means a naive timestamp, written as it is stored.
    std::int32_t offset = zone.empty() ? 0 : zone_offset(z, ns).value_or(0);
    Civil c = local_civil(ns, offset);
    std::string out = "Timestamp('" + date_text(c) + " " + time_text(c);
    // With a zone, this closes the quote around the time and opens one around the zone name; the
    // next line closes whichever quote is open.
    if (!zone.empty()) out += offset_text(offset, false) + "', tz='" + zone;
    out += "'";
    if (freq.kind != Kind::None) out += ", freq='" + freq_text(freq) + "'";
    return out + ")";
}

// The values of a categorical at rows as its repr writes them: format_array
// of the values with strings quoted, each stripped of its padding.
Strings category_values(const Column& col, std::size_t from, std::size_t to) {
    const Column& cats = *col.categories();
    Strings out;
    // The kind of the categories decides the layout. Floats and times are formatted as a group, so
    // that they share one format, complex values together with their gaps, and the rest one at a
    // time.
    switch (cats.kind()) {
    case ColumnKind::Float:
    case ColumnKind::Datetime:
    case ColumnKind::DatetimeTz:
    case ColumnKind::Timedelta: {
        // Missing rows are left out of the formatting and put back afterwards. Codes 0, -1, 1 give
        // two texts; k moves on only for present rows, so the output is the first text, the
        // missing mark, then the second.
        std::vector<std::size_t> present;
        for (std::size_t r = from; r < to; ++r)
            if (col.code_at(r) >= 0) present.push_back(static_cast<std::size_t>(col.code_at(r)));
        Strings texts = cats.format(present, true);
        std::string missing = cats.kind() == ColumnKind::Float ? "NaN" : "NaT";
        std::size_t k = 0;
        for (std::size_t r = from; r < to; ++r) out.push_back(col.code_at(r) >= 0 ? texts[k++] : missing);
        break;
    }
    case ColumnKind::Complex: {
        std::vector<std::size_t> rows;
        for (std::size_t r = from; r < to; ++r) rows.push_back(r);
        // The NaNs stay in the list here, because the padding of complex texts changes "NaN" too.
        out = format_complex_values(cats.taken_complex(col, rows), true);
        break;
    }
    default:
        for (std::size_t r = from; r < to; ++r) {
            std::int64_t c = col.code_at(r);
            if (c < 0) {
                out.push_back(" NaN");
                continue;
            }
            auto i = static_cast<std::size_t>(c);
            // A float among object categories is formatted as a frame's cell would be, while other
            // values get their repr.
            bool plain_float = cats.kind() == ColumnKind::Object && cats.object_at(i)->kind == Kind::Float;
            out.push_back(plain_float ? cats.format({i}, true)[0] : " " + cats.repr_cell(i));
        }
        // The padding is stripped again below; what lasts is that over-long texts are cut with
        // "...".
        make_fixed_width(out, false);
        break;
    }
    for (std::string& v : out) {
        // A text of spaces only has no first character to start from, and substr would throw on
        // npos, so it becomes empty.
        std::size_t b = v.find_first_not_of(' ');
        v = b == std::string::npos ? std::string() : rstrip_spaces(v.substr(b));
    }
    return out;
}

// Categorical.__repr__: up to ten values on one line, else the first and
// last five around "..." and the length.
std::string categorical_repr(const Value& array) {
    Column col(array);
    std::size_t n = col.size();
    std::string info = categories_info(array);
    // An empty categorical is written on one line, so each line break in the category summary
    // becomes ", ".
    if (n == 0) {
        std::size_t at;
        while ((at = info.find('\n')) != std::string::npos) info.replace(at, 1, ", ");
        return "[], " + info;
    }
    // Ten values are all shown; eleven show rows 0 to 4 and 6 to 10 and a Length line. The two
    // ends are formatted by separate calls, so floats in them need not have the same number of
    // decimals.
    if (n <= 10) return "[" + attrs_text(category_values(col, 0, n)) + "]\n" + info;
    return "[" + attrs_text(category_values(col, 0, 5)) + ", ..., " + attrs_text(category_values(col, n - 5, n)) +
           "]\nLength: " + std::to_string(n) + "\n" + info;
}

// ExtensionArray.__repr__: "<IntegerArray>\n[1, <NA>]\nLength: 2, dtype: Int64".
std::string array_repr(const Value& array) {
    std::string cls(pandas::class_of(array));
    if (cls == "Categorical") return categorical_repr(array);
    Column col(array);
    // A TimedeltaArray picks one format for all its values.
    bool even_days = true;
    // Missing values are passed over. If the rest are all whole days, the shorter format is used
    // for every value; a single 12-hour value switches all of them to "long".
    if (col.kind() == ColumnKind::Timedelta)
        for (std::size_t k = 0; k < col.size() && even_days; ++k)
            even_days = col.is_missing(k) || col.int_at(k) % (86400LL * 1000000000) == 0;
    std::string body = object_summary(
        col.size(),
        [&](std::size_t k) {
            bool dates = col.kind() == ColumnKind::Datetime || col.kind() == ColumnKind::DatetimeTz;
            // The mark for a missing value depends on the kind: quoted 'NaT' for datetimes, bare
            // NaT for timedeltas, <NA> for the others.
            if (col.is_missing(k))
                return std::string(dates ? "'NaT'" : col.kind() == ColumnKind::Timedelta ? "NaT" : "<NA>");
            if (dates) return "'" + datetime_cell(col, k) + "'";
            if (col.kind() == ColumnKind::Timedelta)
                return "'" + timedelta_text(col.int_at(k), even_days ? "" : "long") + "'";
            return col.repr_cell(k);
        },
        true, cls, false);
    return "<" + cls + ">\n" + rstrip(body) + "\nLength: " + std::to_string(col.size()) + ", dtype: " + col.dtype_name();
}

// str(timedelta(seconds=s)): "0:09:00", "-1 day, 19:04:00".
std::string timedelta_str(std::int64_t s) {
    // Rounds down, as Python does, where C++ division would round towards zero. For -17760
    // seconds, (17760 + 86399) / 86400 is 1, so days is -1 and rest is 68640, which reads "-1 day,
    // 19:04:00".
    std::int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    std::int64_t rest = s - days * 86400;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    if (days == 0) return buf;
    // Python uses the singular for both 1 and -1.
    return std::to_string(days) + (days == 1 || days == -1 ? " day, " : " days, ") + buf;
}

// repr() of the tzinfo: pytz's, or the datetime.timezone's own.
std::string zone_repr(const Value& tz) {
    std::string name(pandas::field(tz, 0).str());
    const Value& shown = pandas::field(tz, 2);
    // Zones from outside pytz are written as the literal kept in field 2. For pytz, the type of
    // that field selects the form of the repr.
    if (tz.obj->module != "pytz") return render_literal_line(shown);
    if (shown.kind == Kind::Int) return name;  // pytz.FixedOffset(m)
    if (shown.kind == Kind::Tuple) {
        const auto& t = shown.seq->items;
        // The tuple holds the offset in seconds, the daylight saving part and the abbreviation. An
        // offset of 540 with LMT and no daylight saving ends in "LMT+0:09:00 STD>"; a negative
        // offset brings its own minus sign, so only positive ones get a plus.
        std::int64_t utcoffset = t[0]->i;
        std::string out = "<DstTzInfo '" + name + "' " + std::string(t[2]->str());
        if (utcoffset > 0) out += "+";
        return out + timedelta_str(utcoffset) + (t[1]->i ? " DST>" : " STD>");
    }
    return name == "UTC" ? "<UTC>" : "<StaticTzInfo '" + name + "'>";
}

std::string part_repr(const Value& v) {
    std::string_view cls = pandas::class_of(v);
    if (cls == "tz") return zone_repr(v);
    // Offsets are written as pandas does: 1 gives "<MonthEnd>", 2 gives "<2 * MonthEnds>", and -1
    // gives "<-1 * MonthEnd>", with the count but no plural.
    if (v.obj->module == "pandas._libs.tslibs.offsets") {
        std::int64_t n = pandas::field(v, 1).i;
        std::string name(cls);
        std::string out = "<";
        if (n != 1) out += std::to_string(n) + " * ";
        out += name;
        if (n != 1 && n != -1) out += "s";
        // The anchored offsets show their anchor, given or by default.
        const Value& anchor = pandas::field(v, 3);
        auto anchor_text = [&](std::int64_t fallback) {
            return std::to_string(anchor.kind == Kind::Int ? anchor.i : fallback);
        };
        // A Week has no default anchor and says None, unlike the year and quarter offsets, which
        // fall back to a month number.
        if (cls == "Week") out += ": weekday=" + (anchor.kind == Kind::Int ? std::to_string(anchor.i) : "None");
        if (cls == "YearEnd" || cls == "YearBegin") out += ": month=" + anchor_text(cls == "YearEnd" ? 12 : 1);
        if (cls == "QuarterEnd" || cls == "QuarterBegin") out += ": startingMonth=" + anchor_text(3);
        return out + ">";
    }
    throw Error("pandas " + std::string(cls) + " is a step of a value, not a value that is shown");
}

}  // namespace

// Builds the short alias from the code in field 0, the count in field 1 and the anchor in field 3.
// A count of 1 is left out, so a code of D gives "D" for 1 and "2D" for 2.
std::string freq_text(const Value& offset) {
    std::string code(pandas::field(offset, 0).str());
    std::int64_t n = pandas::field(offset, 1).i;
    const Value& anchor = pandas::field(offset, 3);
    std::string_view cls = pandas::class_of(offset);
    static constexpr const char* kDays[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
    static constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    if (cls == "Week") {
        // Weekdays count from 0 for Monday, so 6 gives "-SUN"; a week without an anchor keeps its
        // bare code.
        if (anchor.kind == Kind::Int) code += std::string("-") + kDays[anchor.i];
    } else if (cls == "YearEnd" || cls == "YearBegin" || cls == "QuarterEnd" || cls == "QuarterBegin") {
        std::int64_t month = anchor.kind == Kind::Int ? anchor.i : (cls == "YearEnd" ? 12 : cls == "YearBegin" ? 1 : cls == "QuarterEnd" ? 12 : 3);
        // Months count from 1, hence the subtraction: month 12 reads entry 11, "DEC".
        code += std::string("-") + kMonths[month - 1];
    }
    return n == 1 ? code : std::to_string(n) + code;
}

std::string categories_info(const Value& array) {
    Column col(array);
    const Column& cats = *col.categories();
    std::size_t m = cats.size();
    std::vector<std::size_t> rows;
    Strings strs;
    // Formats one run of categories and appends the texts without their padding. Each call formats
    // its run by itself, so the two ends of a long list do not affect each other's decimals.
    auto add = [&](std::size_t from, std::size_t to) {
        std::vector<std::size_t> at;
        for (std::size_t k = from; k < to; ++k) at.push_back(k);
        Strings f;
        if (cats.kind() == ColumnKind::Object) {
            // format_array quotes them, and cuts the long ones.
            for (std::size_t k : at) f.push_back(" " + cats.repr_cell(k));
            make_fixed_width(f, false);
        } else {
            f = cats.format(at, true);
        }
        for (std::string& s : f) {
            std::size_t b = s.find_first_not_of(' ');
            s = b == std::string::npos ? std::string() : rstrip_spaces(s.substr(b));
            strs.push_back(s);
        }
    };
    // With nine categories, 0 to 3 and 5 to 8 are shown around the dots, while the header still
    // counts all nine.
    if (m > kMaxCategories) {
        add(0, kMaxCategories / 2);
        strs.push_back("...");
        add(m - kMaxCategories / 2, m);
    } else {
        add(0, m);
    }
    std::string header = "Categories (" + std::to_string(m) + ", " + cats.dtype_name() + "): ";
    bool ordered = pandas::field(array, 2).b;
    // An ordered categorical joins its categories with " < ", an unordered one with ", ". At a
    // line break the separator stays at the end of the line, without its trailing space.
    std::size_t sep_len = ordered ? 3 : 2;
    std::string sep = ordered ? " < " : ", ";
    std::string linesep = rstrip_spaces(sep) + "\n";
    std::string levels;
    std::size_t cur = header.size();
    bool start = true;
    for (const std::string& val : strs) {
        // cur is a running estimate that decides the breaks: it starts at the header's length,
        // grows by each value that follows a separator, and is reset to the indent at a break.
        // Separators are not added to it, so counting differently would move the breaks. Continued
        // lines are indented past the header and its bracket.
        if (cur + sep_len + val.size() > kWidth) {
            levels += linesep + std::string(header.size() + 1, ' ');
            cur = header.size() + 1;
        } else if (!start) {
            levels += sep;
            cur += val.size();
        }
        levels += val;
        start = false;
    }
    // The dots were joined like a category, which for ordered ones gives " < ... < "; the signs
    // around them are removed. The replacement cannot match again, so the loop ends.
    std::size_t at;
    while ((at = levels.find(" < ... < ")) != std::string::npos) levels.replace(at, 9, " ... ");
    return header + "[" + levels + "]";
}

}  // namespace pandas_text

// Accepts the same six forms that append_pandas_text writes; a form added to one has to be added
// to the other.
bool is_pandas_value(const Value& v) {
    if (v.kind != Kind::Object) return false;
    switch (v.obj->form) {
    case ObjectForm::PandasFrame:
    case ObjectForm::PandasSeries:
    case ObjectForm::PandasIndex:
    case ObjectForm::PandasArray:
    case ObjectForm::PandasScalar:
    case ObjectForm::PandasPart: return true;
    default: return false;
    }
}

// Appends to out and leaves its existing text alone. v must hold an object, since its form is read
// without checking the kind; an object of another form throws.
void append_pandas_text(std::string& out, const Value& v) {
    switch (v.obj->form) {
    case ObjectForm::PandasFrame: out += pandas_text::frame_text(v); return;
    case ObjectForm::PandasSeries: out += pandas_text::series_text(v); return;
    case ObjectForm::PandasIndex: out += pandas_text::index_repr(v); return;
    case ObjectForm::PandasArray: out += pandas_text::array_repr(v); return;
    case ObjectForm::PandasScalar: out += pandas_text::timestamp_repr(v); return;
    case ObjectForm::PandasPart: out += pandas_text::part_repr(v); return;
    default: break;
    }
    throw Error("not a pandas value the reader made");
}

}  // namespace lumeridge::core::render
