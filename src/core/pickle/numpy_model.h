#pragma once
// How the document holds numpy values. Nothing of numpy runs: the reader
// checks what a pickle gives numpy's constructors and keeps it in a few
// Objects whose arguments are plain values, and the renderer reads them back
// through the views below.
//
//   dtype   ObjectForm::NumpyDtype   args (descr) or, structured,
//                                    (descr, fields, aligned)
//   array   ObjectForm::NumpyArray   args (descr, shape, data, fortran)
//   scalar  ObjectForm::NumpyScalar  args (descr, data)
//   masked array  ObjectForm::NumpyArray  args (descr, shape, data, fortran,
//                                    mask, fill_value)
//
// descr is a Str in numpy's array-interface form ("<f8", "|b1", ">U3",
// "|S5", "|O8"), shape a Tuple of non-negative Ints, data a Bytes holding the
// elements as the pickle stored them (in Fortran order when fortran, a Bool,
// is true), already checked to be exactly the size shape and dtype call for.
// An object array's data is instead a Tuple of its elements, always in C
// order (numpy pickles them as a list in that order whatever the layout).
// A masked array's mask is a Bytes of one byte per element in the data's
// order, its fill value a scalar of its dtype or None (numpy's default).
// A structured dtype's fields are a Tuple of (name, dtype, offset) Tuples in
// field order, each dtype an object of its own; an array or scalar of a
// structured dtype holds such an object in place of its descr.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value/value.h"

namespace lumeridge::core::numpy {

// The element kinds the reader rebuilds.
enum class ElementKind : std::uint8_t {
    Bool, Int, UInt, Float, Complex, Bytes, Str, Object, DateTime, TimeDelta,
    Void,  // structured: records of named fields
};

// The units of datetime64 and timedelta64, coarsest first: the generic one
// (no unit yet), years, months, weeks, days, hours, minutes, seconds, then
// milli- to attoseconds.
enum class TimeUnit : std::uint8_t { Generic, Y, M, W, D, h, m, s, ms, us, ns, ps, fs, as };

struct Field;

struct Dtype {
    ElementKind kind = ElementKind::Bool;
    std::size_t itemsize = 1;  // bytes per element: a str of n characters takes 4n
    bool big_endian = false;   // of multi-byte kinds; false for the 1-byte ones and bytes
    // Of datetime64 and timedelta64: each count is unit_count units.
    TimeUnit unit = TimeUnit::Generic;
    std::int64_t unit_count = 1;
    // Of a structured dtype: its fields, and whether it was made with
    // align=True.
    std::shared_ptr<const std::vector<Field>> fields;
    bool aligned = false;

    bool operator==(const Dtype&) const = default;
};

struct Field {
    std::string name;
    Dtype type;
    std::size_t offset = 0;
};

// numpy's dtype.alignment: what a field of this dtype is aligned to in an
// aligned structure.
std::size_t alignment_of(const Dtype& d);

// numpy's array dimensions are limited to this many.
inline constexpr std::size_t kMaxDims = 64;

bool is_time_kind(ElementKind k);  // datetime64 or timedelta64

bool host_big_endian();
// The byte order numpy calls native: the machine's own. 1-byte kinds and
// bytes have none.
bool is_native(const Dtype& d);
bool has_byte_order(const Dtype& d);

// "<f8", "|b1", ">U3", "|S5", "<M8[ns]", "<m8[25s]", "<M8" (generic).
std::string descr_of(const Dtype& d);
std::optional<Dtype> parse_descr(std::string_view descr);

// numpy's dtype.name: "float64", "int8", "bool", "str96", "bytes40", "object",
// "datetime64[ns]", "timedelta64".
std::string dtype_name(const Dtype& d);

// A unit's name as numpy writes it ("ns", "D", "generic"), and back.
std::string_view unit_name(TimeUnit u);
std::optional<TimeUnit> parse_unit(std::string_view name);
// The unit with its count as dtype names show it: "ns", "25s"; empty when generic.
std::string unit_text(const Dtype& d);

bool is_numpy_form(ObjectForm form);

struct ArrayView {
    Dtype dtype;
    std::vector<std::uint64_t> shape;
    std::string_view data;
    bool fortran = false;
    // An object array's elements, in C order; null for every other kind.
    const ArenaArray<Value*>* objects = nullptr;

    // Elements, saturating at SIZE_MAX.
    std::size_t size() const;
    // Byte offset of the element at index (one per dimension); for an
    // object array, the element's position times the itemsize.
    std::size_t offset(const std::vector<std::uint64_t>& index) const;
    // The element of an object array at a byte offset from offset().
    const Value& object_at(std::size_t offset) const { return *(*objects)[offset / dtype.itemsize]; }
};

// A masked array: the array, its mask and its fill value (a NumpyScalar
// object, or null for numpy's default).
struct MaskedView {
    ArrayView array;
    std::string_view mask;
    const Value* fill = nullptr;
};

bool is_masked_array(const Value& v);
MaskedView masked_of(const Value& masked_array_object);

struct ScalarView {
    Dtype dtype;
    std::string_view data;
};

// Views of objects the reader made (is_numpy_form(v.obj->form) with the
// matching form); they throw Error for anything else.
Dtype dtype_of(const Value& dtype_object);
ArrayView array_of(const Value& array_object);
ScalarView scalar_of(const Value& scalar_object);

}  // namespace lumeridge::core::numpy
