/*
 * Turns the raw bytes of numpy elements into text. The load functions read integers, float bits
 * and strings at a byte offset in the given byte order, and the formatters build on them:
 * python_text writes one element unpadded, ElementFormat writes elements lined up as in an array's
 * repr. That takes two passes, as the constructors of ElementFormat and FloatColumn measure the
 * shown elements and the call operators pad to what was measured. Records recurse, with one
 * ElementFormat per field. Offsets count bytes, not elements, and must lie inside the data.
 */
#include "core/render/numpy_elements.h"

#include <algorithm>
#include <cmath>

#include "core/render/numpy_time.h"
#include "core/render/render.h"
#include "core/render/scalar_repr.h"
#include "core/utf8.h"

namespace lumeridge::core::render::numpy_text {

namespace {

using numpy::ElementKind;
using numpy_float::Bits;
using numpy_float::Options;
using numpy_float::Trim;
using numpy_float::Width;

Width width_of(std::size_t size) {
    return size == 2 ? Width::Half : size == 4 ? Width::Single : Width::Double;
}

std::string signed_text(std::uint64_t raw, std::size_t size) {
    // Sign-extend from the element's width.
    unsigned shift = static_cast<unsigned>(64 - 8 * size);
    // With size 2, raw 0xFFFE is shifted by 48 each way and gives -2. The size must be 1 to 8, as
    // a shift by 64 is undefined.
    auto v = static_cast<std::int64_t>(raw << shift) >> shift;
    return std::to_string(v);
}

// Where a plain positional or scientific text splits: the part before the
// point and the part after it (up to an exponent).
struct Split {
    // Characters before the point, a sign included: 3 for "-12.5".
    std::size_t whole;
    std::size_t fraction;
    std::size_t exponent;  // the exponent's characters after 'e', sign included
};

// Reads 8 bytes whatever the dtype's itemsize, as datetimes and timedeltas are 64-bit counts.
std::int64_t load_count(std::string_view data, std::size_t at, const numpy::Dtype& d) {
    return static_cast<std::int64_t>(load_unsigned(data, at, 8, d.big_endian));
}

// A datetime's or timedelta's text without its padding: numpy quotes a
// datetime, never a timedelta's count.
std::string time_text(std::int64_t count, const numpy::Dtype& d) {
    // Callers deal with NaT before coming here, so count is a real one.
    if (d.kind == ElementKind::TimeDelta) return std::to_string(count);
    return "'" + numpy_time::datetime_text(count, d) + "'";
}

// The text must contain a point, since dot is used without a check. "1.25e+08" splits into whole
// 1, fraction 2 and exponent 3.
Split split(const std::string& s) {
    std::size_t e = s.find('e');
    std::string_view mantissa(s.data(), e == std::string::npos ? s.size() : e);
    std::size_t dot = mantissa.find('.');
    return {dot, mantissa.size() - dot - 1, e == std::string::npos ? 0 : s.size() - e - 1};
}

}  // namespace

std::uint64_t load_unsigned(std::string_view data, std::size_t offset, std::size_t size, bool big_endian) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < size; ++k) {
        // Visits the most significant byte first in either order: bytes 01 02 give 258 as
        // big-endian and 513 as little-endian. More than 8 bytes would push the first ones out of
        // v.
        auto b = static_cast<unsigned char>(data[offset + (big_endian ? k : size - 1 - k)]);
        v = v << 8 | b;
    }
    return v;
}

// Keeps the bits undecoded and tagged with their width, so that a column can still work in the
// element's own precision.
Bits load_float(std::string_view data, std::size_t offset, std::size_t size, bool big_endian) {
    return {width_of(size), load_unsigned(data, offset, size, big_endian)};
}

std::string load_str(std::string_view data, std::size_t offset, std::size_t size, bool big_endian) {
    // Each character is a 4-byte code point. Only trailing zeros are cut, so a NUL between
    // characters stays in the text.
    std::size_t units = size / 4;
    while (units > 0 && load_unsigned(data, offset + 4 * (units - 1), 4, big_endian) == 0) --units;
    std::string out;
    for (std::size_t k = 0; k < units; ++k)
        append_utf8(out, static_cast<char32_t>(load_unsigned(data, offset + 4 * k, 4, big_endian)));
    return out;
}

