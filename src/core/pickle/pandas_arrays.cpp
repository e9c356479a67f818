/*
 * Finds where the cells of a column lie in memory and decodes them one at a time. column_shape
 * tells whether a value can be a column and how long it is, unwrapping a pandas array down to its
 * numpy array. NumpyRow reduces one row to a start offset and a stride, and its accessors build
 * numbers from the bytes there. The code and text checks read through NumpyRow too. The numeric
 * accessors test neither the position nor the element kind, so callers stay below size() and look
 * at element() first.
 */
#include "core/pickle/pandas_arrays.h"

#include <cmath>
#include <cstring>

#include "core/error.h"
#include "core/pickle/pandas_model.h"

namespace lumeridge::core::pickle_names {

namespace {

bool is_numpy_array(const Value& v) { return v.kind == Kind::Object && v.obj->form == ObjectForm::NumpyArray; }

Element element_of(const numpy::Dtype& d) {
    switch (d.kind) {
    case numpy::ElementKind::Bool: return Element::Bool;
    case numpy::ElementKind::Int: return Element::Int;
    case numpy::ElementKind::UInt: return Element::UInt;
    case numpy::ElementKind::Float: return Element::Float;
    case numpy::ElementKind::Complex: return Element::Complex;
    case numpy::ElementKind::Bytes: return Element::Bytes;
    case numpy::ElementKind::Str: return Element::Str;
    case numpy::ElementKind::Object: return Element::Object;
    // pandas 1.5 keeps its dates and durations in nanoseconds.
    case numpy::ElementKind::DateTime:
        // A count other than 1 matters as much as the unit: datetime64[10ns] becomes Other, so
        // whoever sees Datetime can take the integers as nanoseconds without scaling.
        return d.unit == numpy::TimeUnit::ns && d.unit_count == 1 ? Element::Datetime : Element::Other;
    case numpy::ElementKind::TimeDelta:
        return d.unit == numpy::TimeUnit::ns && d.unit_count == 1 ? Element::Timedelta : Element::Other;
    case numpy::ElementKind::Void: return Element::Other;
    }
    return Element::Other;
}

// A block of shape (3, 100) gives rows 3 and length 100, a plain array of 100 gives rows 1 and
// length 100. Zero or three dimensions leave the defaults, with column_data false.
ColumnShape numpy_shape(const Value& v) {
    numpy::ArrayView a = numpy::array_of(v);
    ColumnShape s;
    if (a.shape.size() == 1) {
        s = {true, true, 1, static_cast<std::size_t>(a.shape[0])};
    } else if (a.shape.size() == 2) {
        s = {true, false, static_cast<std::size_t>(a.shape[0]), static_cast<std::size_t>(a.shape[1])};
    }
    return s;
}

}  // namespace

ColumnShape column_shape(const Value& v) {
    if (is_numpy_array(v)) return numpy_shape(v);
    if (v.kind != Kind::Object || v.obj->form != ObjectForm::PandasArray) return {};
    // Every pandas array keeps its cells in its first argument; a
    // categorical's codes and a masked array's data have one per cell.
    ColumnShape s = column_shape(pandas::field(v, 0));
    if (!s.column_data) return {};
    return s;
}

Element array_element(const Value& v) {
    if (!is_numpy_array(v)) return Element::Other;
    return element_of(numpy::array_of(v).dtype);
}

// Reads through the signed path, so the caller checks beforehand that the elements are signed
// integers. A new NumpyRow is set up on each call.
std::int64_t int_at(const Value& array, std::size_t k) { return NumpyRow(array, 0).integer(k); }

void check_codes(std::string_view what, const Value& codes, std::size_t n) {
    NumpyRow row(codes, 0);
    if (row.element() != Element::Int && row.element() != Element::UInt)
        throw Error("pandas " + std::string(what) + ": its codes are not integers");
    for (std::size_t k = 0; k < row.size(); ++k) {
        // The sign is tested before the cast, because a negative code cast to unsigned would
        // become a huge number. With n = 3, signed codes -1 to 2 pass while -2 and 3 fail;
        // unsigned codes have no missing marker, so 0 to 2 pass.
        bool ok = row.element() == Element::Int ? (row.integer(k) >= -1 && (row.integer(k) < 0 || static_cast<std::uint64_t>(row.integer(k)) < n))
                                                : row.unsigned_integer(k) < n;
        if (!ok) throw Error("pandas " + std::string(what) + ": a code is outside its categories");
    }
}

void check_strings(const Value& array) {
    NumpyRow row(array, 0);
    for (std::size_t k = 0; k < row.size(); ++k) {
        const Value* v = row.object(k);
        // Missing is None, a float NaN (the one float that differs from itself) or pandas' NA,
        // which appears here as a Global.
        bool missing = v->kind == Kind::None || (v->kind == Kind::Float && v->f != v->f) ||
                       (v->kind == Kind::Global && v->obj->module == "pandas._libs.missing" && v->obj->qualname == "NA");
        if (v->kind != Kind::Str && !missing) throw Error("pandas StringArray: it holds something other than text");
    }
}

std::size_t pandas_index_length(const Value& index) {
    std::string_view cls = pandas::class_of(index);
    if (cls == "RangeIndex") {
        std::int64_t start = pandas::field(index, 0).i, stop = pandas::field(index, 1).i, step = pandas::field(index, 2).i;
        // The reader keeps the bounds within a quarter of int64's range.
        std::int64_t span = step > 0 ? stop - start : start - stop;
        std::int64_t by = step > 0 ? step : -step;
        // Rounds up, since a last partial step still yields a label: start 0, stop 10, step 3
        // gives (10 + 2) / 3 = 4 labels, 0, 3, 6 and 9. A stop on the wrong side of start gives an
        // empty index.
        return span <= 0 ? 0 : static_cast<std::size_t>((span + by - 1) / by);
    }
    // The builder refuses an index without levels and codes of unequal length, so the first codes
    // array exists and speaks for the others.
    if (cls == "MultiIndex") return column_shape(*pandas::field(index, 1).seq->items[0]).length;
    return column_shape(pandas::field(index, 0)).length;
}

NumpyRow::NumpyRow(const Value& array, std::size_t row) {
    view_ = numpy::array_of(array);
    element_ = element_of(view_.dtype);
    std::size_t item = view_.dtype.itemsize;
    if (view_.shape.size() == 1) {
        size_ = static_cast<std::size_t>(view_.shape[0]);
        stride_ = item;
    } else if (view_.shape.size() == 2) {
        auto rows = static_cast<std::size_t>(view_.shape[0]);
        size_ = static_cast<std::size_t>(view_.shape[1]);
        if (row >= rows) throw Error("pandas column is outside its block");
        if (element_ == Element::Object) {
            // An object array's elements are held in C order.
            first_ = row * size_ * item;
            stride_ = item;
        } else if (view_.fortran) {
            // In Fortran order neighbours in a row are a whole column apart. For 2 rows of 3
            // eight-byte elements, row 1 starts at byte 8 with stride 16; in C order it starts at
            // byte 24 with stride 8.
            first_ = row * item;
            stride_ = rows * item;
        } else {
            first_ = row * size_ * item;
            stride_ = item;
        }
    } else {
        throw Error("pandas column is not one or two dimensions of a numpy array");
    }
    objects_ = view_.objects;
}

const char* NumpyRow::bytes_at(std::size_t k) const { return view_.data.data() + first_ + k * stride_; }

// Builds the number by shifting, so the result doesn't depend on the machine's byte order: bytes
// 01 02 give 0x0201 from a little-endian array and 0x0102 from a big-endian one. The width is at
// most 8; offset reaches the second half of a complex element.
std::uint64_t NumpyRow::bits(std::size_t k, std::size_t offset, std::size_t width) const {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_at(k)) + offset;
    std::uint64_t out = 0;
    if (view_.dtype.big_endian)
        for (std::size_t b = 0; b < width; ++b) out = out << 8 | p[b];
    else
        for (std::size_t b = width; b-- > 0;) out = out << 8 | p[b];
    return out;
}

