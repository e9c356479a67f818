#pragma once
// A quick lower bound on the size of a value's text, so that a small pickle
// whose shared parts denote an enormous text is refused before any of it is
// written, instead of after the renderer has filled the whole budget.

#include <cstddef>

#include "core/value/value.h"

namespace lumeridge::core::render {

// Bytes that the panel text and the literal line of v both reach at least,
// saturating at SIZE_MAX. Linear in the number of distinct containers: each
// shared container is measured once.
std::size_t text_size_lower_bound(const Value& v);

// Throws the renderer's "too large" Error when the bound already exceeds
// kMaxRenderedBytes.
void check_size_bound(const Value& v);

}  // namespace lumeridge::core::render
