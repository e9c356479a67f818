#pragma once
// builtins.getattr as pickles use it: getattr(cls, 'NAME') stands for the
// attribute NAME of a class the pickle names. Below protocol 4 pickle
// writes every nested name this way (a nested class, a static method), and
// Python 3.11's enum writes each member so in every protocol. Both
// arguments must be constants, a name (Global) and an identifier (str): the
// result is then only a longer name, module.Class.NAME, and nothing is
// looked up. getattr on a value the pickle built (an instance, a module
// that __import__ returned) would reach whatever that value holds, so it
// stays a failure.
//
// The safety scan still reports getattr as a call that runs code: a real
// load applies it to whatever it is given, and even a class's attribute can
// be computed by its metaclass.

#include <string_view>
#include <vector>

#include "core/value/value.h"

namespace lumeridge::core::pickle_names {

bool is_getattr(std::string_view module, std::string_view name);

// The name getattr(args[0], args[1]) stands for. Throws Error for any other
// form of arguments.
Value* build_attribute_name(const std::vector<Value*>& args, Arena& arena);

}  // namespace lumeridge::core::pickle_names
