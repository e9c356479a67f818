#pragma once
// The texts of structured dtypes as numpy writes them: the list form when
// the fields lie packed one after the other,
//   [('a', '<i4'), ('b', '<f8'), ('c', '<U3')]
// and the dict form when they don't,
//   {'names': ['x', 'y'], 'formats': ['u1', '>i2'], 'offsets': [0, 4], 'itemsize': 8}
// with the fields' types in their short construction forms ('?', 'i1',
// '<f8', 'S2', '<M8[ns]', a nested structure's own form).

#include <string>

#include "core/pickle/numpy_model.h"

namespace lumeridge::core::render::numpy_struct {

// str(dtype): what follows "dtype=" in a structured array's repr; an
// aligned structure shows as the dict form with 'aligned': True.
std::string dtype_str(const numpy::Dtype& d);

// repr(dtype) of a structured dtype: "dtype([...])", with ", align=True"
// for an aligned one.
std::string dtype_repr(const numpy::Dtype& d);

}  // namespace lumeridge::core::render::numpy_struct
