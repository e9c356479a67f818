#pragma once
// A quick lower bound on the size of a value's text, so that a small pickle
// whose shared parts denote an enormous text is refused before any of it is
// written, instead of after the renderer has filled the whole budget.

#include <cstddef>

#include "core/render/render.h"
#include "core/value/reference_walk.h"
#include "core/value/value.h"

namespace lumeridge::core::render {

// Bytes that the panel text and the literal line of v both reach at least,
// saturating at SIZE_MAX. Linear in the number of distinct containers: each
// shared container is measured once. A value of distinct parts is measured by
// a quick walk over its references first; `budget` bounds that walk (a zero
// budget skips it).
std::size_t text_size_lower_bound(const Value& v, WalkBudget budget = {});

// The same bound, with the size to reserve for the text: the bound with each
// float counted at its longest repr instead of its shortest. When the bound
// comes from the table walk, floats are not counted.
struct TextSizeBound {
    std::size_t lower = 0;
    std::size_t to_reserve = 0;
    // The walk went through every container the text enters and met none
    // on its own path: the text holds no recursion marker, and a renderer
    // need not keep the path it is on.
    bool no_recursion = false;
};
// The walk over references stops once past `stop_past`: the bound is then
// known to exceed it.
TextSizeBound text_size_bounds(const Value& v, WalkBudget budget = {}, std::size_t stop_past = kMaxRenderedBytes);

// Throws the renderer's "too large" Error when the bound already exceeds
// kMaxRenderedBytes.
void check_size_bound(const Value& v);

}  // namespace lumeridge::core::render
