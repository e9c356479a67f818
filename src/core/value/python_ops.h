#pragma once
// Python semantics for values: hashing and equality as dict keys and set
// elements see them (1 == 1.0 == True, -0.0 == 0.0, NaN equal only to itself),
// and the `<` of sorted().
//
// Files are untrusted, so none of this may cost work that the file chooses:
// - the hash is not Python's: it is SipHash, keyed with a secret drawn once
//   per process, of the value's canonical form (equal numbers of any kind
//   share one form, as do equal tuples and frozensets), so keys whose Python
//   hashes collide spread out like any others;
// - a tuple's or frozenset's hash is kept with the object, so one object
//   that stands in many places of a value is hashed once;
// - equality and ordering take the identity shortcut and remember the
//   results of costly comparisons of two containers, and every comparison
//   stops at a work limit with an Error that says so.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "core/value/value.h"

namespace lumeridge::core {

// Steps (pairs of values looked at) that one comparison, or one lookup in a
// set or mapping, may take before it fails.
inline constexpr std::uint64_t kCompareWorkLimit = std::uint64_t{1} << 22;

// The limit for sorting n values together: one comparison's, and 64 steps
// more for each of the n log2 n comparisons a sort makes.
inline std::uint64_t sort_work_limit(std::size_t n) {
    std::uint64_t log = 1;
    while ((std::size_t{1} << log) < n && log < 63) ++log;
    return kCompareWorkLimit + 64 * std::uint64_t{n} * log;
}

// Throws TypeError ("unhashable type: 'list'") for list, dict, set, bytearray
// and any tuple or frozenset that holds one. Equal values hash alike; the
// number differs between runs of the program.
std::uint64_t py_hash(const Value& v);

// Comparisons that share one work limit and what they learnt, for an
// operation that compares many values of one document (a sort, one lookup).
// The values must not change while it lives.
class Comparer {
public:
    explicit Comparer(std::uint64_t work_limit = kCompareWorkLimit) : limit_(work_limit) {}

    // Python's ==. Identity first, so a NaN equals itself and cycles end
    // when they meet the same object again.
    bool equal(const Value& a, const Value& b);
    // Python's a < b. Throws TypeError where Python raises it (complex,
    // None, dicts, str against int, ...).
    bool less(const Value& a, const Value& b);

    std::uint64_t steps() const { return steps_; }

    // Internal to the comparisons; public so that the lookups they make in
    // sets and mappings can share the limit.
    void step();
    bool equal_at(const Value& a, const Value& b, int depth);
    bool less_at(const Value& a, const Value& b, int depth);

private:
    struct PairHash {
        std::size_t operator()(const std::pair<const Value*, const Value*>& p) const noexcept;
    };

    std::uint64_t limit_;
    std::uint64_t steps_ = 0;
    // Results of comparisons of two containers that took many steps.
    std::unordered_map<std::pair<const Value*, const Value*>, bool, PairHash> known_;
};

// Each with its own Comparer. Throw Error when nesting goes too deep or the
// work limit is reached.
bool py_equal(const Value& a, const Value& b);
bool py_less(const Value& a, const Value& b);

// Insertion with Python key equality: a repeated key keeps the first key
// object and its position and takes the later value. Throws TypeError for an
// unhashable key.
void dict_set(Value& dict, Value* key, Value* value);
// Returns the value for key, or null. Throws TypeError for an unhashable key.
Value* dict_get(const Value& dict, const Value& key);
Value* dict_get(const Value& dict, const Value& key, Comparer& compare);
// Adds an element unless an equal one is present (the first stays).
void set_add(Value& set, Value* element);
bool set_contains(const Value& set, const Value& element);
bool set_contains(const Value& set, const Value& element, Comparer& compare);

}  // namespace lumeridge::core
