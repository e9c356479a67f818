#pragma once
// One column of pandas cells, whatever holds it (a row of a block, a numpy
// array, a categorical, a masked or string array), formatted as pandas'
// format_array formats the cells of a frame, a series or an index.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/pickle/pandas_arrays.h"
#include "core/render/pandas_time.h"
#include "core/value/value.h"

namespace lumeridge::core::render::pandas_text {

enum class ColumnKind : std::uint8_t {
    Float,
    Complex,
    Int,
    UInt,
    Bool,
    Object,
    Datetime,
    DatetimeTz,
    Timedelta,
    Category,
    MaskedInt,
    MaskedUInt,
    MaskedFloat,
    MaskedBool,
    String,
    Text,  // numpy str or bytes, shown as objects
};

class Column {
public:
    // data: a frame's cell (values, row), a numpy array of one dimension or
    // a pandas array. Throws Error for anything else.
    explicit Column(const Value& data);

    ColumnKind kind() const { return kind_; }
    std::size_t size() const { return size_; }
    // pandas' dtype.name: "float64", "category", "datetime64[ns, UTC]", ...
    std::string dtype_name() const;
    // pandas' is_numeric_dtype, which decides a header's leading space.
    bool numeric() const;
    // The cells at rows, as format_array formats them with the given
    // leading space (a frame's or series' index shown) and justification.
    std::vector<std::string> format(const std::vector<std::size_t>& rows, bool leading_space,
                                    bool justify_left = false) const;
    // Each cell as the repr of an index writes it (quoted text, 1.5).
    std::string repr_cell(std::size_t row) const;
    // The cell as pprint_thing writes a label.
    std::string label(std::size_t row) const;

    bool is_missing(std::size_t row) const;
    double float_at(std::size_t row) const { return values_.floating(row); }
    std::int64_t int_at(std::size_t row) const { return values_.integer(row); }
    const Value* object_at(std::size_t row) const { return values_.object(row); }
    // The categories of a categorical column.
    const Column* categories() const { return categories_.get(); }
    std::int64_t code_at(std::size_t row) const;
    // The complex values of this column taken at the codes of a categorical
    // column's rows, NaN where a code is missing.
    std::vector<std::complex<double>> taken_complex(const Column& codes, const std::vector<std::size_t>& rows) const;
    Zone zone() const { return {zone_, fixed_}; }

private:
    std::vector<std::string> format_floats(const std::vector<std::size_t>& rows, bool leading_space) const;
    std::vector<std::string> format_objects(const std::vector<std::size_t>& rows, bool leading_space) const;
    std::vector<std::string> format_datetimes(const std::vector<std::size_t>& rows) const;
    std::vector<std::string> format_timedeltas(const std::vector<std::size_t>& rows) const;
    std::vector<std::string> format_masked(const std::vector<std::size_t>& rows, bool leading_space) const;
    std::vector<std::string> format_category(const std::vector<std::size_t>& rows, bool leading_space) const;

    ColumnKind kind_ = ColumnKind::Object;
    std::size_t size_ = 0;
    pickle_names::NumpyRow values_;
    std::unique_ptr<pickle_names::NumpyRow> mask_;
    std::unique_ptr<Column> categories_;
    std::string zone_;
    std::optional<std::int32_t> fixed_;
    std::string masked_name_;
};

// A time zone the reader made ("tz"), or None: naive, with an empty name.
Zone zone_of(const Value& tz);

// pprint_thing(x, escape_chars=("\t", "\r", "\n")) of a value.
std::string thing_text(const Value& v, bool quote_strings = false, int nest = 0);

// A float array's cells as FloatArrayFormatter writes them, before they are
// padded. single: the values are float32s.
std::vector<std::string> format_float_values(const std::vector<double>& values, bool leading_space,
                                             bool single = false);
// _trim_zeros_float: the same number of trailing zeros off every number
// with a decimal point while all of them end in one, keeping one digit.
void trim_zeros(std::vector<std::string>& values);

// Pads to width on the left (right: on the right).
std::string pad_left(const std::string& s, std::size_t width);
std::string pad_right(const std::string& s, std::size_t width);
std::size_t text_width(const std::string& s);

// _make_fixed_width: every string padded to the widest (and at least
// minimum), strings past display.max_colwidth (50) cut with "...".
void make_fixed_width(std::vector<std::string>& strings, bool left, std::size_t minimum = 0);

// A cell's text as pandas prints it: tabs and line breaks spelt as escapes,
// so that every cell stays on its row.
std::string escape_controls(std::string_view s);

}  // namespace lumeridge::core::render::pandas_text