// The result is a view into data and is valid only as long as data is.
std::string_view load_bytes(std::string_view data, std::size_t offset, std::size_t size) {
    std::string_view item = data.substr(offset, size);
    while (!item.empty() && item.back() == '\0') item.remove_suffix(1);
    return item;
}

std::string python_text(const numpy::ArrayView& a, std::size_t at) {
    const numpy::Dtype& d = a.dtype;
    std::string out;
    switch (d.kind) {
    case ElementKind::Bool: return a.data[at] != 0 ? "True" : "False";
    case ElementKind::Int: return signed_text(load_unsigned(a.data, at, d.itemsize, d.big_endian), d.itemsize);
    case ElementKind::UInt: return std::to_string(load_unsigned(a.data, at, d.itemsize, d.big_endian));
    // Floats are widened to double first, so a single-precision 0.1 shows as 0.10000000149011612.
    case ElementKind::Float: return py_repr_float(numpy_float::to_double(load_float(a.data, at, d.itemsize, d.big_endian)));
    case ElementKind::Complex: {
        std::size_t half = d.itemsize / 2;
        return py_repr_complex(numpy_float::to_double(load_float(a.data, at, half, d.big_endian)),
                               numpy_float::to_double(load_float(a.data, at + half, half, d.big_endian)));
    }
    case ElementKind::Bytes: append_bytes_repr(out, load_bytes(a.data, at, d.itemsize)); return out;
    case ElementKind::Str: append_str_repr(out, load_str(a.data, at, d.itemsize, d.big_endian)); return out;
    default: return "?";  // the reader makes no masked array of the other kinds
    }
}

// Works in three steps that depend on each other: choose the notation from the finite values,
// format them once in it to measure the parts, then widen the column if nan or inf needs more
// room.
FloatColumn::FloatColumn(const std::vector<Bits>& values, bool plus_sign) : plus_sign_(plus_sign) {
    std::vector<Bits> finite;
    bool negative_inf = false;
    for (Bits x : values) {
        if (numpy_float::is_nan(x)) continue;
        if (numpy_float::is_inf(x)) {
            // Only a negative infinity needs room for a minus sign; a NaN's sign bit is ignored.
            negative_inf = negative_inf || numpy_float::sign_bit(x);
            continue;
        }
        finite.push_back(x);
    }
    if (!values.empty()) {
        // The notation follows the range of the non-zero magnitudes,
        // compared and divided in the values' own width as numpy does.
        Width w = values.front().width;
        double max_val = 0, min_val = 0;
        bool any = false;
        for (Bits x : finite) {
            double a = std::fabs(numpy_float::to_double(x));
            // A zero would otherwise become the minimum, forcing scientific notation and a
            // division by zero.
            if (a == 0) continue;
            max_val = any ? std::max(max_val, a) : a;
            min_val = any ? std::min(min_val, a) : a;
            any = true;
        }
        if (any) {
            double ratio = w == Width::Double ? max_val / min_val
                                              : static_cast<double>(static_cast<float>(max_val) /
                                                                    static_cast<float>(min_val));
            // 0.5 with 600 has a ratio of 1200 and turns scientific, while 1 with 1000 gives
            // exactly 1000 and stays positional. The bounds are rounded to the values' width so
            // that both sides of the comparison have the same precision.
            scientific_ = max_val >= numpy_float::round_to(w, 1e8) || min_val < numpy_float::round_to(w, 1e-4) ||
                          numpy_float::round_to(w, ratio) > 1000.0;
        }
    }
    if (!finite.empty()) {
        // A trial run without padding, trimmed and with at most 8 digits; the widest of each part
        // sets the column.
        Options first;
        first.scientific = scientific_;
        first.precision = 8;
        first.trim = Trim::Zeros;
        first.sign = plus_sign;
        std::size_t whole = 0, fraction = 0, exponent = 0;
        for (Bits x : finite) {
            Split s = split(numpy_float::format(x, first));
            whole = std::max(whole, s.whole);
            fraction = std::max(fraction, s.fraction);
            exponent = std::max(exponent, s.exponent);
        }
        pad_left_ = static_cast<int>(whole);
        if (scientific_) {
            // The measured exponent includes its sign, so "+08" counts 3 and leaves 2 digits.
            exp_size_ = static_cast<int>(exponent) - 1;
            precision_ = min_digits_ = static_cast<int>(fraction);
            // Room after the point for the digits, the 'e', the exponent's sign and its digits:
            // "25e+08" takes 2 + 2 + 2 = 6.
            pad_right_ = exp_size_ + 2 + precision_;
        } else {
            // Shorter fractions are filled with spaces, not zeros: 1.5 beside 2.25 is followed by
            // one space. precision_ stays at 8.
            pad_right_ = static_cast<int>(fraction);
            min_digits_ = 0;
        }
    }
    // Some value is nan or inf. These texts run across the point's place and the fraction, so only
    // what doesn't fit there widens the left side. With nothing but nan, offset is 1 and pad_left_
    // becomes 2, for a total width of 3.
    if (finite.size() != values.size()) {
        int offset = pad_right_ + 1;
        int inf_len = 3 + (plus_sign || negative_inf ? 1 : 0);
        pad_left_ = std::max({pad_left_, 3 - offset, inf_len - offset});
    }
}

