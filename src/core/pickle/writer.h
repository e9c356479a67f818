#pragma once
// Writes a value as a pickle of protocol 3 that CPython's pickle.loads
// rebuilds to an equal value, type for type: text as UTF-8, integers of any
// size, floats as 64-bit values, sets, frozensets, complex numbers and
// bytearrays as calls of their builtins constructors. Shared containers are
// written once and referred to again, so sharing and self-containing
// containers survive. Global and Object values have no protocol-3 form here
// and throw Error.

#include <ostream>
#include <string>

#include "core/value/value.h"

namespace lumeridge::core {

std::string write_pickle(const Value& v);

// Streams the pickle into out as it is made. Throws Error when out fails;
// what already reached out is then an incomplete pickle.
void write_pickle(const Value& v, std::ostream& out);

}  // namespace lumeridge::core
