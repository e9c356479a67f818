/*
 * Holds the table of storage types and the helpers that read tensor objects back. A dtype found by
 * storage class or by name is a pointer into the one static table, so it stays valid for the whole
 * run. tensor_of turns a tensor object's positional arguments into a TensorView.
 */
#include "core/pickle/torch_model.h"

#include "core/error.h"

namespace lumeridge::core::torch {

namespace {

constexpr Dtype kDtypes[] = {
    {"FloatStorage", "float32", ElementKind::Float, 4},
    {"DoubleStorage", "float64", ElementKind::Float, 8},
    {"HalfStorage", "float16", ElementKind::Half, 2},
    {"BFloat16Storage", "bfloat16", ElementKind::BFloat16, 2},
    {"LongStorage", "int64", ElementKind::Int, 8},
    {"IntStorage", "int32", ElementKind::Int, 4},
    {"ShortStorage", "int16", ElementKind::Int, 2},
    {"CharStorage", "int8", ElementKind::Int, 1},
    {"ByteStorage", "uint8", ElementKind::UInt, 1},
    {"BoolStorage", "bool", ElementKind::Bool, 1},
    {"ComplexFloatStorage", "complex64", ElementKind::Complex, 8},
    {"ComplexDoubleStorage", "complex128", ElementKind::Complex, 16},
};

}  // namespace

const Dtype* dtype_by_storage(std::string_view storage_class) {
    for (const Dtype& d : kDtypes)
        if (d.storage == storage_class) return &d;
    return nullptr;
}

const Dtype* dtype_by_name(std::string_view name) {
    for (const Dtype& d : kDtypes)
        if (d.name == name) return &d;
    return nullptr;
}

bool is_torch_form(ObjectForm form) {
    return form == ObjectForm::TorchStorage || form == ObjectForm::TorchTensor || form == ObjectForm::TorchParameter;
}

std::vector<std::uint64_t> shown_indices(std::uint64_t size, bool summarised) {
    std::vector<std::uint64_t> out;
    // A size of 10 gives 0, 1, 2, 7, 8, 9. A size of 6 is shown whole, as the two ends would meet
    // without a gap.
    if (summarised && size > 2 * kEdgeItems) {
        for (std::uint64_t k = 0; k < kEdgeItems; ++k) out.push_back(k);
        for (std::uint64_t k = size - kEdgeItems; k < size; ++k) out.push_back(k);
    } else {
        for (std::uint64_t k = 0; k < size; ++k) out.push_back(k);
    }
    return out;
}

std::uint64_t TensorView::numel() const {
    std::uint64_t n = 1;
    for (std::uint64_t s : shape) {
        // Testing s first avoids a division by zero, and the division finds an overflow before the
        // product is made.
        if (s && n > UINT64_MAX / s) return UINT64_MAX;
        n *= s;
    }
    return n;
}

TensorView tensor_of(const Value& t) {
    // Form and argument count are checked before anything is taken by position.
    if (t.kind != Kind::Object || t.obj->form != ObjectForm::TorchTensor || !t.obj->args ||
        t.obj->args->seq->items.size() != 5)
        throw Error("not a tensor the reader made");
    const auto& a = t.obj->args->seq->items;
    TensorView v;
    v.dtype = dtype_by_name(a[0]->str());
    if (!v.dtype) throw Error("not a tensor the reader made");
    for (const Value* s : a[1]->seq->items) v.shape.push_back(static_cast<std::uint64_t>(s->i));
    // shown and device are views into the value's own text, so the TensorView must not outlive it.
    v.shown = a[2]->str();
    v.requires_grad = a[3]->kind == Kind::Bool && a[3]->b;
    v.device = a[4]->str();
    return v;
}

}  // namespace lumeridge::core::torch
