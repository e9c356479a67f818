/*
 * Walks graphs of values to answer what the fuzz targets ask about one value or a pair, and ends
 * the process when a target reports a mismatch. Containers are told apart by address, since one
 * may be reached by several routes or from inside itself, and the walks record those addresses to
 * know where to stop. The records are built anew for each call, so no state passes from one check
 * to the next.
 */
#include "fuzz_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/value/python_ops.h"

namespace lumeridge::fuzz {
namespace {

using core::Kind;
using core::Value;

// path holds the containers still open above v, done those already found literal. A container met
// again while on path lies inside itself and fails; one in done passes without a second walk, so
// shared parts don't multiply the work.
bool literal_walk(const Value& v, std::unordered_set<const Value*>& path, std::unordered_set<const Value*>& done) {
    switch (v.kind) {
    case Kind::None:
    case Kind::Bool:
    case Kind::Int:
    case Kind::Str:
    case Kind::Bytes: return true;
    case Kind::Float: return std::isfinite(v.f);
    case Kind::Complex: return std::isfinite(v.c->real()) && std::isfinite(v.c->imag());
    case Kind::Tuple:
    case Kind::List:
    case Kind::Dict:
    case Kind::Set: break;
    default: return false;
    }
    if (done.count(&v)) return true;
    if (!path.insert(&v).second) return false;  // inside itself
    bool ok = true;
    if (v.kind == Kind::Dict) {
        for (const auto& e : v.dict->entries)
            ok = ok && literal_walk(*e.key, path, done) && literal_walk(*e.value, path, done);
    } else {
        // An empty set has no literal display in Python: {} is a dict.
        ok = !(v.kind == Kind::Set && v.seq->items.empty());
        for (const Value* c : v.seq->items) ok = ok && literal_walk(*c, path, done);
    }
    path.erase(&v);
    if (ok) done.insert(&v);
    return ok;
}

mpz_class as_mpz(const Value& v) { return v.big ? *v.bigint : mpz_class(static_cast<long>(v.i)); }

// Comparing bytes tells 0.0 from -0.0, which == would not; any two NaNs match, whatever their
// bits.
bool same_double(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

class Compare {
public:
    explicit Compare(bool ordered_dicts) : ordered_dicts_(ordered_dicts) {}

    bool same(const Value& a, const Value& b) {
        if (a.kind != b.kind) return false;
        switch (a.kind) {
        case Kind::None: return true;
        case Kind::Bool: return a.b == b.b;
        case Kind::Int: return (!a.big && !b.big) ? a.i == b.i : as_mpz(a) == as_mpz(b);
        case Kind::Float: return same_double(a.f, b.f);
        case Kind::Complex:
            return (a.c->real() == b.c->real() || (std::isnan(a.c->real()) && std::isnan(b.c->real()))) &&
                   (a.c->imag() == b.c->imag() || (std::isnan(a.c->imag()) && std::isnan(b.c->imag())));
        case Kind::Str:
        case Kind::Bytes:
        case Kind::ByteArray: return a.str() == b.str();
        case Kind::Global:
        case Kind::Object: return a.obj->module == b.obj->module && a.obj->qualname == b.obj->qualname;
        default: break;
        }
        // a = [a] against b = [b] comes back here with the same pair and is equal. Against b =
        // [[b]] the inner list is another partner than b, so the result is false. Without this
        // check the recursion would not end.
        if (auto it = path_.find(&a); it != path_.end()) return it->second == &b;
        path_.emplace(&a, &b);
        bool ok = same_container(a, b);
        // The pairing lasts only while a is open, so [x, x] can still equal a list of two separate
        // copies of x.
        path_.erase(&a);
        return ok;
    }

private:
    bool same_container(const Value& a, const Value& b) {
        if (a.kind == Kind::Dict) {
            const auto& x = a.dict->entries;
            const auto& y = b.dict->entries;
            if (x.size() != y.size()) return false;
            for (std::size_t k = 0; k < x.size(); ++k) {
                if (ordered_dicts_) {
                    if (!same(*x[k].key, *y[k].key) || !same(*x[k].value, *y[k].value)) return false;
                } else {
                    const Value* other = core::dict_get(b, *x[k].key);
                    // A key holding a NaN can miss the lookup, as in contains_same, so the keys
                    // are then compared one by one.
                    for (std::size_t j = 0; !other && j < y.size(); ++j)
                        if (same(*y[j].key, *x[k].key)) other = y[j].value;
                    if (!other || !same(*x[k].value, *other)) return false;
                }
            }
            return true;
        }
        const auto& x = a.seq->items;
        const auto& y = b.seq->items;
        if (x.size() != y.size()) return false;
        bool unordered = a.kind == Kind::Set || a.kind == Kind::FrozenSet;
        for (std::size_t k = 0; k < x.size(); ++k) {
            // Equal sets may list their items in different orders, so these are looked up;
            // sequences pair up by index, which the size check keeps in range.
            if (unordered ? !contains_same(b, *x[k]) : !same(*x[k], *y[k])) return false;
        }
        return true;
    }

    // Python's set membership misses an element holding a NaN that is not the
    // very same object, which a round trip never keeps; look such ones up
    // structurally.
    bool contains_same(const Value& set, const Value& element) {
        if (core::set_contains(set, element)) return true;
        for (const Value* item : set.seq->items)
            if (same(*item, element)) return true;
        return false;
    }

    bool ordered_dicts_;
    std::unordered_map<const Value*, const Value*> path_;
};

}  // namespace

bool literal_kinds_only(const Value& v) {
    std::unordered_set<const Value*> path, done;
    return literal_walk(v, path, done);
}

bool has_named_objects(const Value& root) {
    std::unordered_set<const Value*> seen;
    // An explicit stack keeps deep nesting off the call stack; seen ends cycles and repeated
    // visits.
    std::vector<const Value*> todo{&root};
    while (!todo.empty()) {
        const Value* v = todo.back();
        todo.pop_back();
        if (v->kind == Kind::Global || v->kind == Kind::Object) return true;
        if (!v->is_container() || !seen.insert(v).second) continue;
        if (v->kind == Kind::Dict) {
            for (const auto& e : v->dict->entries) {
                todo.push_back(e.key);
                todo.push_back(e.value);
            }
        } else {
            todo.insert(todo.end(), v->seq->items.begin(), v->seq->items.end());
        }
    }
    return false;
}

bool same_value(const Value& a, const Value& b, bool ordered_dicts) { return Compare(ordered_dicts).same(a, b); }

void report(const char* what, const std::string& first, const std::string& second) {
    // At most 4000 bytes of each text are printed, and %s also stops at a NUL byte.
    std::fprintf(stderr, "%s\n--- first:\n%.4000s\n--- second:\n%.4000s\n", what, first.c_str(), second.c_str());
    std::abort();
}

}  // namespace lumeridge::fuzz
