#include "core/render/order.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/error.h"
#include "core/value/python_ops.h"

namespace lumeridge::core::render {
namespace {

bool is_real(Kind k) { return k == Kind::Bool || k == Kind::Int || k == Kind::Float; }

// Pairs of kinds that Python's `<` may accept; everything else raises
// TypeError without looking at the values, so no exception is needed.
bool may_compare(Kind a, Kind b) {
    if (is_real(a) && is_real(b)) return true;
    auto bytes_like = [](Kind k) { return k == Kind::Bytes || k == Kind::ByteArray; };
    auto set_like = [](Kind k) { return k == Kind::Set || k == Kind::FrozenSet; };
    if (bytes_like(a) && bytes_like(b)) return true;
    if (set_like(a) && set_like(b)) return true;
    return a == b && (a == Kind::Str || a == Kind::Tuple || a == Kind::List);
}

// Keys mostly differ in their first byte; UTF-8 byte order is code-point
// order.
bool text_less(std::string_view s, std::string_view t) {
    if (!s.empty() && !t.empty() && s[0] != t[0])
        return static_cast<unsigned char>(s[0]) < static_cast<unsigned char>(t[0]);
    return s < t;
}

// CPython compares str(type(x)), "<class 'name'>": the name followed by a
// quote, which sorts below every character a type name holds.
int compare_type_names(Kind a, Kind b) {
    const char* x = kind_type_name(a);
    const char* y = kind_type_name(b);
    for (;; ++x, ++y) {
        unsigned char cx = *x ? static_cast<unsigned char>(*x) : '\'';
        unsigned char cy = *y ? static_cast<unsigned char>(*y) : '\'';
        if (cx != cy) return cx < cy ? -1 : 1;
        if (!*x) return 0;
    }
}

}  // namespace

bool sort_less(const Value& a, const Value& b) {
    Comparer compare;
    return sort_less(a, b, compare);
}

bool sort_less(const Value& a, const Value& b, Comparer& compare) {
    if (a.kind == Kind::Str && b.kind == Kind::Str) return text_less(a.str(), b.str());
    if (may_compare(a.kind, b.kind)) {
        try {
            return compare.less(a, b);
        } catch (const TypeError&) {
        }
    }
    return compare_type_names(a.kind, b.kind) < 0;
}

namespace {

// Where `<` is no order at all (bools, bytes and floats mixed: the type-name
// fallback and numeric order disagree), the result depends on the sorting
// algorithm. Short sequences, the usual case, are sorted exactly as CPython's
// list.sort does below its minimum run length: the leading run (reversed if
// strictly descending), then binary insertion. Longer ones use a stable merge
// sort, which agrees with CPython whenever the keys are consistently ordered.
constexpr std::size_t kShortSort = 64;

template <typename T, typename Less>
void python_sort(std::vector<T>& v, Less less) {
    const std::size_t n = v.size();
    if (n < 2) return;
    if (n >= kShortSort) {
        std::stable_sort(v.begin(), v.end(), less);
        return;
    }
    std::size_t run = 2;
    if (less(v[1], v[0])) {
        while (run < n && less(v[run], v[run - 1])) ++run;
        std::reverse(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(run));
    } else {
        while (run < n && !less(v[run], v[run - 1])) ++run;
    }
    for (std::size_t start = run; start < n; ++start) {
        T pivot = v[start];
        std::size_t l = 0, r = start;
        while (l < r) {
            std::size_t mid = l + ((r - l) >> 1);
            if (less(pivot, v[mid]))
                r = mid;
            else
                l = mid + 1;
        }
        std::move_backward(v.begin() + static_cast<std::ptrdiff_t>(l), v.begin() + static_cast<std::ptrdiff_t>(start),
                           v.begin() + static_cast<std::ptrdiff_t>(start + 1));
        v[l] = pivot;
    }
}

}  // namespace

std::vector<const DictEntry*> sorted_entries(const DictData& dict) {
    std::vector<const DictEntry*> order;
    sort_entries(dict, order);
    return order;
}

namespace {

// Text keys of a few entries, the usual dict: texts are totally ordered
// and a dict's keys distinct, so any sort gives Python's order, and an
// insertion sort of a few texts needs no comparer.
constexpr std::size_t kFewTextKeys = 8;

bool few_text_keys(const DictData& dict) {
    if (dict.entries.size() > kFewTextKeys) return false;
    for (const DictEntry& e : dict.entries)
        if (e.key->kind != Kind::Str) return false;
    return true;
}

void sort_few_text_keys(std::vector<const DictEntry*>& order) {
    auto less = [](const DictEntry* x, const DictEntry* y) { return text_less(x->key->str(), y->key->str()); };
    for (std::size_t k = 1; k < order.size(); ++k) {
        const DictEntry* e = order[k];
        std::size_t j = k;
        for (; j > 0 && less(e, order[j - 1]); --j) order[j] = order[j - 1];
        order[j] = e;
    }
}

}  // namespace

void sort_entries(const DictData& dict, std::vector<const DictEntry*>& order) {
    order.clear();
    order.reserve(dict.entries.size());
    for (const DictEntry& e : dict.entries) order.push_back(&e);
    if (few_text_keys(dict)) {
        sort_few_text_keys(order);
        return;
    }
    Comparer compare(sort_work_limit(order.size()));
    python_sort(order, [&](const DictEntry* x, const DictEntry* y) { return sort_less(*x->key, *y->key, compare); });
}

namespace {

bool same_key(const Value& a, const Value& b) {
    return &a == &b || (a.kind == Kind::Str && b.kind == Kind::Str && a.str() == b.str());
}

}  // namespace

void EntrySorter::sort(const DictData& dict, std::vector<const DictEntry*>& order) {
    const auto& entries = dict.entries;
    const std::size_t n = entries.size();
    bool same = n == keys_.size() && n > 1;
    for (std::size_t k = 0; same && k < n; ++k) same = same_key(*entries[k].key, *keys_[k]);
    if (same) {
        order.resize(n);
        for (std::size_t k = 0; k < n; ++k) order[k] = &entries[rank_[k]];
        return;
    }
    sort_entries(dict, order);
    if (n > 0xFFFFFFFFu) return;
    keys_.resize(n);
    rank_.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        keys_[k] = entries[k].key;
        rank_[k] = static_cast<std::uint32_t>(order[k] - entries.data());
    }
}

std::vector<const Value*> sorted_items(const SeqData& seq) {
    std::vector<const Value*> order(seq.items.begin(), seq.items.end());
    Comparer compare(sort_work_limit(order.size()));
    python_sort(order, [&](const Value* x, const Value* y) { return sort_less(*x, *y, compare); });
    return order;
}

}  // namespace lumeridge::core::render
