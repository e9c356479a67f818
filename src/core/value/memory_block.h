#pragma once
// Raw memory for large, long-lived buffers (value storage, long texts). The
// first write to fresh memory costs a page fault per 4 KiB page; blocks of a
// few MiB are mapped on 2 MiB boundaries and offered huge pages instead,
// which cuts those faults by a factor of 512 where the system allows it.

#include <cstddef>

namespace lumeridge::core {

// Uninitialised memory for `bytes` bytes, aligned for any object. Throws
// std::bad_alloc when none is left.
void* allocate_block(std::size_t bytes);
// The same, filled with zero bytes (large blocks come zeroed from the system).
void* allocate_zeroed_block(std::size_t bytes);
// Frees what allocate_block or allocate_zeroed_block returned, given the same size.
void free_block(void* block, std::size_t bytes) noexcept;

// Memory for `bytes` bytes starting on a multiple of `align` (a power of two
// of at least 4 KiB), so that any address inside its first `align` bytes
// leads back to its start. Freed with free_aligned_block, given the same
// size and alignment.
void* allocate_aligned_block(std::size_t bytes, std::size_t align);
void free_aligned_block(void* block, std::size_t bytes, std::size_t align) noexcept;

// Asks for huge pages over the whole 2 MiB pages inside [p, p + bytes) of
// memory not yet written to; a hint only, ignored where unsupported.
void advise_huge_pages(void* p, std::size_t bytes) noexcept;

// A standard allocator over these blocks, for vectors that may grow to
// many MiB (walk and reader tables).
template <typename T>
struct BlockAllocator {
    using value_type = T;
    BlockAllocator() = default;
    template <typename U>
    BlockAllocator(const BlockAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocate_block(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { free_block(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const BlockAllocator<U>&) const noexcept { return true; }
};

}  // namespace lumeridge::core
