#include "core/render/numpy_repr.h"

#include <cmath>
#include <limits>
#include <vector>

#include "core/error.h"
#include "core/pickle/numpy_model.h"
#include "core/render/line_writer.h"
#include "core/render/numpy_elements.h"
#include "core/render/numpy_struct.h"
#include "core/render/numpy_time.h"
#include "core/render/render.h"
#include "core/render/scalar_repr.h"
#include "core/render/unicode.h"

namespace lumeridge::core::render {

namespace {

using numpy::ArrayView;
using numpy::Dtype;
using numpy::ElementKind;
using numpy_float::Bits;
using numpy_float::Options;
using numpy_float::Trim;

// numpy's print options, at their defaults.
constexpr std::size_t kLineWidth = 75;
constexpr std::size_t kThreshold = 1000;  // elements past which a repr is summarised
constexpr std::uint64_t kEdgeItems = 3;   // shown at each end of a summarised axis
// Counts that would overflow stick at this value, so they still compare as too large.
constexpr std::size_t kSaturated = std::numeric_limits<std::size_t>::max();

std::size_t saturating_add(std::size_t a, std::size_t b) { return a > kSaturated - b ? kSaturated : a + b; }
std::size_t saturating_mul(std::size_t a, std::size_t b) { return b != 0 && a > kSaturated / b ? kSaturated : a * b; }

bool summarised(const ArrayView& a) { return a.size() > kThreshold; }

// The first and last n / 2 of 0 .. dim - 1 when dim passes n (n > 0).
std::vector<std::uint64_t> ends(std::uint64_t dim, std::uint64_t n) {
    std::vector<std::uint64_t> idx;
    if (dim <= n) {
        for (std::uint64_t k = 0; k < dim; ++k) idx.push_back(k);
        return idx;
    }
    for (std::uint64_t k = 0; k < n / 2; ++k) idx.push_back(k);
    for (std::uint64_t k = n / 2; k > 0; --k) idx.push_back(dim - k);
    return idx;
}

// The indices the repr shows along each axis, and which axes show "...".
// cut: a masked array first keeps at most that many indices of each axis,
// which decides whether the rest is summarised.
struct Shown {
    std::vector<std::vector<std::uint64_t>> axes;
    std::vector<bool> elided;
};

Shown shown_indices(const ArrayView& a, std::uint64_t cut) {
    Shown out;
    // An empty array shows no element, however long its other axes.
    if (a.size() == 0) return out;
    std::size_t kept = 1;
    for (std::uint64_t dim : a.shape) {
        out.axes.push_back(cut ? ends(dim, cut) : std::vector<std::uint64_t>());
        kept = saturating_mul(kept, static_cast<std::size_t>(cut ? out.axes.back().size() : dim));
    }
    bool summary = kept > kThreshold;
    for (std::size_t k = 0; k < a.shape.size(); ++k) {
        std::uint64_t dim = a.shape[k];
        std::uint64_t len = cut ? out.axes[k].size() : dim;
        bool elide = summary && len > 2 * kEdgeItems;
        if (!cut || elide) {
            std::vector<std::uint64_t> idx = elide ? ends(dim, 2 * kEdgeItems) : ends(dim, dim);
            out.axes[k] = std::move(idx);
        }
        out.elided.push_back(elide);
    }
    return out;
}

std::size_t shown_count(const ArrayView& a) {
    if (!summarised(a)) return a.size();
    std::size_t n = 1;
    // Must agree with shown_indices. Shape (500, 4) has 2000 elements and shows 6 * 4 = 24.
    for (std::uint64_t dim : a.shape) n = saturating_mul(n, static_cast<std::size_t>(std::min<std::uint64_t>(dim, 2 * kEdgeItems)));
    return n;
}

// Any array text holds "array(" and ")" and, per element shown, the element
// and the two characters that part it from the next.
std::size_t array_lower_bound(const ArrayView& a) { return saturating_add(saturating_mul(shown_count(a), 3), 5); }

bool implied_dtype(const Dtype& d) {
    if (!numpy::is_native(d)) return false;
    return d.kind == ElementKind::Bool || (d.kind == ElementKind::Int && d.itemsize == 8) ||
           (d.kind == ElementKind::Float && d.itemsize == 8) || (d.kind == ElementKind::Complex && d.itemsize == 16);
}

// What follows "dtype=" in an array's repr: the name, quoted unless it is
// a plain word.
std::string dtype_short(const Dtype& d) {
    if (d.fields) return numpy_struct::dtype_str(d);
    if (d.kind == ElementKind::Bytes || d.kind == ElementKind::Str || !numpy::is_native(d))
        return "'" + numpy::descr_of(d) + "'";
    std::string name = numpy::dtype_name(d);
    return name.find('[') == std::string::npos ? name : "'" + name + "'";
}

std::string shape_text(const std::vector<std::uint64_t>& shape) {
    std::string s = "(";
    for (std::size_t k = 0; k < shape.size(); ++k) {
        if (k) s += ", ";
        s += std::to_string(shape[k]);
    }
    // Python writes a one-element tuple with a trailing comma, as in (3,).
    return s + (shape.size() == 1 ? ",)" : ")");
}

// How array2string is asked to write an array: the width of the prefix
// before the opening bracket, the masked array's cut of each axis, and for
// a masked array's data its mask (one byte per element, in the data's
// order), the elements then shown as the Python objects numpy turns them
// into.
struct Layout {
    std::size_t prefix = 6;  // "array("
    std::uint64_t cut = 0;
    const std::string_view* mask = nullptr;
};

// The array's text, written as numpy's _formatArray writes it.
class ArrayText {
public:
    ArrayText(const ArrayView& a, bool one_line, const numpy_text::ObjectRepr& repr, Layout layout = {})
        : a_(a), one_line_(one_line), layout_(layout), shown_(shown_indices(a, layout.cut)), axes_(shown_.axes),
          index_(a.shape.size(), 0), format_(a, shown_offsets(), a.shape.empty(), &repr) {}

