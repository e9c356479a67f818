/*
 * Takes a numpy array value apart one level at a time, making each child in the caller's arena.
 * Both entry points build an ArrayView with array_of on each call, and the number of dimensions
 * then picks the path: with two or more, a child is a row, itself an array value that can be
 * passed back in; with one, it is a single element. A row gets a copy of its raw bytes, but shares
 * the Value pointers of an object array's elements. The helpers rely on numpy_child having checked
 * k and the mask first.
 */
#include "core/render/numpy_children.h"

#include <string>
#include <vector>

#include "core/error.h"
#include "core/pickle/numpy_model.h"
#include "core/render/numpy_elements.h"
#include "core/render/numpy_float.h"

namespace lumeridge::core::render {

namespace {

using numpy::ArrayView;
using numpy::ElementKind;

// The positions, in the data's order, of the elements of row k: a run in C
// order, every shape[0]-th element in Fortran order.
std::vector<std::size_t> row_positions(const ArrayView& a, std::size_t k) {
    std::size_t rows = static_cast<std::size_t>(a.shape[0]);
    std::size_t per_row = rows ? a.size() / rows : 0;
    std::vector<std::size_t> at;
    at.reserve(per_row);
    // Object elements are taken in C order whatever the flag says. For shape (2, 3) and k = 1, C
    // order gives positions 3, 4, 5 and Fortran order 1, 3, 5. The remaining axes keep their
    // relative order either way, so the row can carry the same flag as its parent.
    bool fortran = a.fortran && !a.objects;
    for (std::size_t m = 0; m < per_row; ++m) at.push_back(fortran ? k + m * rows : k * per_row + m);
    return at;
}

Value* shape_tail(const ArrayView& a, Arena& arena) {
    Value* t = arena.tuple();
    // Starts at 1 to drop the first axis: (2, 3, 4) leaves (3, 4).
    for (std::size_t d = 1; d < a.shape.size(); ++d)
        t->seq->items.push_back(arena.integer(static_cast<std::int64_t>(a.shape[d])));
    return t;
}

Value* row(const Value& array, const ArrayView& a, std::size_t k, Arena& arena) {
    std::vector<std::size_t> at = row_positions(a, k);
    const auto& args = array.obj->args->seq->items;
    Value* data;
    if (a.objects) {
        std::vector<Value*> items;
        for (std::size_t p : at) items.push_back((*a.objects)[p]);
        data = arena.tuple(std::move(items));
    } else {
        std::string bytes;
        bytes.reserve(at.size() * a.dtype.itemsize);
        for (std::size_t p : at) bytes.append(a.data.substr(p * a.dtype.itemsize, a.dtype.itemsize));
        data = arena.bytes(bytes);
    }
    Value* out = arena.object(array.obj->callable, ObjectForm::NumpyArray);
    // The argument order must match the parent's, since the same code reads a row when it is
    // opened in turn.
    std::vector<Value*> parts = {args[0], shape_tail(a, arena), data, arena.boolean(a.fortran)};
    if (numpy::is_masked_array(array)) {
        // The mask holds one byte per element in the data's own order, so the positions that
        // picked the data pick the mask too. Without this a row's children would lose their masked
        // state.
        std::string_view mask = args[4]->str();
        std::string sub;
        for (std::size_t p : at) sub.push_back(mask[p]);
        parts.push_back(arena.bytes(sub));
        parts.push_back(args[5]);
    }
    out->obj->args = arena.tuple(std::move(parts));
    return out;
}

// Called for one-dimensional arrays, where C and Fortran order agree and k is the position in the
// data.
Value* element(const Value& array, const ArrayView& a, std::size_t k, Arena& arena) {
    const numpy::Dtype& d = a.dtype;
    std::size_t at = k * d.itemsize;
    switch (d.kind) {
    case ElementKind::Object: return (*a.objects)[k];
    case ElementKind::Bool: return arena.boolean(a.data[at] != 0);
    case ElementKind::Int: {
        std::uint64_t raw = numpy_text::load_unsigned(a.data, at, d.itemsize, d.big_endian);
        // Moves the element's sign bit to bit 63, then shifts back to copy it down: the single
        // byte 0xFF is shifted by 56 and comes out as -1.
        unsigned shift = static_cast<unsigned>(64 - 8 * d.itemsize);
        return arena.integer(static_cast<std::int64_t>(raw << shift) >> shift);
    }
    case ElementKind::UInt: {
        std::uint64_t raw = numpy_text::load_unsigned(a.data, at, d.itemsize, d.big_endian);
        // Goes through decimal text into a big integer because values from 2^63 up don't fit the
        // signed 64-bit integer used above.
        return arena.integer(mpz_class(std::to_string(raw)));
    }
    case ElementKind::Float:
        return arena.floating(numpy_float::to_double(numpy_text::load_float(a.data, at, d.itemsize, d.big_endian)));
    case ElementKind::Complex: {
        std::size_t half = d.itemsize / 2;
        return arena.complex(numpy_float::to_double(numpy_text::load_float(a.data, at, half, d.big_endian)),
                             numpy_float::to_double(numpy_text::load_float(a.data, at + half, half, d.big_endian)));
    }
    case ElementKind::Str: return arena.str(numpy_text::load_str(a.data, at, d.itemsize, d.big_endian));
    case ElementKind::Bytes: return arena.bytes(numpy_text::load_bytes(a.data, at, d.itemsize));
    case ElementKind::DateTime:
    case ElementKind::TimeDelta: {
        Value* type = arena.global("numpy", d.kind == ElementKind::DateTime ? "datetime64" : "timedelta64");
        Value* s = arena.object(type, ObjectForm::NumpyScalar);
        // The scalar keeps the raw bytes, paired with the array's own first argument, so the count
        // is not decoded here.
        s->obj->args = arena.tuple({array.obj->args->seq->items[0], arena.bytes(a.data.substr(at, d.itemsize))});
        return s;
    }
    case ElementKind::Void: {
        Value* r = arena.object(array.obj->callable, ObjectForm::NumpyArray);
        // An empty shape tuple makes the record an array of no dimension. With a single element
        // the order flag has no effect, hence false.
        r->obj->args = arena.tuple({array.obj->args->seq->items[0], arena.tuple(),
                                    arena.bytes(a.data.substr(at, d.itemsize)), arena.boolean(false)});
        return r;
    }
    }
    return arena.none();
}

}  // namespace

std::size_t numpy_child_count(const Value& array) {
    ArrayView a = numpy::array_of(array);
    return a.shape.empty() ? 0 : static_cast<std::size_t>(a.shape[0]);
}

const Value* numpy_child(const Value& array, std::size_t k, Arena& arena) {
    ArrayView a = numpy::array_of(array);
    // The empty shape is tested first, as shape[0] may be read only when there is a first axis.
    if (a.shape.empty() || k >= a.shape[0]) throw Error("no such item of the array");
    if (a.shape.size() > 1) return row(array, a, k, arena);
    // Null means masked, which differs from an object element that is None. Rows return earlier
    // because they take their part of the mask with them.
    if (numpy::is_masked_array(array) && array.obj->args->seq->items[4]->str()[k] != 0) return nullptr;
    return element(array, a, k, arena);
}

}  // namespace lumeridge::core::render
