#pragma once
// Calls the reader models as instances although the pickle calls a class or
// function by name: nothing is called, the instance only records what the
// call was given, as an instance NEWOBJ makes does.
//
// - A fixed list of extension classes whose __reduce__ gives the class
//   itself as the callable (scikit-learn's tree), its arguments stored as
//   the instance's arguments and BUILD's state as its state.
// - Cython's generic unpickle functions, module.__pyx_unpickle_<Name>(cls,
//   checksum, state): an instance of cls holding state. A specific form of
//   one of these (a library's own) is found before this generic one.
//
// The safety scan still reports each of these as a call: a real load would
// run the class's or function's code.

#include <string_view>
#include <vector>

#include "core/value/value.h"

namespace lumeridge::core::pickle_names {

// Whether module.name is taken by model_class_call() when called.
bool is_modelled_call(std::string_view module, std::string_view name);

// The instance or name the call makes. Throws Error for arguments of
// another form.
Value* model_class_call(Value& callable, const std::vector<Value*>& args, Arena& arena);

}  // namespace lumeridge::core::pickle_names
