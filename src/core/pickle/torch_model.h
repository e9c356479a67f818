#pragma once
// How the document holds PyTorch values. Nothing of torch runs: the reader
// checks what a checkpoint gives torch's rebuild functions and keeps it in a
// few Objects whose arguments are plain values, and the renderer reads them
// back through the views below.
//
//   storage    ObjectForm::TorchStorage    args (dtype, numel, key, location)
//   tensor     ObjectForm::TorchTensor     args (dtype, shape, shown, requires_grad, device)
//   parameter  ObjectForm::TorchParameter  args (tensor)
//
// dtype is torch's name without "torch." ("float32"), shape a Tuple of
// non-negative Ints, device the storage's location ("cpu"). shown holds only
// the elements torch's repr shows, little-endian, in row-major order: all of
// them up to kSummaryThreshold elements, else along each dimension longer
// than 2 * kEdgeItems only its first and last kEdgeItems, so a tensor of a
// gigabyte keeps a few dozen elements. A storage's bytes are read from its
// ExternalBytes while the pickle is read, never afterwards.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/value/value.h"

namespace lumeridge::core::torch {

enum class ElementKind : std::uint8_t { Bool, Int, UInt, Half, BFloat16, Float, Complex };

struct Dtype {
    std::string_view storage;  // the storage class torch.save names: "FloatStorage"
    std::string_view name;     // "float32"
    ElementKind kind;
    std::size_t itemsize;
};

// torch's print options, at their defaults.
inline constexpr std::uint64_t kSummaryThreshold = 1000;
inline constexpr std::uint64_t kEdgeItems = 3;
inline constexpr int kLineWidth = 80;

const Dtype* dtype_by_storage(std::string_view storage_class);
const Dtype* dtype_by_name(std::string_view name);

bool is_torch_form(ObjectForm form);

// Indices along a dimension of `size` that the repr shows.
std::vector<std::uint64_t> shown_indices(std::uint64_t size, bool summarised);

struct TensorView {
    const Dtype* dtype = nullptr;
    std::vector<std::uint64_t> shape;
    std::string_view shown;
    bool requires_grad = false;
    std::string_view device;

    std::uint64_t numel() const;  // saturating
    bool summarised() const { return numel() > kSummaryThreshold; }
};

// Views of objects the reader made; they throw Error for anything else.
TensorView tensor_of(const Value& tensor_object);

}  // namespace lumeridge::core::torch
