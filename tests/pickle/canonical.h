#pragma once
// The canonical text of a value, as canonical.py writes it for a Python
// value, so that a fixture's expected text compares with what we read.

#include <string>

#include "core/value/value.h"

namespace lumeridge::core::testing {

std::string canonical(const Value& v);

}  // namespace lumeridge::core::testing
