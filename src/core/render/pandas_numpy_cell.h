#pragma once
// numpy values held in the cells of object columns and indexes, as pandas'
// pprint_thing writes them: an array as the sequence of its items ("[0, 1,
// 2]", rows of rows for more dimensions, at most 100 items a level, arrays
// deeper than pandas expands shown by their str()), a scalar as its str().

#include <optional>
#include <string>

#include "core/value/value.h"

namespace lumeridge::core::render::pandas_text {

// Whether v is a numpy array or scalar this file writes.
bool is_numpy_cell(const Value& v);

// pprint_thing of the array or scalar at nesting level nest. Throws Error
// for what isn't written (structured rows, a masked array, an array so
// deep pandas shows numpy's own str() of it).
std::string numpy_cell_text(const Value& v, bool quote_strings, int nest);

// The value of a numpy float scalar, which pandas formats as it formats a
// float among objects.
std::optional<double> numpy_float_scalar(const Value& v);

}  // namespace lumeridge::core::render::pandas_text
