#pragma once
// Storage for the items of one arena's containers. A container's items are
// a run of pointers (or key/value pairs) carved from large blocks, so that a
// million small containers cost a million runs of exactly their size, not a
// million heap allocations with their headers and spare room. A run a
// container outgrows is kept for the next one of that size; everything is
// freed at once with the store.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace lumeridge::core {

class ItemStore {
public:
    ItemStore() = default;
    ItemStore(const ItemStore&) = delete;
    ItemStore& operator=(const ItemStore&) = delete;
    ~ItemStore();

    // Room for `bytes` bytes (a multiple of 8), aligned to 8. Throws
    // std::bad_alloc when none is left.
    void* allocate(std::size_t bytes);
    // Gives back a run that allocate returned with the same size.
    void release(void* run, std::size_t bytes) noexcept;
    // Grows a run in place when it ends where the free room of the current
    // block starts and that room is large enough; true if it did.
    bool extend(void* run, std::size_t bytes, std::size_t new_bytes) noexcept;

private:
    // Whether a run is the last one carved from the current block (a run
    // of its own block may lie just before that block in memory).
    bool at_end(void* run, std::size_t bytes) const noexcept {
        const auto p = reinterpret_cast<std::uintptr_t>(run);
        return p >= reinterpret_cast<std::uintptr_t>(start_) && p + bytes == reinterpret_cast<std::uintptr_t>(pos_);
    }

    static constexpr int kClasses = 21;  // runs of 8 bytes to 8 MiB by powers of 2

    struct Block {
        char* data;
        std::size_t size;
    };

    std::vector<Block> blocks_;
    // Runs of their own block, by address: freed as soon as they are given back.
    std::unordered_map<void*, std::size_t> own_;
    // Given-back runs whose size is a power of two, linked through their first word.
    void* free_[kClasses] = {};
    char* start_ = nullptr;
    char* pos_ = nullptr;
    std::size_t left_ = 0;
    std::size_t carved_ = 0;
};

}  // namespace lumeridge::core
