/*
 * Gets raw memory from the system and gives it back, through two pairs of functions that must not
 * be mixed. On Linux the plain pair maps blocks of 2 MiB and more and takes smaller ones from the
 * heap, while the aligned pair maps blocks of any size; elsewhere both use operator new. No size
 * is stored with a block, so the caller's byte count decides how it is freed.
 */
#include "core/value/memory_block.h"

#include <cstdint>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace lumeridge::core {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

#if defined(__linux__)
// Blocks this large are mapped by themselves; smaller ones come from the heap.
constexpr std::size_t kMapped = kHugePage;

std::size_t mapped_size(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// Maps `size` bytes (whole pages) on an `align` boundary: maps `align` bytes
// more than needed and gives back what lies outside.
void* map_aligned(std::size_t size, std::size_t align) {
    // With size and align both 2 MiB and a mapping at 5 MiB, 5 to 9 MiB is mapped, the block
    // starts at 6, and 5 to 6 and 8 to 9 are given back.
    void* raw = mmap(nullptr, size + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    auto start = reinterpret_cast<std::uintptr_t>(raw);
    std::uintptr_t aligned = (start + align - 1) & ~(align - 1);
    if (aligned > start) munmap(raw, aligned - start);
    std::uintptr_t tail = aligned + size;
    std::uintptr_t end = start + size + align;
    if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
    if (size >= kHugePage) madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}
#endif

}  // namespace

void* allocate_block(std::size_t bytes) {
#if defined(__linux__)
    if (bytes >= kMapped) {
        return map_aligned(mapped_size(bytes), kHugePage);
    }
#endif
    return ::operator new(bytes);
}

void* allocate_zeroed_block(std::size_t bytes) {
    void* block = allocate_block(bytes);
#if defined(__linux__)
    if (bytes >= kMapped) return block;  // fresh anonymous pages read as zero
#endif
    std::memset(block, 0, bytes);
    return block;
}

void free_block(void* block, std::size_t bytes) noexcept {
    if (!block) return;
#if defined(__linux__)
    // The test and rounding match allocate_block, so a 3 MiB block is unmapped as the 4 MiB it was
    // mapped as.
    if (bytes >= kMapped) {
        munmap(block, mapped_size(bytes));
        return;
    }
#endif
    ::operator delete(block);
}

void* allocate_aligned_block(std::size_t bytes, std::size_t align) {
#if defined(__linux__)
    return map_aligned((bytes + 4095) & ~std::size_t{4095}, align);
#else
    return ::operator new(bytes, std::align_val_t{align});
#endif
}

void free_aligned_block(void* block, std::size_t bytes, std::size_t align) noexcept {
    if (!block) return;
#if defined(__linux__)
    (void)align;
    munmap(block, (bytes + 4095) & ~std::size_t{4095});
#else
    (void)bytes;
    ::operator delete(block, std::align_val_t{align});
#endif
}

void advise_huge_pages(void* p, std::size_t bytes) noexcept {
#if defined(__linux__)
    auto start = reinterpret_cast<std::uintptr_t>(p);
    // The start rounds up and the end down: 1 to 5 MiB gives the page from 2 to 4, and 1 to 3 MiB
    // gives none.
    std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace lumeridge::core
