#pragma once
// A map from object addresses to small values, for walks over a value graph
// that must see each shared container once. Open addressing in one array:
// no allocation per entry, unlike std::unordered_map, which dominated those
// walks over millions of containers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/value/memory_block.h"

namespace lumeridge::core {

// V must be trivially copyable; a slot whose key is null is free, and an
// all-zero block is a table of free slots.
template <typename V>
class PointerMap {
    static_assert(std::is_trivially_copyable_v<V>);

public:
    PointerMap() = default;
    PointerMap(const PointerMap&) = delete;
    PointerMap& operator=(const PointerMap&) = delete;
    ~PointerMap() { free_block(slots_, capacity_ * sizeof(Slot)); }

    // The entry for key, or null.
    V* find(const void* key) {
        if (!slots_) return nullptr;
        for (std::size_t at = slot_of(key);; at = (at + 1) & mask_) {
            if (slots_[at].key == key) return &slots_[at].value;
            if (!slots_[at].key) return nullptr;
        }
    }
    const V* find(const void* key) const { return const_cast<PointerMap*>(this)->find(key); }

    // The entry for key, made with value if there was none; second is true
    // when it was made. The reference stays valid until the next insertion.
    std::pair<V*, bool> insert(const void* key, V value) {
        if ((size_ + 1) * 2 > capacity_) grow();
        std::size_t at = slot_of(key);
        for (; slots_[at].key; at = (at + 1) & mask_)
            if (slots_[at].key == key) return {&slots_[at].value, false};
        slots_[at].key = key;
        slots_[at].value = value;
        ++size_;
        return {&slots_[at].value, true};
    }

    std::size_t size() const { return size_; }

private:
    struct Slot {
        const void* key;
        V value;
    };

    std::size_t slot_of(const void* key) const {
        auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
        return static_cast<std::size_t>((bits >> 3) * 0x9E3779B97F4A7C15ull >> shift_) & mask_;
    }

    void grow() {
        Slot* old = slots_;
        const std::size_t old_capacity = capacity_;
        const std::size_t capacity = old ? old_capacity * 2 : 64;
        slots_ = static_cast<Slot*>(allocate_zeroed_block(capacity * sizeof(Slot)));
        capacity_ = capacity;
        mask_ = capacity - 1;
        shift_ = 64;
        for (std::size_t s = capacity; s > 1; s >>= 1) --shift_;
        for (std::size_t k = 0; k < old_capacity; ++k) {
            if (!old[k].key) continue;
            std::size_t at = slot_of(old[k].key);
            while (slots_[at].key) at = (at + 1) & mask_;
            std::memcpy(&slots_[at], &old[k], sizeof(Slot));
        }
        free_block(old, old_capacity * sizeof(Slot));
    }

    Slot* slots_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
};

}  // namespace lumeridge::core
