/*
 * Checks the state of a pickled joblib array wrapper and works out what kind of data follows it
 * and how many bytes that takes. joblib_array_of looks the fields up in the state's dict, refuses
 * those of an unexpected kind and returns a layout, from which joblib_array makes the array once
 * the raw bytes are there. The layout points at the state's own dtype and shape values, so it must
 * not outlive them. joblib_array_of follows wrapper.obj without a test, so is_joblib_wrapper has
 * to hold first.
 */
#include "core/pickle/joblib_arrays.h"

#include <limits>
#include <string>

#include "core/error.h"
#include "core/pickle/numpy_model.h"
#include "core/pickle/numpy_values.h"
#include "core/pickle/text_codecs.h"

namespace lumeridge::core::pickle_names {

namespace {

[[noreturn]] void bad_state(const std::string& why) {
    throw Error("joblib array wrapper " + why + " is not rebuilt");
}

const Value* field(const Value& state, std::string_view name) {
    // Keys that are no strings are passed over. Null means that the field is absent, which differs
    // from a field holding None.
    for (const DictEntry& e : state.dict->entries)
        if (e.key->kind == Kind::Str && e.key->str() == name) return e.value;
    return nullptr;
}

bool is_global(const Value* v, std::string_view module, std::string_view name) {
    return v->kind == Kind::Global && v->obj->module == module && v->obj->qualname == name;
}

}  // namespace

bool is_joblib_wrapper(const Value& v) {
    return v.kind == Kind::Object && v.obj->form == ObjectForm::Instance && v.obj->module == "joblib.numpy_pickle" &&
           v.obj->qualname == "NumpyArrayWrapper";
}

JoblibArray joblib_array_of(const Value& wrapper) {
    const Value* state = wrapper.obj->state;
    // Only a plain attribute dict is understood. Constructor arguments or added items mean that
    // the wrapper was made in another way.
    if (!state || state->kind != Kind::Dict || wrapper.obj->args || wrapper.obj->list_items || wrapper.obj->dict_items)
        bad_state("state of this form");
    const Value* subclass = field(*state, "subclass");
    const Value* shape = field(*state, "shape");
    const Value* order = field(*state, "order");
    const Value* dtype = field(*state, "dtype");
    if (!subclass || !shape || !order || !dtype) bad_state("state without its subclass, shape, order and dtype");
    // joblib makes any other subclass by calling its own code on the array.
    if (!is_global(subclass, "numpy", "ndarray") && !is_global(subclass, "numpy", "memmap")) {
        std::string what = subclass->kind == Kind::Global ? subclass->obj->module + "." + subclass->obj->qualname
                                                          : std::string("a value the pickle made");
        throw Error("joblib array of subclass '" + pickle_text::printable(what) + "' is not rebuilt");
    }
    if (order->kind != Kind::Str || (order->str() != "C" && order->str() != "F"))
        bad_state("order of this form");
    if (shape->kind != Kind::Tuple) bad_state("shape of this form");
    if (dtype->kind != Kind::Object || dtype->obj->form != ObjectForm::NumpyDtype) bad_state("dtype of this form");
    JoblibArray layout;
    layout.dtype = dtype;
    layout.shape = shape;
    layout.fortran = order->str() == "F";
    numpy::Dtype d = numpy::dtype_of(*dtype);
    layout.objects = d.kind == numpy::ElementKind::Object;
    const Value* alignment = field(*state, "numpy_array_alignment_bytes");
    // An absent field and a None both mean that no padding length byte precedes the data.
    layout.padded = alignment && alignment->kind != Kind::None;
    // Leaves data_size at 0: the length of a nested pickle doesn't follow from the shape.
    if (layout.objects) return layout;
    // The size the raw data takes, checked before any of it is read.
    std::uint64_t count = 1;
    for (const Value* dim : shape->seq->items) {
        if (dim->kind != Kind::Int || dim->big || dim->i < 0) bad_state("shape of this form");
        auto n = static_cast<std::uint64_t>(dim->i);
        // Dividing first finds the overflow before the product can wrap: with count at 2^40 and n
        // at 2^24 the quotient is 2^40 - 1, so the shape is refused. The test for zero guards the
        // division; once a size of 0 has made count 0, no later size can fail here.
        if (n != 0 && count > std::numeric_limits<std::uint64_t>::max() / n) bad_state("shape past any file's size");
        count *= n;
    }
    if (d.itemsize != 0 && count > std::numeric_limits<std::uint64_t>::max() / d.itemsize)
        bad_state("shape past any file's size");
    // A shape of (3, 4) with 8-byte elements takes 96 bytes. An empty shape leaves count at 1, so
    // an array without dimensions still takes one element.
    layout.data_size = count * d.itemsize;
    return layout;
}

Value* joblib_array(const JoblibArray& layout, std::string_view data, Arena& arena) {
    return make_numpy_array(*layout.dtype, *layout.shape, arena.bytes(data), layout.fortran, arena);
}

}  // namespace lumeridge::core::pickle_names
