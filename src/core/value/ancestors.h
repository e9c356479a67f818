#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/value/value.h"

namespace lumeridge::core {

// The containers on the path from the root to the value a walk is at: the
// renderer writes a container met again among them as a marker, and the
// walks that measure a value stop there just as it does.
class Ancestors {
public:
    bool contains(const Value* v) const;
    void push(const Value* v);
    void pop();
    std::size_t size() const { return stack_.size(); }

private:
    // Paths are short as a rule and scanned; deeper entries go to an
    // open-addressing table. Entries leave in the reverse order they came, so
    // the newest one can simply be cleared: no older entry probed past its
    // slot, which was free when they arrived.
    static constexpr std::size_t kScanned = 16;
    static constexpr std::size_t kTableSize = 4096;  // a power of 2
    static_assert(kTableSize > 2 * static_cast<std::size_t>(kMaxNesting) + 4);
    std::size_t slot_of(const Value* v) const;
    // How many entries fall in each of a few buckets of their address: a
    // value whose bucket is empty, as most are, is on no path.
    static constexpr std::size_t kBuckets = 256;
    static std::size_t bucket_of(const Value* v);
    std::uint16_t in_bucket_[kBuckets] = {};
    std::vector<const Value*> stack_;
    std::vector<std::size_t> slots_;  // table slot of each deep entry
    std::unique_ptr<const Value*[]> table_;
};

}  // namespace lumeridge::core
