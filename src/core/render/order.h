#pragma once
// The order pprint sorts mapping keys and set elements in: Python's `<`, and
// for values that `<` refuses, the names of their types. Values of one type
// name that `<` refuses (two complex numbers, two tuples holding None) keep
// the order they had.

#include <vector>

#include "core/value/python_ops.h"
#include "core/value/value.h"

namespace lumeridge::core::render {

// One sort's comparisons share a Comparer, so that they share its work
// limit and what it learnt about shared values.
bool sort_less(const Value& a, const Value& b, Comparer& compare);
bool sort_less(const Value& a, const Value& b);

std::vector<const DictEntry*> sorted_entries(const DictData& dict);
// The same into a caller's vector, whose storage is reused.
void sort_entries(const DictData& dict, std::vector<const DictEntry*>& order);
std::vector<const Value*> sorted_items(const SeqData& seq);

}  // namespace lumeridge::core::render
