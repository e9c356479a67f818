#pragma once
// The texts of PyTorch values, as torch 1.13's repr() writes them with its
// default print options (precision 4, summarised past 1000 elements with
// the first and last 3 along each long dimension, 80 columns):
//
//   tensor([1., 2., 3.])   tensor([[ 0.1000, -2.5000],
//                                  [ 3.0000,  4.0000]], dtype=torch.float64)
//   tensor([], size=(0, 3))   tensor(7)   tensor([ True, False])
//   Parameter containing:
//   tensor([0.5000, 1.5000], requires_grad=True)
//
// pprint embeds such a repr as it is, line breaks and all. The one-line
// form is the same text with each line break and the indentation after it
// written as one space. A storage on its own shows only torch's last line
// for it, `[torch.storage.TypedStorage(dtype=torch.float32, device=cpu) of
// size 6]`: its elements are not read.

#include <cstddef>
#include <string>

#include "core/value/value.h"

namespace lumeridge::core::render {

bool is_torch_value(const Value& v);

// Appends v's repr (one_line: its one-line form).
void append_torch_text(std::string& out, const Value& v, bool one_line);

// Bytes that either form of v's text takes at least.
std::size_t torch_text_lower_bound(const Value& v);

}  // namespace lumeridge::core::render
