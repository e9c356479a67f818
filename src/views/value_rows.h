#pragma once
// The data tree's rows made from the value a file was read as, while the
// panel holds exactly the text rendered from it: the rows that parsing that
// text would give, without parsing it and without a literal text per row.
// A level's rows are made only when a view is shown them, and a row's
// label and value only with the row.
//
// Where parsing the text would see a mapping, the rows follow the text's
// (sorted) order; an instance or library value opens as the call its text
// reads back as. Numpy arrays and pandas values, whose text is a table,
// open from the value itself: an array by rows (a one-dimensional one by
// elements, a masked element as "--"), a DataFrame by columns and each
// column by row label, a Series by its index.

#include <memory>

#include "core/value/value.h"
#include "views/data_tree.h"

namespace lumeridge {

// The top level of a tree of document's root value. Making it does no work
// until its size is asked for (off the GUI thread, by the rebuild), which
// throws lumeridge::core::Error, as the filling from text does, for a value
// that has no entries to show.
std::shared_ptr<RowSource> valueRows(std::shared_ptr<const core::Document> document);

}  // namespace lumeridge
