#pragma once
// functools.partial as pickle writes it: partial(func) called, then BUILD
// with (func, args, keywords, __dict__). Rebuilt as an Object of
// ObjectForm::Partial whose args are (func, *args) and kwargs the keywords,
// as its repr shows them: functools.partial(mod.f, 1, key=2). The function
// is a name the pickle gives (or another partial) and is never looked up.
// Attributes set on the partial are kept as its state, which its repr does
// not show; a partial without them is flattened into one made of it.

#include <vector>

#include "core/value/value.h"

namespace lumeridge::core::pickle_names {

// partial(func, *args, **kwargs). Throws Error when func can't be a
// callable the pickle names.
Value* build_partial(Value& type, const std::vector<Value*>& args, const Value* kwargs, Arena& arena);

// BUILD: partial.__setstate__. Throws Error for a state of another form.
void partial_build(Value& target, Value* state, Arena& arena);

}  // namespace lumeridge::core::pickle_names
