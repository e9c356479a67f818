#pragma once
// numpy arrays, scalars and dtypes as numpy pickles them: an array as
// _reconstruct(ndarray, (0,), b'b') given its (version, shape, dtype,
// is_fortran, rawdata) by BUILD, or with protocol 5 as
// _frombuffer(buffer, dtype, shape, order); a scalar as scalar(dtype, raw);
// a dtype as dtype('f8', False, True) given its byte order by BUILD. Both
// numpy 1 (numpy.core.*) and numpy 2 (numpy._core.*) module names are taken.
// Only the bool, integer, float (not long double), complex, bytes ('S'),
// str ('U') and object dtypes are rebuilt, with their data in band (an
// object array's as the list of its elements); sizes are checked before
// anything is allocated. Nothing of numpy is imported or called.

#include <string_view>
#include <vector>

#include "core/value/value.h"

namespace lumeridge::core::pickle_names {

enum class NumpyCall : std::uint8_t { Reconstruct, FromBuffer, Scalar, Dtype, MaskedReconstruct };

// The numpy callable module.name, or null.
const NumpyCall* find_numpy_call(std::string_view module, std::string_view name);

// The value calling it with args (and kwargs, a Dict or null) makes. Throws
// Error naming what isn't rebuilt: an unsupported dtype, an array subclass,
// data of the wrong size.
Value* build_numpy_value(Value& callable, NumpyCall call, const std::vector<Value*>& args, const Value* kwargs,
                         Arena& arena);

// An array of the given dtype (a numpy dtype object) and shape (a Tuple of
// sizes) holding data (Bytes in C or, when fortran, Fortran order), checked
// as an array's pickled state is. Throws Error.
Value* make_numpy_array(const Value& dtype, const Value& shape, Value* data, bool fortran, Arena& arena);

// BUILD on a numpy value (is_numpy_form(target.obj->form)): the state of an
// array or a dtype; a scalar takes none.
void numpy_build(Value& target, Value* state, Arena& arena);

}  // namespace lumeridge::core::pickle_names
