/*
 * Writes the numpy array or scalar held in one pandas cell as text. A scalar is wrapped as an
 * ArrayView with no shape and goes straight to element_text; an array is walked by items_text,
 * which calls itself once per item and keeps the path so far in one shared index. numpy_cell_text
 * reads v.obj unchecked, so is_numpy_cell has to hold before it is called.
 */
#include "core/render/pandas_numpy_cell.h"

#include <vector>

#include "core/error.h"
#include "core/pickle/numpy_model.h"
#include "core/render/numpy_elements.h"
#include "core/render/numpy_float.h"
#include "core/render/numpy_repr.h"
#include "core/render/pandas_column.h"

namespace lumeridge::core::render::pandas_text {

namespace {

using numpy::ArrayView;
using numpy::ElementKind;

// display.max_seq_items and display.pprint_nest_depth.
constexpr std::size_t kMaxSeqItems = 100;
constexpr int kNestDepth = 3;

std::string element_text(const ArrayView& a, std::size_t offset, bool quote, int nest) {
    // An object element goes back to thing_text with the level reached so far, so lists inside
    // arrays go on counting from there.
    if (a.dtype.kind == ElementKind::Object) return thing_text(a.object_at(offset), quote, nest);
    if (a.dtype.kind == ElementKind::Void) throw Error("pandas cell of numpy structured rows is not shown");
    std::string s = escape_controls(numpy_element_str(a, offset));
    // np.str_ is a str, which a quoting pprint_thing quotes.
    return quote && a.dtype.kind == ElementKind::Str ? "'" + s + "'" : s;
}

// The items of the sub-array at `index` (a prefix of the full index).
std::string items_text(const ArrayView& a, std::vector<std::uint64_t>& index, bool quote, int nest) {
    if (index.size() == a.shape.size()) {
        std::vector<std::uint64_t> full = index;
        return element_text(a, a.offset(full), quote, nest);
    }
    // Tested after the single-element case, so elements at level 3 are still written. From nest 0
    // a three-dimensional array fits, while a four-dimensional one throws on reaching its fourth
    // level.
    if (nest >= kNestDepth) throw Error("pandas cell of a numpy array nested this deep is not shown");
    std::uint64_t n = a.shape[index.size()];
    std::uint64_t shown = std::min<std::uint64_t>(n, kMaxSeqItems);
    std::string body;
    for (std::uint64_t k = 0; k < shown; ++k) {
        if (k) body += ", ";
        // One index serves every level, so each push needs its pop: the next item and the caller
        // expect their own prefix back unchanged.
        index.push_back(k);
        body += items_text(a, index, quote, nest + 1);
        index.pop_back();
    }
    if (shown < n) body += ", ...";
    return "[" + body + "]";
}

}  // namespace

bool is_numpy_cell(const Value& v) {
    return v.kind == Kind::Object && (v.obj->form == ObjectForm::NumpyArray || v.obj->form == ObjectForm::NumpyScalar);
}

std::string numpy_cell_text(const Value& v, bool quote_strings, int nest) {
    if (v.obj->form == ObjectForm::NumpyScalar) {
        numpy::ScalarView s = numpy::scalar_of(v);
        ArrayView one;
        one.dtype = s.dtype;
        one.data = s.data;
        return element_text(one, 0, quote_strings, nest);
    }
    if (numpy::is_masked_array(v)) throw Error("pandas cell of a numpy masked array is not shown");
    ArrayView a = numpy::array_of(v);
    std::vector<std::uint64_t> index;
    // A zero-dimensional array is no sequence: its str() is its element's.
    return items_text(a, index, quote_strings, nest);
}

std::optional<double> numpy_float_scalar(const Value& v) {
    if (v.kind != Kind::Object || v.obj->form != ObjectForm::NumpyScalar) return std::nullopt;
    numpy::ScalarView s = numpy::scalar_of(v);
    if (s.dtype.kind != ElementKind::Float) return std::nullopt;
    return numpy_float::to_double(numpy_text::load_float(s.data, 0, s.dtype.itemsize, s.dtype.big_endian));
}

}  // namespace lumeridge::core::render::pandas_text
