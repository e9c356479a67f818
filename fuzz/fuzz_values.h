#pragma once
// Checks shared by the fuzz targets: whether a value is made of the literal
// kinds only (so that its text must parse back), and a type-strict equality
// that compares what a round trip must keep.

#include <string>

#include "core/value/value.h"

namespace lumeridge::fuzz {

// True when every part is None, bool, int, a finite float or complex, str,
// bytes, or a tuple, list, dict or non-empty set of such, with no container
// inside itself: the forms whose text the literal parser reads back.
bool literal_kinds_only(const core::Value& v);

// True when some part is a Global or an Object (named classes, functions and
// instances): the kinds that the pickle writer has no form for.
bool has_named_objects(const core::Value& v);

// Same kinds, same scalars bit for bit (complex parts by value: Python's own
// notation loses the sign of a zero real part), same items in the same order
// for sequences and dicts; sets and, when ordered_dicts is false, dict
// entries as unordered collections. Containers met again on the path compare
// equal when they pair up the same way.
bool same_value(const core::Value& a, const core::Value& b, bool ordered_dicts);

// Aborts with both texts when a round trip changed the value, so libFuzzer
// keeps the input.
[[noreturn]] void report(const char* what, const std::string& first, const std::string& second);

}  // namespace lumeridge::fuzz
