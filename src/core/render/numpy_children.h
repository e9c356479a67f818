#pragma once
// What the data tree shows inside a numpy array, item by item so that a
// huge array is never taken apart whole: its rows along the first axis,
// each an array of one dimension fewer (a masked array's rows masked
// arrays), and inside a one-dimensional array its elements as the values
// they stand for: numbers, texts and bytes as Python's own, an object
// array's elements as they are, datetimes and timedeltas as numpy scalars,
// records as arrays of no dimension. A masked element has no value.

#include <cstddef>

#include "core/value/value.h"

namespace lumeridge::core::render {

// Rows or elements of a numpy array the reader made (0 for an array of no
// dimension, whose one element is its text).
std::size_t numpy_child_count(const Value& array);

// The child at k < numpy_child_count(array), made in arena; null for a
// masked element.
const Value* numpy_child(const Value& array, std::size_t k, Arena& arena);

}  // namespace lumeridge::core::render
