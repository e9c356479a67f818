#pragma once
// The fixed list of names a pickle may use to build values, and what calling
// them means. Nothing is ever imported or called: every name on the list is
// rebuilt here from its arguments.
//
// This is the one place that decides what a named callable produces. Besides
// the constructors of document values it rebuilds values of a few library
// types (library_values.h) and instances of classes: an object that NEWOBJ,
// NEWOBJ_EX, copyreg.__newobj__ or copyreg._reconstructor makes is only
// cls.__new__, so it is modelled as a Kind::Object with its arguments, the
// state BUILD gives it and the items APPENDS and SETITEMS add to it. A call
// of any other name (REDUCE, INST, OBJ) would run that name's code: it stays
// a failure that names the call.

#include <string_view>
#include <vector>

#include "core/value/value.h"

namespace lumeridge::core::pickle_names {

// How a callable is applied: as a call (REDUCE, INST, OBJ) or as
// cls.__new__(cls, *args) (NEWOBJ, NEWOBJ_EX, copyreg.__newobj__), which for
// set and bytearray ignores the arguments.
enum class CallForm { Call, New };

// The Global for module.name, or null when the name is refused outright: the
// built-ins other than a few types, and modules that reach the system or run
// code (os, subprocess, ...), have no business in data even as a class to
// instantiate. getattr alone among the other built-ins is resolved, to be
// applied to constant names (attribute_names.h); name_role() still calls it
// refused, since a real load applies it to anything. Python 2 names (__builtin__, copy_reg, xrange, ...) are taken
// as their Python 3 names for protocols below 3, as CPython does.
Value* resolve_global(std::string_view module, std::string_view name, int protocol, Arena& arena);

// Applies a Global from resolve_global() to positional arguments (and
// keyword arguments, a Dict or null). Throws Error naming the callable when
// the call would run code ("calls 'mod.name', which is not rebuilt") or the
// arguments are of a form that isn't rebuilt.
Value* call_global(Value& callable, const std::vector<Value*>& args, Value* kwargs, CallForm form, Arena& arena);

// What resolve_global() and call_global() make of module.name: a
// constructor of a document value or a library value, or any other name,
// which a call refuses and NEWOBJ turns into an instance.
enum class NameRole { Constructor, Other, Refused };
NameRole name_role(std::string_view module, std::string_view name, int protocol);

// BUILD: gives state to a value. Values of the document kinds take no state,
// so anything but None or an empty dict is a failure; an instance takes any.
void apply_build(Value& target, Value* state, Arena& arena);

// APPEND/APPENDS, SETITEM/SETITEMS and ADDITEMS on a target that is not a
// list, dict or set respectively. Appends to bounded deques may leave them
// for trims to cut (see library_values.h).
class DequeTrims;
void append_items(Value& target, const std::vector<Value*>& items, Arena& arena, DequeTrims* trims = nullptr);
void set_items(Value& target, const std::vector<Value*>& keys_and_values, Arena& arena);
void add_items(Value& target, const std::vector<Value*>& items);

}  // namespace lumeridge::core::pickle_names
