#pragma once
// The tables pandas' repr writes for a DataFrame and a Series with the
// default display options of a script: 80 columns, at most 60 rows (else
// the first and last 5), and as many columns as fit the width.

#include <cstddef>
#include <string>
#include <vector>

#include "core/value/value.h"

namespace lumeridge::core::render::pandas_text {

std::string frame_text(const Value& frame);
std::string series_text(const Value& series);

// The labels of an index at the given positions, one list per level, as
// Index.format() writes them for a table (numbers left-justified); whole:
// the table shows every label, so pandas formats the index it has.
std::vector<std::vector<std::string>> index_labels(const Value& index, const std::vector<std::size_t>& rows,
                                                   bool whole);
std::vector<const Value*> index_names(const Value& index);
std::size_t index_size(const Value& index);

// Python's str.center, ljust and rjust on code points.
std::string center(const std::string& s, std::size_t width);

// pandas' adjoin: the columns side by side, each padded on the right to
// its widest plus space, the last to its widest.
std::string adjoin(std::size_t space, const std::vector<std::vector<std::string>>& columns);

}  // namespace lumeridge::core::render::pandas_text
