#pragma once
// repr() of a compiled regular expression (ObjectForm::Pattern), as
// CPython 3.11's re writes it: re.compile('a+', re.IGNORECASE|re.MULTILINE).
// The pattern's repr is cut to 200 characters, closing quote or not; the
// flags are named, re.UNICODE left out where a str pattern implies it, and
// bits re has no name for written in hex.

#include <string>

#include "core/value/value.h"

namespace lumeridge::core::render {

std::string pattern_repr(const Value& v);

}  // namespace lumeridge::core::render
