#pragma once
// numpy's element texts inside an array's repr. As in numpy, one formatter
// serves the whole array and is set up from the elements the repr shows
// (all of them, or the corners of a summarised array): integers are padded
// to the widest, floats share one notation, digit count and padding, bools
// line up " True" with "False", texts and byte strings stand as their reprs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/pickle/numpy_model.h"
#include "core/render/numpy_float.h"

namespace lumeridge::core::render::numpy_text {

// Reading elements out of an array's or scalar's raw data.
std::uint64_t load_unsigned(std::string_view data, std::size_t offset, std::size_t size, bool big_endian);
numpy_float::Bits load_float(std::string_view data, std::size_t offset, std::size_t size, bool big_endian);
// A str element as UTF-8 and a bytes element, without the trailing NULs
// numpy pads them with.
std::string load_str(std::string_view data, std::size_t offset, std::size_t size, bool big_endian);
std::string_view load_bytes(std::string_view data, std::size_t offset, std::size_t size);

// numpy's FloatingFormat with its default options: at most 8 digits after
// the point, scientific notation when the values span too wide a range.
class FloatColumn {
public:
    // plus_sign: a '+' before non-negative values (the imaginary parts).
    FloatColumn(const std::vector<numpy_float::Bits>& values, bool plus_sign);
    std::string operator()(numpy_float::Bits x) const;

private:
    bool plus_sign_;
    bool scientific_ = false;
    int precision_ = 8;
    int min_digits_ = -1;
    int pad_left_ = 0;
    int pad_right_ = 0;
    int exp_size_ = -1;
};

// The element at offset as the Python object numpy's astype(object) makes
// of it would show: 1, 2.5, (1+2j), True, 'a', b'x'.
std::string python_text(const numpy::ArrayView& a, std::size_t offset);

// repr() of an element of an object array.
using ObjectRepr = std::function<std::string(const Value&)>;

class ElementFormat {
public:
    // shown: byte offsets of the elements the repr shows. zero_dim: the
    // array has no dimensions (a bool then shows without padding). repr
    // writes the elements of an object array, unpadded as numpy leaves them.
    ElementFormat(const numpy::ArrayView& a, const std::vector<std::size_t>& shown, bool zero_dim,
                  const ObjectRepr* repr);
    std::string operator()(std::size_t offset) const;

private:
    const numpy::ArrayView& a_;
    const ObjectRepr* repr_;
    std::size_t int_width_ = 0;  // integers; also datetimes and timedeltas
    bool zero_dim_;
    std::vector<FloatColumn> columns_;  // floats: one; complex: real and imaginary
    // A structured array's fields: each formatted as a column of its own.
    std::vector<std::unique_ptr<numpy::ArrayView>> field_views_;
    std::vector<std::unique_ptr<ElementFormat>> field_formats_;
};

}  // namespace lumeridge::core::render::numpy_text
