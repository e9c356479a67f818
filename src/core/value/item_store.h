#pragma once
// Storage for the items of one arena's containers. A container's items are
// a run of pointers (or key/value pairs) carved from large blocks, so that a
// million small containers cost a million runs of exactly their size, not a
// million heap allocations with their headers and spare room. A run a
// container outgrows is kept for the next one of that size; everything is
// freed at once with the store.
//
// Every block starts on a multiple of kAlign with a header that names its
// store, so a run alone leads back to the store that can grow it. Every run
// is preceded by kPrefix bytes of its own where its owner keeps its size and
// room: a container holds nothing but a pointer to its run.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/value/hash_index.h"

#if defined(__SANITIZE_ADDRESS__)
#define LUMERIDGE_ITEMS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMERIDGE_ITEMS_ASAN 1
#endif
#endif
#if defined(LUMERIDGE_ITEMS_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace lumeridge::core {

// Under AddressSanitizer the room of a run past its items is marked
// unreadable, so reading past a container's end is reported as it was
// when items lived on the heap. Elsewhere these do nothing.
inline void items_poison(const void* p, std::size_t bytes) noexcept {
#if defined(LUMERIDGE_ITEMS_ASAN)
    ASAN_POISON_MEMORY_REGION(p, bytes);
#else
    (void)p;
    (void)bytes;
#endif
}
inline void items_unpoison(const void* p, std::size_t bytes) noexcept {
#if defined(LUMERIDGE_ITEMS_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#else
    (void)p;
    (void)bytes;
#endif
}

class ItemStore {
public:
    static constexpr std::size_t kAlign = std::size_t{2} << 20;
    // The bytes before every run that belong to its owner; zero for the empty run.
    static constexpr std::size_t kPrefix = 8;

    ItemStore() = default;
    ItemStore(const ItemStore&) = delete;
    ItemStore& operator=(const ItemStore&) = delete;
    ~ItemStore();

    // The store a run (or the empty run) came from.
    static ItemStore& of(const void* run) noexcept { return *header_of(run)->store; }

    // Where a container without room points: any store's run leads back to it.
    void* empty_run();
    // Room for `bytes` bytes (a multiple of 8, not 0) and the prefix before
    // them, aligned to 8. Throws std::bad_alloc when none is left.
    void* allocate(std::size_t bytes);
    // Gives back a run that allocate returned with the same size.
    void release(void* run, std::size_t bytes) noexcept;
    // Grows a run in place when it is the last one carved from the current
    // block and the block's free room is large enough; true if it did.
    bool extend(void* run, std::size_t bytes, std::size_t new_bytes) noexcept;

    // The lookup index of the container whose items are at `owner`'s
    // address, or null. Reading is safe from several threads while nothing
    // builds an index.
    const HashIndex* index(const void* owner) const noexcept;
    HashIndex* index(const void* owner) noexcept;
    HashIndex& new_index(const void* owner);

private:
    struct Header {
        ItemStore* store;
        std::size_t own_bytes;  // a run's own block: its size; 0 for shared blocks
        Header* prev;
        Header* next;
    };
    static constexpr std::size_t kHeader = sizeof(Header);
    static_assert(kHeader % 16 == 0);
    static constexpr int kClasses = 21;  // runs of 8 bytes to 8 MiB by powers of 2

    static Header* header_of(const void* run) noexcept {
        return reinterpret_cast<Header*>(reinterpret_cast<std::uintptr_t>(run) & ~(kAlign - 1));
    }
    Header* new_block(std::size_t bytes, std::size_t own);
    void free_own(Header* h) noexcept;

    struct Block {
        Header* header;
        std::size_t size;
    };

    std::vector<Block> blocks_;
    Header* own_ = nullptr;  // runs of their own block, freed as soon as they are outgrown
    // Given-back runs whose size is a power of two, linked through their first word.
    void* free_[kClasses] = {};
    Header* current_ = nullptr;
    char* pos_ = nullptr;
    std::size_t left_ = 0;
    std::size_t carved_ = 0;
    std::unordered_map<const void*, HashIndex> indexes_;
};

// The prefix of the run of an array that has no store yet: it says the run
// is empty and has no room, and nothing ever writes to it. The run itself
// starts just past it and holds nothing.
alignas(16) inline std::uint32_t detached_run[ItemStore::kPrefix / sizeof(std::uint32_t)] = {};

}  // namespace lumeridge::core
