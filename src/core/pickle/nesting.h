#pragma once
// How deeply containers nest in a value, measured without recursion.

#include "core/value/reference_walk.h"
#include "core/value/value.h"

namespace lumeridge::core {

// True when some chain of containers inside root, each inside the one
// before, is longer than limit. A container met again inside itself ends its
// chain there (it is shown as a marker, never unfolded). Shared containers
// are measured once, so the cost stays linear in the size of the value.
// A value of distinct parts is measured by a quick walk over its references
// first; `budget` bounds that walk (a zero budget skips it).
bool nesting_exceeds(const Value& root, int limit, WalkBudget budget = {});

}  // namespace lumeridge::core
