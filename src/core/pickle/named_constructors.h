#pragma once
// The fixed list of names a pickle may use to build values, and what calling
// them means. Nothing is ever imported or called: every name on the list is
// rebuilt here from its arguments.
//
// This is the one place that decides what a named callable produces. Class
// instances are not rebuilt yet; to rebuild them symbolically, let
// resolve_global() accept names outside the list and make call_global(),
// apply_build(), append_items() and set_items() return or fill Kind::Object
// values (arena.object(callable) with args, state, list and dict items)
// for them. The reader needs no change for that.

#include <string_view>
#include <vector>

#include "core/value/value.h"

namespace lumeridge::core::pickle_names {

// How a callable is applied: as a call (REDUCE, INST, OBJ) or as
// cls.__new__(cls, *args) (NEWOBJ, NEWOBJ_EX, copyreg.__newobj__), which for
// set and bytearray ignores the arguments.
enum class CallForm { Call, New };

// The Global for module.name, or null when the name is not rebuilt. Python 2
// module names (__builtin__, copy_reg) are taken as their Python 3 names for
// protocols below 3, as CPython does.
Value* resolve_global(std::string_view module, std::string_view name, int protocol, Arena& arena);

// Applies a Global from resolve_global() to positional arguments (and
// keyword arguments, a Dict or null). Throws Error naming the callable when
// the arguments are of a form that isn't rebuilt.
Value* call_global(const Value& callable, const std::vector<Value*>& args, const Value* kwargs, CallForm form,
                   Arena& arena);

// BUILD: gives state to a value. Values of the document kinds take no state,
// so anything but None or an empty dict is a failure.
void apply_build(Value& target, Value* state);

// APPEND/APPENDS, SETITEM/SETITEMS and ADDITEMS on a target that is not a
// list, dict or set respectively.
void append_items(Value& target, const std::vector<Value*>& items);
void set_items(Value& target, const std::vector<Value*>& keys_and_values);
void add_items(Value& target, const std::vector<Value*>& items);

}  // namespace lumeridge::core::pickle_names
