#pragma once
// The parts a data tree shows of a pandas value, one level at a time and
// only as many at once as asked for, so that a frame of a million rows
// costs no more than the items on screen: a DataFrame's columns, each
// column's cells by row label, a Series' cells by index label, an index's
// labels, an array's cells by position. Toolkit-free: a tree only lays the
// items out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/value/value.h"

namespace lumeridge::core::render {

// What a tree item stands for: a pandas value, or one column of a frame.
struct PandasNode {
    const Value* value = nullptr;
    std::int64_t column = -1;
};

struct PandasItem {
    std::string label;
    std::string text;    // the cell as pandas' str() writes it; empty when it opens
    bool opens = false;  // a node of its own (a column, an index)
    PandasNode node;     // what it opens to
};

// Whether the tree shows v's parts from the value itself (a pandas value
// with parts: frames, series, indexes, arrays).
bool has_pandas_parts(const Value& v);

std::size_t pandas_part_count(const PandasNode& node);

// Items [first, first + count) of node's parts, fewer at its end.
std::vector<PandasItem> pandas_parts(const PandasNode& node, std::size_t first, std::size_t count);

}  // namespace lumeridge::core::render
