/*
 * Tracks the values on the current path as a stack with two lookup aids: counts per address
 * bucket, which rule out a value whose bucket is empty, and a linearly probed hash table for
 * entries past the first 16. Calls to push and pop must pair up, because pop undoes what the
 * latest remaining push did to the counts and the table. contains changes none of them.
 */
#include "core/value/ancestors.h"

#include <algorithm>
#include <cstdint>

namespace lumeridge::core {

std::size_t Ancestors::slot_of(const Value* v) const {
    auto bits = reinterpret_cast<std::uintptr_t>(v);
    return static_cast<std::size_t>((bits >> 3) * 0x9E3779B97F4A7C15ull >> 40) & (kTableSize - 1);
}

std::size_t Ancestors::bucket_of(const Value* v) {
    auto bits = reinterpret_cast<std::uintptr_t>(v);
    return static_cast<std::size_t>((bits >> 3) * 0x9E3779B97F4A7C15ull >> 56) & (kBuckets - 1);
}

bool Ancestors::contains(const Value* v) const {
    if (in_bucket_[bucket_of(v)] == 0) return false;
    std::size_t scanned = std::min(stack_.size(), kScanned);
    for (std::size_t k = 0; k < scanned; ++k)
        if (stack_[k] == v) return true;
    if (stack_.size() <= kScanned) return false;
    for (std::size_t at = slot_of(v);; at = (at + 1) & (kTableSize - 1)) {
        if (table_[at] == v) return true;
        if (!table_[at]) return false;
    }
}

void Ancestors::push(const Value* v) {
    // Every walk checks the nesting limit before it pushes, which keeps the
    // table at most half full.
    stack_.push_back(v);
    ++in_bucket_[bucket_of(v)];
    if (stack_.size() <= kScanned) return;
    if (!table_) table_ = std::make_unique<const Value*[]>(kTableSize);
    std::size_t at = slot_of(v);
    while (table_[at]) at = (at + 1) & (kTableSize - 1);
    table_[at] = v;
    slots_.push_back(at);
}

void Ancestors::pop() {
    --in_bucket_[bucket_of(stack_.back())];
    // Tested before pop_back, so the size still counts the leaving entry, as in push: the 17th
    // entry is the first with a slot.
    if (stack_.size() > kScanned) {
        table_[slots_.back()] = nullptr;
        slots_.pop_back();
    }
    stack_.pop_back();
}

}  // namespace lumeridge::core
