#include "core/value/item_store.h"

#include <algorithm>
#include <bit>

#include "core/value/memory_block.h"

namespace lumeridge::core {

namespace {
// Blocks grow with the items carved so far, from a few KiB to a few MiB.
constexpr std::size_t kFirstBlock = std::size_t{4} << 10;
constexpr std::size_t kLastBlock = std::size_t{4} << 20;

int size_class(std::size_t bytes) {
    return std::has_single_bit(bytes) ? std::countr_zero(bytes) - 3 : -1;
}
}  // namespace

ItemStore::~ItemStore() {
    for (const Block& block : blocks_) free_block(block.data, block.size);
    for (const auto& [run, bytes] : own_) free_block(run, bytes);
}

void* ItemStore::allocate(std::size_t bytes) {
    const int cls = size_class(bytes);
    if (cls >= 0 && cls < kClasses && free_[cls]) {
        void* run = free_[cls];
        free_[cls] = *static_cast<void**>(run);
        return run;
    }
    const std::size_t block_size = std::clamp(carved_, kFirstBlock, kLastBlock);
    carved_ += bytes;
    if (bytes > block_size / 4) {
        // Large runs get a block of their own, freed when it is outgrown.
        void* run = allocate_block(bytes);
        try {
            own_.emplace(run, bytes);
        } catch (...) {
            free_block(run, bytes);
            throw;
        }
        return run;
    }
    if (left_ < bytes) {
        blocks_.reserve(blocks_.size() + 1);
        pos_ = static_cast<char*>(allocate_block(block_size));
        blocks_.push_back({pos_, block_size});
        start_ = pos_;
        left_ = block_size;
    }
    char* run = pos_;
    pos_ += bytes;
    left_ -= bytes;
    return run;
}

void ItemStore::release(void* run, std::size_t bytes) noexcept {
    if (auto own = own_.find(run); own != own_.end()) {
        free_block(run, own->second);
        own_.erase(own);
        return;
    }
    if (at_end(run, bytes)) {
        pos_ -= bytes;
        left_ += bytes;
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
    if (!at_end(run, bytes) || new_bytes - bytes > left_) return false;
    pos_ += new_bytes - bytes;
    left_ -= new_bytes - bytes;
    carved_ += new_bytes - bytes;
    return true;
}

}  // namespace lumeridge::core
