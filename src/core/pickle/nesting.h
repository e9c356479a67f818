#pragma once
// How deeply containers nest in a value, measured without recursion.

#include "core/value/value.h"

namespace lumeridge::core {

// True when some chain of containers inside root, each inside the one
// before, is longer than limit. A container met again inside itself ends its
// chain there (it is shown as a marker, never unfolded). Shared containers
// are measured once, so the cost stays linear in the size of the value.
bool nesting_exceeds(const Value& root, int limit);

}  // namespace lumeridge::core