    // The brackets and elements alone, as array2string gives them; col is
    // the column they start at.
    void write_body(std::string& out, std::size_t col) {
        out_ = &out;
        col_ = col;
        if (a_.size() == 0)
            put("[]");
        else if (a_.shape.empty())
            put(element(0));
        else
            row(0);
    }

    void write(std::string& out) {
        out_ = &out;
        col_ = 0;
        put("array(");
        const Dtype& d = a_.dtype;
        std::size_t size = a_.size();
        bool skip_dtype = implied_dtype(d) && size > 0;
        if (size > 0 && a_.shape.empty())
            put(element(0));
        else if (size > 0)
            row(0);
        else if (a_.shape.size() == 1)
            put("[]");
        else
            put("[], shape=" + shape_text(a_.shape));
        if (skip_dtype) {
            put(")");
            return;
        }
        put(",");
        std::string dtype = "dtype=" + dtype_short(d) + ")";
        if (!one_line_ && col_ + dtype.size() + 1 > kLineWidth)
            put("\n      ");
        else
            put(" ");
        put(dtype);
    }

private:
    std::vector<std::size_t> shown_offsets() {
        std::vector<std::size_t> offsets;
        // axes_ has no entries for an empty array, so the walk below must not index it.
        if (a_.size() == 0) return offsets;
        std::size_t n = shown_count(a_);
        // Tested before reserving, so an oversized array fails without the allocation. The bound
        // is 3n + 5: n characters, 2(n - 1) for the separators and 7 for "array(" and ")".
        if (array_lower_bound(a_) > kMaxRenderedBytes) throw_too_large();
        offsets.reserve(n);
        std::vector<std::size_t> at(a_.shape.size(), 0);
        for (;;) {
            for (std::size_t k = 0; k < at.size(); ++k) index_[k] = axes_[k][at[k]];
            offsets.push_back(a_.offset(index_));
            // Steps like an odometer with the last axis fastest: in shape (2, 3), position (0, 2)
            // overflows the last axis, resets it and moves on to (1, 0). Running out of axes ends
            // the walk, which for a zero-dimensional array is after one offset.
            std::size_t k = at.size();
            while (k > 0 && ++at[k - 1] == axes_[k - 1].size()) at[--k] = 0;
            if (k == 0) break;
        }
        return offsets;
    }