std::string FloatColumn::operator()(Bits x) const {
    if (numpy_float::is_nan(x) || numpy_float::is_inf(x)) {
        std::string text = numpy_float::is_nan(x) ? "nan" : "inf";
        if (numpy_float::is_inf(x) && numpy_float::sign_bit(x))
            text.insert(0, 1, '-');
        else if (plus_sign_)
            text.insert(0, 1, '+');
        // The full column width, with 1 for the point, so nan and inf end where the numbers end.
        int width = pad_left_ + pad_right_ + 1;
        if (width > static_cast<int>(text.size())) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
        return text;
    }
    Options o;
    o.scientific = scientific_;
    o.precision = precision_;
    o.min_digits = min_digits_;
    o.sign = plus_sign_;
    o.pad_left = pad_left_;
    if (scientific_) {
        // Every value shows the same number of digits here, so zeros are kept and no right padding
        // is needed.
        o.trim = Trim::Keep;
        o.exp_digits = exp_size_;
    } else {
        o.trim = Trim::Zeros;
        o.pad_right = pad_right_;
    }
    return numpy_float::format(x, o);
}

// Keeps a reference to the array view and the repr pointer, so both must outlive the formatter.
// Bools, strings and objects need no measuring.
ElementFormat::ElementFormat(const numpy::ArrayView& a, const std::vector<std::size_t>& shown, bool zero_dim,
                             const ObjectRepr* repr)
    : a_(a), repr_(repr), zero_dim_(zero_dim) {
    const numpy::Dtype& d = a.dtype;
    switch (d.kind) {
    case ElementKind::Int:
    case ElementKind::UInt: {
        for (std::size_t at : shown) {
            std::uint64_t raw = load_unsigned(a.data, at, d.itemsize, d.big_endian);
            // The width counts a minus sign: -5 and 100 measure 2 and 3, so the column is 3 wide.
            std::size_t w = d.kind == ElementKind::Int ? signed_text(raw, d.itemsize).size()
                                                       : std::to_string(raw).size();
            int_width_ = std::max(int_width_, w);
        }
        break;
    }
    case ElementKind::Float: {
        std::vector<Bits> values;
        values.reserve(shown.size());
        for (std::size_t at : shown) values.push_back(load_float(a.data, at, d.itemsize, d.big_endian));
        columns_.emplace_back(values, false);
        break;
    }
    case ElementKind::Void: {
        for (const numpy::Field& f : *d.fields) {
            // The view still covers the whole data and only its dtype changes, so a field is
            // addressed by the record's offset plus the field's own. The heap copy keeps its
            // address when the vector grows or the pointer is moved, which the field formatter's
            // reference depends on.
            auto view = std::make_unique<numpy::ArrayView>(a);
            view->dtype = f.type;
            std::vector<std::size_t> at;
            at.reserve(shown.size());
            for (std::size_t o : shown) at.push_back(o + f.offset);
            field_formats_.push_back(std::make_unique<ElementFormat>(*view, at, zero_dim, repr));
            field_views_.push_back(std::move(view));
        }
        break;
    }
    case ElementKind::DateTime:
    case ElementKind::TimeDelta: {
        // numpy pads to the wider text of the largest and smallest count,
        // and to "'NaT'" when one is missing.
        bool any = false, nat = false;
        std::int64_t lo = 0, hi = 0;
        for (std::size_t at : shown) {
            std::int64_t v = load_count(a.data, at, d);
            if (v == numpy_time::kNaT) {
                // NaT is stored as the smallest 64-bit integer, so it must be skipped or it would
                // become lo.
                nat = true;
                continue;
            }
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
        if (any) int_width_ = std::max(time_text(lo, d).size(), time_text(hi, d).size());
        if (nat) int_width_ = std::max<std::size_t>(int_width_, 5);
        break;
    }
    case ElementKind::Complex: {
        std::size_t half = d.itemsize / 2;
        std::vector<Bits> re, im;
        re.reserve(shown.size());
        im.reserve(shown.size());
        for (std::size_t at : shown) {
            re.push_back(load_float(a.data, at, half, d.big_endian));
            im.push_back(load_float(a.data, at + half, half, d.big_endian));
        }
        // The order matters: the call operator takes column 0 for the real part and column 1 for
        // the imaginary one, whose forced sign joins the two.
        columns_.emplace_back(re, false);
        columns_.emplace_back(im, true);
        break;
    }
    default: break;
    }
}

std::string ElementFormat::operator()(std::size_t at) const {
    const numpy::Dtype& d = a_.dtype;
    std::string out;
    switch (d.kind) {
    case ElementKind::Bool:
        if (a_.data[at] != 0) return zero_dim_ ? "True" : " True";
        return "False";
    case ElementKind::Int:
    case ElementKind::UInt: {
        std::uint64_t raw = load_unsigned(a_.data, at, d.itemsize, d.big_endian);
        out = d.kind == ElementKind::Int ? signed_text(raw, d.itemsize) : std::to_string(raw);
        if (out.size() < int_width_) out.insert(0, int_width_ - out.size(), ' ');
        return out;
    }
    case ElementKind::Float: return columns_[0](load_float(a_.data, at, d.itemsize, d.big_endian));
    case ElementKind::Complex: {
        std::size_t half = d.itemsize / 2;
        out = columns_[0](load_float(a_.data, at, half, d.big_endian));
        std::string im = columns_[1](load_float(a_.data, at + half, half, d.big_endian));
        // The imaginary text may end in padding, and the 'j' belongs right after the number: "+1.5
        // " becomes "+1.5j ".
        std::size_t end = im.find_last_not_of(' ') + 1;
        im.insert(end, 1, 'j');
        return out + im;
    }
    case ElementKind::Bytes: append_bytes_repr(out, load_bytes(a_.data, at, d.itemsize)); return out;
    case ElementKind::Str: append_str_repr(out, load_str(a_.data, at, d.itemsize, d.big_endian)); return out;
    case ElementKind::DateTime:
    case ElementKind::TimeDelta: {
        std::int64_t v = load_count(a_.data, at, d);
        // NaT is quoted for timedeltas too, although their counts are not.
        out = v == numpy_time::kNaT ? "'NaT'" : time_text(v, d);
        if (out.size() < int_width_) out.insert(0, int_width_ - out.size(), ' ');
        return out;
    }
    case ElementKind::Void: {
        out = "(";
        for (std::size_t k = 0; k < field_formats_.size(); ++k) {
            if (k) out += ", ";
            // field_formats_ was filled in the order of d.fields, so the same k picks the
            // formatter and its offset.
            out += (*field_formats_[k])(at + (*d.fields)[k].offset);
        }
        // A record with one field ends in a comma, as a Python tuple does: "(1,)".
        return out + (field_formats_.size() == 1 ? ",)" : ")");
    }
    case ElementKind::Object: {
        // numpy marks a list apart from the nested array it would look like.
        const Value& e = a_.object_at(at);
        // repr_ is called without a null check, so an object array's formatter must be given one.
        if (e.kind == Kind::List) return "list(" + (*repr_)(e) + ")";
        return (*repr_)(e);
    }
    }
    return out;
}

}  // namespace lumeridge::core::render::numpy_text
