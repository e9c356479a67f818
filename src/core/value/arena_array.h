#pragma once
// A growable array of plain items (pointers, key/value pairs) whose storage
// comes from an ItemStore rather than the heap: one pointer to its run, with
// its size and room in the run's prefix and the store found from the run, so
// that a value holding one costs no more than a value holding a number. It offers the part of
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

    std::size_t size() const noexcept { return size_word(); }
    bool empty() const noexcept { return size_word() == 0; }
    std::size_t capacity() const noexcept { return room_word(); }

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + size(); }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size(); }
    const T* cbegin() const noexcept { return data_; }
    const T* cend() const noexcept { return data_ + size(); }

    T& operator[](std::size_t k) noexcept { return data_[k]; }
    const T& operator[](std::size_t k) const noexcept { return data_[k]; }
    T& at(std::size_t k) {
        if (k >= size()) throw std::out_of_range("item index out of range");
        return data_[k];
    }
    const T& at(std::size_t k) const {
        if (k >= size()) throw std::out_of_range("item index out of range");
        return data_[k];
    }
    T& front() noexcept { return data_[0]; }
    const T& front() const noexcept { return data_[0]; }
    T& back() noexcept { return data_[size() - 1]; }
    const T& back() const noexcept { return data_[size() - 1]; }

    operator std::span<T>() noexcept { return {data_, size()}; }
    operator std::span<const T>() const noexcept { return {data_, size()}; }

    void reserve(std::size_t n) {
        if (n > capacity()) move_to(n);
    }
    void push_back(const T& x) {
        const T copy = x;  // x may be one of the items, which growing moves
        const std::size_t size = size_word();
        if (size == room_word()) grow(size + 1);
        items_unpoison(data_ + size, sizeof(T));
        data_[size] = copy;
        set_size(size + 1);
    }
    void pop_back() noexcept { shrink_to(size() - 1); }
    void clear() noexcept { shrink_to(0); }
    void resize(std::size_t n) {
        const std::size_t size = size_word();
        if (n <= size) {
            shrink_to(n);
            return;
        }
        reserve(n);
        items_unpoison(data_ + size, (n - size) * sizeof(T));
        for (std::size_t k = size; k < n; ++k) data_[k] = T{};
        set_size(n);
    }
    // Appends [first, last), which must not be this array's own items.
    template <typename It>
    void append(It first, It last) {
        const auto n = static_cast<std::size_t>(std::distance(first, last));
        if (n == 0) return;
        const std::size_t size = size_word();
        if (size + n > room_word()) grow(size + n);
        items_unpoison(data_ + size, n * sizeof(T));
        for (T* out = data_ + size; first != last; ++first, ++out) *out = *first;
        set_size(size + n);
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

    // The run's prefix: its size, then its room, as two 32-bit words.
    std::uint32_t* words() const noexcept {
        return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(data_) - ItemStore::kPrefix);
    }
    std::uint32_t size_word() const noexcept { return words()[0]; }
    std::uint32_t room_word() const noexcept { return words()[1]; }
    // Only a run with room is written to: the empty runs are shared.
    void set_size(std::size_t n) noexcept { words()[0] = static_cast<std::uint32_t>(n); }

    void shrink_to(std::size_t n) noexcept {
        const std::size_t size = size_word();
        if (n == size) return;
        items_poison(data_ + n, (size - n) * sizeof(T));
        set_size(n);
    }
    void grow(std::size_t need) {
        // Doubling from four items, in powers of two so that a run given
        // back fits the next container that grows to that size.
        std::size_t cap = room_word() < 4 ? 4 : room_word();
        while (cap < need) cap *= 2;
        move_to(cap);
    }
    void move_to(std::size_t cap) {
        if (cap > kMost) throw std::bad_alloc();
        if (words() == detached_run) throw std::logic_error("items without a store");
        ItemStore& store = ItemStore::of(data_);
        const std::size_t size = size_word();
        const std::size_t room = room_word();
        if (room && store.extend(data_, room * sizeof(T), cap * sizeof(T))) {
            items_poison(data_ + room, (cap - room) * sizeof(T));
            words()[1] = static_cast<std::uint32_t>(cap);
            return;
        }
        T* fresh = static_cast<T*>(store.allocate(cap * sizeof(T)));
        if (room) {
            if (size) std::memcpy(static_cast<void*>(fresh), data_, size * sizeof(T));
            store.release(data_, room * sizeof(T));
        }
        items_poison(fresh + size, (cap - size) * sizeof(T));
        data_ = fresh;
        words()[0] = static_cast<std::uint32_t>(size);
        words()[1] = static_cast<std::uint32_t>(cap);
    }

    T* data_ = reinterpret_cast<T*>(reinterpret_cast<char*>(detached_run) + ItemStore::kPrefix);
};

static_assert(sizeof(ArenaArray<void*>) == sizeof(void*));

}  // namespace lumeridge::core
