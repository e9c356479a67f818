/*
 * Carves small runs of item memory from shared blocks and gives each large run a block of its own.
 * allocate tries the free list of the run's size, then picks between an own block and the current
 * shared one by size; release reverses that choice, and extend grows the last run without a copy.
 * Masking a run's address finds its block header, so a shared block is at most kAlign long and a
 * run starts within the first kAlign bytes of its block.
 */
#include "core/value/item_store.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "core/value/memory_block.h"

namespace lumeridge::core {

namespace {
// Blocks grow with the items carved so far, from a few KiB to kAlign.
constexpr std::size_t kFirstBlock = std::size_t{4} << 10;
constexpr std::size_t kLastBlock = ItemStore::kAlign;

// Classes count powers of two from 8 bytes: 8 gives 0, 64 gives 3 and 8 MiB gives 20, the last.
// Other sizes, such as 24, give -1 and have no free list.
int size_class(std::size_t bytes) {
    return std::has_single_bit(bytes) ? std::countr_zero(bytes) - 3 : -1;
}
}  // namespace

ItemStore::~ItemStore() {
    for (const Block& block : blocks_) {
        items_unpoison(block.header, block.size);
        free_aligned_block(block.header, block.size, kAlign);
    }
    while (own_) {
        // The link lies inside the block about to be freed, so it is read first.
        Header* next = own_->next;
        items_unpoison(own_, own_->own_bytes);
        free_aligned_block(own_, own_->own_bytes, kAlign);
        own_ = next;
    }
}

ItemStore::Header* ItemStore::new_block(std::size_t bytes, std::size_t own) {
    auto* h = static_cast<Header*>(allocate_aligned_block(bytes, kAlign));
    *h = Header{this, own, nullptr, nullptr};
    return h;
}

void* ItemStore::empty_run() {
    // Call this before allocate opens a shared block: the zeros are set aside only while there is
    // none.
    if (blocks_.empty()) {
        blocks_.reserve(1);
        current_ = new_block(kFirstBlock, 0);
        blocks_.push_back({current_, kFirstBlock});
        // The empty run is a prefix of zeros at the start of the first block.
        char* empty = reinterpret_cast<char*>(current_) + kHeader;
        std::memset(empty, 0, kPrefix);
        pos_ = empty + kPrefix;
        left_ = kFirstBlock - kHeader - kPrefix;
    }
    return reinterpret_cast<char*>(blocks_.front().header) + kHeader + kPrefix;
}

void* ItemStore::allocate(std::size_t bytes) {
    const int cls = size_class(bytes);
    if (cls >= 0 && cls < kClasses && free_[cls]) {
        void* run = free_[cls];
        free_[cls] = *static_cast<void**>(run);
        return run;
    }
    // With 100 KiB carved, the next block has 100 KiB and a run over 25 KiB gets its own; at the 2
    // MiB cap the limit is 512 KiB.
    const std::size_t block_size = std::clamp(carved_, kFirstBlock, kLastBlock);
    if (bytes > block_size / 4) {
        // Large runs get a block of their own, freed when it is outgrown.
        Header* h = new_block(kHeader + kPrefix + bytes, kHeader + kPrefix + bytes);
        h->next = own_;
        if (own_) own_->prev = h;
        own_ = h;
        carved_ += bytes;
        return reinterpret_cast<char*>(h) + kHeader + kPrefix;
    }
    const std::size_t whole = kPrefix + bytes;
    if (left_ < whole) {
        // Reserving first means push_back can't throw and leak the new block.
        blocks_.reserve(blocks_.size() + 1);
        current_ = new_block(block_size, 0);
        blocks_.push_back({current_, block_size});
        pos_ = reinterpret_cast<char*>(current_) + kHeader;
        left_ = block_size - kHeader;
    }
    carved_ += bytes;
    char* run = pos_ + kPrefix;
    pos_ += whole;
    left_ -= whole;
    return run;
}

void ItemStore::free_own(Header* h) noexcept {
    if (h->prev) h->prev->next = h->next;
    else own_ = h->next;
    if (h->next) h->next->prev = h->prev;
    items_unpoison(h, h->own_bytes);
    free_aligned_block(h, h->own_bytes, kAlign);
}

void ItemStore::release(void* run, std::size_t bytes) noexcept {
    items_unpoison(static_cast<char*>(run) - kPrefix, kPrefix + bytes);
    Header* h = header_of(run);
    if (h->own_bytes) {
        free_own(h);
        return;
    }
    // The last run carved is simply undone, so its bytes can be carved again at any size.
    if (h == current_ && static_cast<char*>(run) + bytes == pos_) {
        pos_ -= kPrefix + bytes;
        left_ += kPrefix + bytes;
        return;
    }
    const int cls = size_class(bytes);
    if (cls >= 0 && cls < kClasses) {
        *static_cast<void**>(run) = free_[cls];
        free_[cls] = run;
    }
    // Any other run stays unused until the store goes.
}

bool ItemStore::extend(void* run, std::size_t bytes, std::size_t new_bytes) noexcept {
    // A new_bytes below bytes wraps to a huge unsigned number and is refused.
    if (header_of(run) != current_ || static_cast<char*>(run) + bytes != pos_ || new_bytes - bytes > left_)
        return false;
    pos_ += new_bytes - bytes;
    left_ -= new_bytes - bytes;
    carved_ += new_bytes - bytes;
    return true;
}

const HashIndex* ItemStore::index(const void* owner) const noexcept {
    auto it = indexes_.find(owner);
    return it == indexes_.end() ? nullptr : &it->second;
}

HashIndex* ItemStore::index(const void* owner) noexcept {
    auto it = indexes_.find(owner);
    return it == indexes_.end() ? nullptr : &it->second;
}

HashIndex& ItemStore::new_index(const void* owner) { return indexes_[owner]; }

}  // namespace lumeridge::core