std::int64_t NumpyRow::integer(std::size_t k) const {
    std::size_t w = view_.dtype.itemsize;
    std::uint64_t u = bits(k, 0, w);
    // Extends the sign of narrow integers: the single byte 0xff has bit 7 set, gets its upper 56
    // bits filled and becomes -1. Eight-byte values skip this, as a shift by 64 is undefined.
    if (w < 8 && (u >> (8 * w - 1)) & 1) u |= ~std::uint64_t{0} << (8 * w);
    return static_cast<std::int64_t>(u);
}

std::uint64_t NumpyRow::unsigned_integer(std::size_t k) const { return bits(k, 0, view_.dtype.itemsize); }

namespace {

// A zero exponent means zero or a subnormal, mant * 2^-24; otherwise the hidden bit adds 1024.
// 0x3c00 has exponent 15 and mantissa 0, so 1024 * 2^-10 = 1. Applying the sign last keeps
// negative zero.
double half_to_double(std::uint16_t h) {
    int exp = (h >> 10) & 0x1f;
    int mant = h & 0x3ff;
    double v;
    if (exp == 0) v = std::ldexp(mant, -24);
    else if (exp == 31) v = mant ? NAN : INFINITY;
    else v = std::ldexp(mant + 1024, exp - 25);
    return (h & 0x8000) ? -v : v;
}

double float_bits(std::uint64_t u, std::size_t width) {
    if (width == 8) {
        double d;
        std::memcpy(&d, &u, 8);
        return d;
    }
    if (width == 4) {
        auto w = static_cast<std::uint32_t>(u);
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    return half_to_double(static_cast<std::uint16_t>(u));
}

}  // namespace

double NumpyRow::floating(std::size_t k) const {
    switch (element_) {
    case Element::Int: return static_cast<double>(integer(k));
    case Element::UInt: return static_cast<double>(unsigned_integer(k));
    case Element::Bool: return boolean(k) ? 1.0 : 0.0;
    // The real part is the first half of the element: complex64 has 8 bytes, so two 4-byte floats.
    case Element::Complex: return float_bits(bits(k, 0, view_.dtype.itemsize / 2), view_.dtype.itemsize / 2);
    default: return float_bits(bits(k, 0, view_.dtype.itemsize), view_.dtype.itemsize);
    }
}

double NumpyRow::imaginary(std::size_t k) const {
    std::size_t half = view_.dtype.itemsize / 2;
    return float_bits(bits(k, half, half), half);
}

const Value* NumpyRow::object(std::size_t k) const {
    // objects_ is indexed by element, not by byte, so the byte position is divided back: row 1, k
    // = 2 of 2 rows of 3 eight-byte elements gives (24 + 16) / 8 = 5.
    std::size_t at = (first_ + k * stride_) / view_.dtype.itemsize;
    if (!objects_ || at >= objects_->size()) throw Error("pandas column is not an object array");
    return (*objects_)[at];
}

}  // namespace lumeridge::core::pickle_names
