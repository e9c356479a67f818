#pragma once
// Python semantics for values: hashing and equality as dict keys and set
// elements see them (1 == 1.0 == True, -0.0 == 0.0, NaN equal only to itself),
// and the `<` of sorted().

#include <cstdint>

#include "core/value/value.h"

namespace lumeridge::core {

// Throws TypeError ("unhashable type: 'list'") for list, dict, set, bytearray
// and any tuple or frozenset that holds one.
std::uint64_t py_hash(const Value& v);

// Python's ==. Identity first, so a NaN equals itself and cycles end when
// they meet the same object again; throws Error when nesting goes too deep.
bool py_equal(const Value& a, const Value& b);

// Python's a < b. Throws TypeError where Python raises it (complex, None,
// dicts, str against int, ...).
bool py_less(const Value& a, const Value& b);

// Insertion with Python key equality: a repeated key keeps the first key
// object and its position and takes the later value. Throws TypeError for an
// unhashable key.
void dict_set(Value& dict, Value* key, Value* value);
// Returns the value for key, or null. Throws TypeError for an unhashable key.
Value* dict_get(const Value& dict, const Value& key);
// Adds an element unless an equal one is present (the first stays).
void set_add(Value& set, Value* element);
bool set_contains(const Value& set, const Value& element);

}  // namespace lumeridge::core
