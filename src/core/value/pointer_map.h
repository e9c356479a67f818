#pragma once
// A map from object addresses to small values, for walks over a value graph
// that must see each shared container once. Open addressing in one array:
// no allocation per entry, unlike std::unordered_map, which dominated those
// walks over millions of containers.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumeridge::core {

template <typename V>
class PointerMap {
public:
    // The entry for key, or null.
    V* find(const void* key) {
        if (slots_.empty()) return nullptr;
        for (std::size_t at = slot_of(key);; at = (at + 1) & mask_) {
            if (slots_[at].key == key) return &slots_[at].value;
            if (!slots_[at].key) return nullptr;
        }
    }
    const V* find(const void* key) const { return const_cast<PointerMap*>(this)->find(key); }

    // The entry for key, made with value if there was none; second is true
    // when it was made. The reference stays valid until the next insertion.
    std::pair<V*, bool> insert(const void* key, V value) {
        if ((size_ + 1) * 2 > slots_.size()) grow();
        std::size_t at = slot_of(key);
        for (; slots_[at].key; at = (at + 1) & mask_)
            if (slots_[at].key == key) return {&slots_[at].value, false};
        slots_[at] = {key, value};
        ++size_;
        return {&slots_[at].value, true};
    }

    std::size_t size() const { return size_; }

private:
    struct Slot {
        const void* key = nullptr;
        V value{};
    };

    std::size_t slot_of(const void* key) const {
        auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
        return static_cast<std::size_t>((bits >> 3) * 0x9E3779B97F4A7C15ull >> shift_) & mask_;
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        std::size_t size = old.empty() ? 64 : old.size() * 2;
        slots_.assign(size, Slot{});
        mask_ = size - 1;
        shift_ = 64;
        for (std::size_t s = size; s > 1; s >>= 1) --shift_;
        for (const Slot& s : old) {
            if (!s.key) continue;
            std::size_t at = slot_of(s.key);
            while (slots_[at].key) at = (at + 1) & mask_;
            slots_[at] = s;
        }
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
};

}  // namespace lumeridge::core