    void put(std::string_view s) {
        *out_ += s;
        for (char c : s) {
            if (c == '\n')
                col_ = 0;
            else if (!is_continuation(static_cast<unsigned char>(c)))
                ++col_;
        }
    }

    // Adds an element to the current line of a row, first breaking the line
    // when the element would pass width and the line holds more than its
    // indent.
    void extend(const std::string& word, std::size_t width, std::size_t indent) {
        if (!one_line_ && col_ > indent && col_ + count_code_points(word.data(), word.size()) > width) {
            while (out_->back() == ' ') out_->pop_back();
            *out_ += '\n';
            // The newline went straight to out, so the column is reset by hand before put counts
            // the indent.
            col_ = 0;
            put(std::string(indent, ' '));
        }
        put(word);
    }

    // numpy's _extendLine_pretty: an element of several lines (a nested
    // array's repr) keeps its lines under its first, and the line goes on
    // after the widest of them.
    void extend_pretty(const std::string& word, std::size_t width, std::size_t indent) {
        if (word.find('\n') == std::string::npos) return extend(word, width, indent);
        std::vector<std::string_view> lines;
        std::size_t widest = 0;
        for (std::size_t at = 0;;) {
            std::size_t end = word.find('\n', at);
            std::string_view line(word.data() + at, (end == std::string::npos ? word.size() : end) - at);
            lines.push_back(line);
            widest = std::max(widest, count_code_points(line.data(), line.size()));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        std::string hang;
        if (!one_line_ && col_ + widest > width && col_ > indent) {
            new_line();
            hang.assign(indent, ' ');
            put(hang);
        } else {
            hang.assign(col_, ' ');
        }
        put(lines[0]);
        for (std::size_t k = 1; k < lines.size(); ++k) {
            new_line();
            put(hang);
            put(lines[k]);
        }
        put(std::string(widest - count_code_points(lines.back().data(), lines.back().size()), ' '));
    }

    void new_line() {
        while (!out_->empty() && out_->back() == ' ') out_->pop_back();
        *out_ += '\n';
        col_ = 0;
    }

    std::string element(std::size_t offset) const {
        if (!layout_.mask) return format_(offset);
        std::size_t k = offset / a_.dtype.itemsize;
        if ((*layout_.mask)[k] != 0) return "--";
        return numpy_text::python_text(a_, offset);
    }

    void row(std::size_t axis) {
        const std::vector<std::uint64_t>& idx = axes_[axis];
        bool summary = shown_.elided[axis];
        std::size_t indent = layout_.prefix + 1 + axis;  // under the first element: the prefix and one "[" per axis
        std::size_t width = 73 - axis;  // the line width less the closing text, whatever the prefix
        std::size_t ndim = a_.shape.size();
        std::string between = ", ";
        if (!one_line_ && axis + 1 < ndim)
            between = "," + std::string(ndim - axis - 1, '\n') + std::string(indent, ' ');
        put("[");
        for (std::size_t j = 0; j < idx.size(); ++j) {
            if (j) put(between);
            if (summary && j == kEdgeItems) {
                if (axis + 1 < ndim)
                    put("...");
                else
                    extend("...", width, indent);
                put(between);
            }
            index_[axis] = idx[j];
            if (axis + 1 < ndim)
                row(axis + 1);
            else
                extend_pretty(element(a_.offset(index_)), width, indent);
        }
        put("]");
        if (out_->size() > kMaxRenderedBytes) throw_too_large();
    }

    const ArrayView& a_;
    bool one_line_;
    Layout layout_;
    Shown shown_;
    std::vector<std::vector<std::uint64_t>>& axes_;
    std::vector<std::uint64_t> index_;
    numpy_text::ElementFormat format_;
    std::string* out_ = nullptr;
    std::size_t col_ = 0;
};

// numpy's float scalar text: positional between 1e-4 and 1e16, else
// scientific; whole numbers keep one zero ("1.0") unless trim says else.
std::string scalar_float(Bits x, Trim positional_trim, Trim scientific_trim, bool sign) {
    double a = std::fabs(numpy_float::to_double(x));
    Options o;
    o.sign = sign;
    // The test uses the exact value, so a float32 made from 1e-4, which lies slightly below it,
    // goes to the scientific form and prints as 1e-04, while the double prints as 0.0001.
    bool positional = std::isnan(a) || a == 0 || (a < 1e16 && a >= 1e-4);
    if (positional) {
        o.fractional = false;
        o.trim = positional_trim;
    } else {
        o.scientific = true;
        o.trim = scientific_trim;
    }
    return numpy_float::format(x, o);
}

std::string complex_text(Bits re, Bits im) {
    // Only a positive zero real part is left out: 0+2j prints as 2j, but a negative zero stays, as
    // in -0+2j.
    if (numpy_float::to_double(re) == 0 && !numpy_float::sign_bit(re))
        return scalar_float(im, Trim::DotAndZeros, Trim::DotAndZeros, false) + "j";
    auto part = [](Bits x, bool sign) -> std::string {
        // format gives a NaN no sign, yet the imaginary part needs its plus to stand apart from
        // the real one, as in 1+nanj.
        if (numpy_float::is_nan(x)) return sign ? "+nan" : "nan";
        if (numpy_float::is_inf(x)) return numpy_float::sign_bit(x) ? "-inf" : (sign ? "+inf" : "inf");
        return scalar_float(x, Trim::DotAndZeros, Trim::DotAndZeros, sign);
    };
    return part(re, false) + part(im, true) + "j";
}

void scalar_text(std::string& out, const Value& v) {
    numpy::ScalarView s = numpy::scalar_of(v);
    const Dtype& d = s.dtype;
    switch (d.kind) {
    case ElementKind::Bool: out += s.data[0] ? "np.True_" : "np.False_"; return;
    case ElementKind::Int:
    case ElementKind::UInt: {
        std::uint64_t raw = numpy_text::load_unsigned(s.data, 0, d.itemsize, d.big_endian);
        std::string text = std::to_string(raw);
        if (d.kind == ElementKind::Int) {
            unsigned shift = static_cast<unsigned>(64 - 8 * d.itemsize);
            text = std::to_string(static_cast<std::int64_t>(raw << shift) >> shift);
        }
        out += "np." + numpy::dtype_name(d) + "(" + text + ")";
        return;
    }
    case ElementKind::Float:
        out += "np." + numpy::dtype_name(d) + "(" +
               scalar_float(numpy_text::load_float(s.data, 0, d.itemsize, d.big_endian), Trim::LeaveOneZero,
                            Trim::DotAndZeros, false) +
               ")";
        return;
    case ElementKind::Complex: {
        std::size_t half = d.itemsize / 2;
        out += "np." + numpy::dtype_name(d) + "(" +
               complex_text(numpy_text::load_float(s.data, 0, half, d.big_endian),
                            numpy_text::load_float(s.data, half, half, d.big_endian)) +
               ")";
        return;
    }
    case ElementKind::Bytes:
        out += "np.bytes_(";
        append_bytes_repr(out, numpy_text::load_bytes(s.data, 0, d.itemsize));
        out += ')';
        return;
    case ElementKind::Str:
        out += "np.str_(";
        append_str_repr(out, numpy_text::load_str(s.data, 0, d.itemsize, d.big_endian));
        out += ')';
        return;
    case ElementKind::DateTime:
    case ElementKind::TimeDelta:
        out += numpy_time::scalar_text(static_cast<std::int64_t>(numpy_text::load_unsigned(s.data, 0, 8, d.big_endian)),
                                       d);
        return;
    case ElementKind::Object:
    case ElementKind::Void: return;  // the reader makes no such scalar
    }
}

// repr() of a dtype: its name when native ("float64"), else its type code.
std::string dtype_text(const Dtype& d) {
    if (d.fields) return numpy_struct::dtype_repr(d);
    std::string inner;
    switch (d.kind) {
    case ElementKind::Bool: inner = "bool"; break;
    case ElementKind::Bytes: inner = d.itemsize ? "S" + std::to_string(d.itemsize) : "S"; break;
    case ElementKind::Str: {
        inner = numpy::descr_of(d);
        if (d.itemsize == 0) inner.pop_back();
        break;
    }
    case ElementKind::Object: inner = "O"; break;
    case ElementKind::DateTime:
    case ElementKind::TimeDelta: inner = numpy::descr_of(d); break;
    case ElementKind::Void: inner = d.itemsize ? "V" + std::to_string(d.itemsize) : "V"; break;
    default: inner = numpy::is_native(d) ? numpy::dtype_name(d) : numpy::descr_of(d); break;
    }
    return "dtype('" + inner + "')";
}

// repr() of a numpy scalar as numpy 1 writes it, which a masked array's
// fill_value shows: the value alone, a complex one in parentheses.
std::string plain_scalar_text(const Value& scalar) {
    numpy::ScalarView s = numpy::scalar_of(scalar);
    std::string text;
    scalar_text(text, scalar);
    if (s.dtype.kind == ElementKind::Bool) return s.data[0] ? "True" : "False";
    std::size_t open = text.find('(');
    std::string inner = text.substr(open + 1, text.size() - open - 2);
    if (s.dtype.kind == ElementKind::Complex && inner.back() == 'j' &&
        inner.find_first_of("+-", 1) != std::string::npos)
        return "(" + inner + ")";
    return inner;
}

// numpy.ma's default fill value of a dtype: numpy keeps it as a scalar of
// the widest type of the kind (999999 an int64 even for int8 data).
std::string default_fill_text(const Dtype& d) {
    switch (d.kind) {
    case ElementKind::Bool: return "True";
    case ElementKind::Int:
    case ElementKind::UInt: return "999999";
    case ElementKind::Float: return "1e+20";
    case ElementKind::Complex: return "(1e+20+0j)";
    case ElementKind::Bytes: return "b'N/A'";
    case ElementKind::Str: return "'N/A'";
    default: return "?";
    }
}

// numpy.ma's MaskedArray.__repr__: data with its masked elements as "--",
// the mask, the fill value and, where the data's repr wouldn't imply it,
// the dtype; keyed on one line each, aligned on "=" for a single row.
void masked_text(std::string& out, const Value& v, bool one_line) {
    numpy::MaskedView m = numpy::masked_of(v);
    const ArrayView& a = m.array;
    bool all_masked = true;
    for (char c : m.mask) all_masked = all_masked && c != 0;
    bool dtype_needed = !implied_dtype(a.dtype) || all_masked || a.size() == 0;
    bool one_row = true;
    for (std::size_t k = 0; k + 1 < a.shape.size(); ++k) one_row = one_row && a.shape[k] == 1;
    std::vector<std::string> keys = {"data", "mask", "fill_value"};
    if (dtype_needed) keys.push_back("dtype");
    std::vector<std::string> indents;
    for (const std::string& k : keys) {
        if (one_line) indents.push_back(k == "data" ? "masked_array(" : " ");
        else if (!one_row) indents.push_back("  ");
        else if (k == "data") indents.push_back("masked_array(");
        else indents.push_back(std::string(std::max<std::size_t>(2, 17 - k.size()), ' '));
    }
    if (!one_line && !one_row) out += "masked_array(\n";
    ArrayView mask{{ElementKind::Bool, 1, false}, a.shape, m.mask, a.fortran};
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (k) out += one_line ? "," : ",\n";
        std::string lead = indents[k] + keys[k] + "=";
        out += lead;
        std::size_t col = count_code_points(lead.data(), lead.size());
        if (keys[k] == "data") {
            Layout layout;
            layout.prefix = col;
            layout.cut = a.shape.size() > 1 ? 100 : 1500;
            layout.mask = &m.mask;
            ArrayText(a, one_line, {}, layout).write_body(out, col);
        } else if (keys[k] == "mask") {
            Layout layout;
            layout.prefix = col;
            ArrayText(mask, one_line, {}, layout).write_body(out, col);
        } else if (keys[k] == "fill_value") {
            out += m.fill ? plain_scalar_text(*m.fill) : default_fill_text(a.dtype);
        } else {
            out += dtype_short(a.dtype);
        }
    }
    out += ")";
}

}  // namespace

std::string numpy_element_str(const ArrayView& a, std::size_t offset) {
    const Dtype& d = a.dtype;
    switch (d.kind) {
    case ElementKind::Bool: return a.data[offset] ? "True" : "False";
    case ElementKind::Int:
    case ElementKind::UInt: {
        std::uint64_t raw = numpy_text::load_unsigned(a.data, offset, d.itemsize, d.big_endian);
        if (d.kind == ElementKind::UInt) return std::to_string(raw);
        unsigned shift = static_cast<unsigned>(64 - 8 * d.itemsize);
        return std::to_string(static_cast<std::int64_t>(raw << shift) >> shift);
    }
    case ElementKind::Float:
        return scalar_float(numpy_text::load_float(a.data, offset, d.itemsize, d.big_endian), Trim::LeaveOneZero,
                            Trim::DotAndZeros, false);
    case ElementKind::Complex: {
        std::size_t half = d.itemsize / 2;
        Bits re = numpy_text::load_float(a.data, offset, half, d.big_endian);
        std::string text = complex_text(re, numpy_text::load_float(a.data, offset + half, half, d.big_endian));
        // A value with no real part (a positive zero) stands without parentheses.
        bool imaginary_only = numpy_float::to_double(re) == 0 && !numpy_float::sign_bit(re);
        return imaginary_only ? text : "(" + text + ")";
    }
    case ElementKind::Bytes: {
        std::string out;
        append_bytes_repr(out, numpy_text::load_bytes(a.data, offset, d.itemsize));
        return out;
    }
    case ElementKind::Str: return numpy_text::load_str(a.data, offset, d.itemsize, d.big_endian);
    case ElementKind::DateTime:
    case ElementKind::TimeDelta: {
        auto count = static_cast<std::int64_t>(numpy_text::load_unsigned(a.data, offset, 8, d.big_endian));
        if (d.kind == ElementKind::DateTime) return numpy_time::datetime_text(count, d);
        if (count == numpy_time::kNaT) return "NaT";
        static constexpr const char* kUnits[] = {
            "generic time units", "years",        "months",       "weeks",        "days",
            "hours",              "minutes",      "seconds",      "milliseconds", "microseconds",
            "nanoseconds",        "picoseconds",  "femtoseconds", "attoseconds"};
        return std::to_string(static_cast<long long>(count) * d.unit_count) + " " +
               kUnits[static_cast<std::size_t>(d.unit)];
    }
    case ElementKind::Object:
    case ElementKind::Void: break;
    }
    throw Error("numpy element of this dtype has no text of its own");
}

bool is_numpy_value(const Value& v) { return v.kind == Kind::Object && numpy::is_numpy_form(v.obj->form); }

bool is_numpy_object_array(const Value& v) {
    return v.kind == Kind::Object && v.obj->form == ObjectForm::NumpyArray &&
           numpy::array_of(v).dtype.kind == ElementKind::Object;
}

void append_numpy_text(std::string& out, const Value& v, bool one_line,
                       const std::function<std::string(const Value&)>& element_repr) {
    switch (v.obj->form) {
    case ObjectForm::NumpyArray: {
        if (numpy::is_masked_array(v)) return masked_text(out, v, one_line);
        ArrayView a = numpy::array_of(v);
        ArrayText(a, one_line, element_repr).write(out);
        return;
    }
    case ObjectForm::NumpyScalar: scalar_text(out, v); return;
    case ObjectForm::NumpyDtype: out += dtype_text(numpy::dtype_of(v)); return;
    default: break;
    }
}

// v must be a numpy value. For an array the shape alone decides the bound and no element is
// formatted.
std::size_t numpy_text_lower_bound(const Value& v) {
    // A masked array shows its whole mask, at least as long as its data.
    if (v.obj->form == ObjectForm::NumpyArray) return array_lower_bound(numpy::array_of(v));
    return 8;  // "np.True_", "dtype('S')"
}

}  // namespace lumeridge::core::render
