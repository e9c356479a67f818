#pragma once
// Element access to the arrays behind pandas values: numpy arrays of one or
// two dimensions (a row of a frame's block is one column) and the pandas
// arrays of pandas_model.h. The reader checks shapes and codes through it
// before a value is made; the renderer and the tree read cells through it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/pickle/numpy_model.h"
#include "core/value/value.h"

namespace lumeridge::core::pickle_names {

enum class Element : std::uint8_t { Bool, Int, UInt, Float, Complex, Bytes, Str, Object, Datetime, Timedelta, Other };

// What a column's data looks like: `rows` columns of `length` cells each
// (a 2-d block), or one (one_dim). column_data is false for anything that
// can't be a column.
struct ColumnShape {
    bool column_data = false;
    bool one_dim = false;
    std::size_t rows = 0;
    std::size_t length = 0;
};

ColumnShape column_shape(const Value& v);
// The element kind of a numpy array; Other for anything else.
Element array_element(const Value& v);

// Element k of a 1-d integer numpy array.
std::int64_t int_at(const Value& array, std::size_t k);

// Throws unless every code of the 1-d integer array is -1 (missing) or a
// position below n.
void check_codes(std::string_view what, const Value& codes, std::size_t n);
// Throws unless every element of the object array is a str or missing.
void check_strings(const Value& array);

// The number of labels of an index the reader made.
std::size_t pandas_index_length(const Value& index);

// One row of a numpy array of one or two dimensions, read element by
// element in the machine's order.
class NumpyRow {
public:
    NumpyRow() = default;
    // row: the row of a 2-d array, ignored for a 1-d one.
    NumpyRow(const Value& array, std::size_t row);

    std::size_t size() const { return size_; }
    Element element() const { return element_; }
    const numpy::Dtype& dtype() const { return view_.dtype; }

    bool boolean(std::size_t k) const { return bytes_at(k)[0] != 0; }
    std::int64_t integer(std::size_t k) const;   // Int, Datetime, Timedelta
    std::uint64_t unsigned_integer(std::size_t k) const;
    double floating(std::size_t k) const;         // Float; Int and UInt converted
    double imaginary(std::size_t k) const;        // Complex
    const Value* object(std::size_t k) const;     // Object
    std::string_view raw(std::size_t k) const { return {bytes_at(k), view_.dtype.itemsize}; }

private:
    const char* bytes_at(std::size_t k) const;
    std::uint64_t bits(std::size_t k, std::size_t offset, std::size_t width) const;

    numpy::ArrayView view_;
    Element element_ = Element::Other;
    std::size_t size_ = 0;
    std::size_t first_ = 0;   // byte offset of the row's first element
    std::size_t stride_ = 0;  // bytes between elements
    const ArenaArray<Value*>* objects_ = nullptr;
};

}  // namespace lumeridge::core::pickle_names
