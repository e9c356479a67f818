#pragma once
// The texts of numpy values, as numpy 2.1's repr() writes them (the numpy 2
// scalar reprs, before numpy 2.2 added the shape of summarised arrays):
//
//   array([1, 2, 3])    array([[1., 2.],       array([], dtype=float64)
//                              [3., 4.]])
//   array(['a', 'bc'], dtype='<U2')   np.float64(1.5)   np.True_
//   np.str_('a')   dtype('int32')
//
// An array wraps at 75 columns, each row of a matrix on its own line, and
// past 1000 elements shows the first and last three along each axis with
// "..." between. The one-line form is the same repr with no line width:
// rows are separated by ", " instead of line breaks. Neither is a literal:
// a numpy value never reads back as a list or a float.

#include <cstddef>
#include <functional>
#include <string>

#include "core/pickle/numpy_model.h"
#include "core/value/value.h"

namespace lumeridge::core::render {

// Whether v is a numpy value the reader made.
bool is_numpy_value(const Value& v);

// Appends v's repr (one_line: its one-line form). element_repr writes the
// elements of an object array as repr() writes them (it may give several
// lines); other values don't use it. Throws Error when the text would pass
// kMaxRenderedBytes.
void append_numpy_text(std::string& out, const Value& v, bool one_line,
                       const std::function<std::string(const Value&)>& element_repr);

// What repr() writes for an object array met again inside itself.
inline constexpr std::string_view kRecursiveObjectArray = "array(..., dtype=object)";

// Whether v is an array whose elements are other values.
bool is_numpy_object_array(const Value& v);

// str() of the scalar numpy's item access gives for the element at a byte
// offset of an array that isn't an object or structured one: "1.5",
// "(1+2j)", "True", "2020-01-01", "1 seconds", "b'x'", a text as it is.
std::string numpy_element_str(const numpy::ArrayView& a, std::size_t offset);

// Bytes that either form of v's text takes at least, saturating.
std::size_t numpy_text_lower_bound(const Value& v);

}  // namespace lumeridge::core::render
