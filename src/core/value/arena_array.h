#pragma once
// A growable array of plain items (pointers, key/value pairs) whose storage
// comes from an ItemStore rather than the heap: 16 bytes, its run, size and
// room, with the store found from the run. It offers the part of
// std::vector's interface that code reading and building containers uses;
// it never frees anything itself (the store does, all at once), so an
// arena's containers need no destructor.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <span>
#include <stdexcept>
#include <type_traits>

#include "core/value/item_store.h"

namespace lumeridge::core {

template <typename T>
class ArenaArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(sizeof(T) % 8 == 0);

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;

    ArenaArray() = default;
    ArenaArray(const ArenaArray&) = delete;
    ArenaArray& operator=(const ArenaArray&) = delete;

    // Gives an array its store; until then it can't grow.
    void attach(ItemStore& store) { data_ = static_cast<T*>(store.empty_run()); }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return cap_; }

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + size_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }
    const T* cbegin() const noexcept { return data_; }
    const T* cend() const noexcept { return data_ + size_; }

    T& operator[](std::size_t k) noexcept { return data_[k]; }
    const T& operator[](std::size_t k) const noexcept { return data_[k]; }
    T& at(std::size_t k) {
        if (k >= size_) throw std::out_of_range("item index out of range");
        return data_[k];
    }
    const T& at(std::size_t k) const {
        if (k >= size_) throw std::out_of_range("item index out of range");
        return data_[k];
    }
    T& front() noexcept { return data_[0]; }
    const T& front() const noexcept { return data_[0]; }
    T& back() noexcept { return data_[size_ - 1]; }
    const T& back() const noexcept { return data_[size_ - 1]; }

    operator std::span<T>() noexcept { return {data_, size_}; }
    operator std::span<const T>() const noexcept { return {data_, size_}; }

    void reserve(std::size_t n) {
        if (n > cap_) move_to(n);
    }
    void push_back(const T& x) {
        const T copy = x;  // x may be one of the items, which growing moves
        if (size_ == cap_) grow(size_ + 1);
        items_unpoison(data_ + size_, sizeof(T));
        data_[size_++] = copy;
    }
    void pop_back() noexcept { shrink_to(size_ - 1); }
    void clear() noexcept { shrink_to(0); }
    void resize(std::size_t n) {
        if (n <= size_) {
            shrink_to(n);
            return;
        }
        reserve(n);
        items_unpoison(data_ + size_, (n - size_) * sizeof(T));
        for (std::size_t k = size_; k < n; ++k) data_[k] = T{};
        size_ = static_cast<std::uint32_t>(n);
    }
    // Appends [first, last), which must not be this array's own items.
    template <typename It>
    void append(It first, It last) {
        const auto n = static_cast<std::size_t>(std::distance(first, last));
        if (size_ + n > cap_) grow(size_ + n);
        items_unpoison(data_ + size_, n * sizeof(T));
        for (T* out = data_ + size_; first != last; ++first, ++out) *out = *first;
        size_ += static_cast<std::uint32_t>(n);
    }
    // Only at the end, which is where containers ever gain items.
    template <typename It>
    void insert(const T* pos, It first, It last) {
        if (pos != end()) throw std::logic_error("items are inserted only at the end");
        append(first, last);
    }
    template <typename It>
    void assign(It first, It last) {
        clear();
        append(first, last);
    }

private:
    static constexpr std::size_t kMost = 0xFFFFFFFFu;

    void shrink_to(std::size_t n) noexcept {
        items_poison(data_ + n, (size_ - n) * sizeof(T));
        size_ = static_cast<std::uint32_t>(n);
    }
    void grow(std::size_t need) {
        // Doubling from four items, in powers of two so that a run given
        // back fits the next container that grows to that size.
        std::size_t cap = cap_ < 4 ? 4 : cap_;
        while (cap < need) cap *= 2;
        move_to(cap);
    }
    void move_to(std::size_t cap) {
        if (cap > kMost) throw std::bad_alloc();
        if (!data_) throw std::logic_error("items without a store");
        ItemStore& store = ItemStore::of(data_);
        if (cap_ && store.extend(data_, cap_ * sizeof(T), cap * sizeof(T))) {
            items_poison(data_ + cap_, (cap - cap_) * sizeof(T));
            cap_ = static_cast<std::uint32_t>(cap);
            return;
        }
        T* fresh = static_cast<T*>(store.allocate(cap * sizeof(T)));
        if (cap_) {
            if (size_) std::memcpy(static_cast<void*>(fresh), data_, size_ * sizeof(T));
            store.release(data_, cap_ * sizeof(T));
        }
        items_poison(fresh + size_, (cap - size_) * sizeof(T));
        data_ = fresh;
        cap_ = static_cast<std::uint32_t>(cap);
    }

    T* data_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t cap_ = 0;
};

}  // namespace lumeridge::core
