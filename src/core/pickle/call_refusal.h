#pragma once
// The reading error for a call on the fixed list whose arguments are of no
// form that is rebuilt: it names the call and the types it was given, so a
// refused file says what it holds without showing any of its values.

#include <string>
#include <string_view>
#include <vector>

#include "core/value/value.h"

namespace lumeridge::core::pickle_names {

// module.qualname of a global the pickle names.
std::string global_name(const Value& global);

[[noreturn]] void refuse_call(const Value& callable, const std::vector<Value*>& args);
[[noreturn]] void refuse_call(std::string_view callable, const std::vector<Value*>& args);

}  // namespace lumeridge::core::pickle_names
