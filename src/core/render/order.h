#pragma once
// The order pprint sorts mapping keys and set elements in: Python's `<`, and
// for values that `<` refuses, the names of their types. Values of one type
// name that `<` refuses (two complex numbers, two tuples holding None) keep
// the order they had.

#include <cstdint>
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

// sort_entries that remembers the order of the last dict it sorted: a list
// of records holds many dicts with the same keys in the same order (one
// key object each, from the pickle's memo), whose sorted order is then the
// same. Keys count as the same when they are one object or equal texts, for
// which the sort's comparisons are the same.
class EntrySorter {
public:
    void sort(const DictData& dict, std::vector<const DictEntry*>& order);

private:
    std::vector<const Value*> keys_;   // the last dict's keys as held
    std::vector<std::uint32_t> rank_;  // held position of each in sorted order
};

}  // namespace lumeridge::core::render
