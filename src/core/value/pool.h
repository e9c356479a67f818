#pragma once
// Storage for many objects of one type that live and die together: chunks
// that double in size up to a few MiB, so a small arena stays small and a
// large one costs one allocation per few hundred thousand objects. Objects
// never move; all are destroyed with the pool.

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/value/memory_block.h"

namespace lumeridge::core {

template <typename T>
class Pool {
public:
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() {
        for (std::size_t k = 0; k < chunks_.size(); ++k) {
            T* data = chunks_[k].data;
            if constexpr (!std::is_trivially_destructible_v<T>) {
                std::size_t used = k + 1 == chunks_.size() ? static_cast<std::size_t>(next_ - data)
                                                           : chunks_[k].capacity;
                for (std::size_t i = 0; i < used; ++i) data[i].~T();
            }
            free_block(data, chunks_[k].capacity * sizeof(T));
        }
    }

    template <typename... Args>
    T* make(Args&&... args) {
        if (next_ == end_) grow();
        T* p = new (next_) T(std::forward<Args>(args)...);
        ++next_;
        ++count_;
        return p;
    }

    std::size_t size() const { return count_; }

private:
    static constexpr std::size_t kFirstBytes = std::size_t{4} << 10;
    static constexpr std::size_t kLastBytes = std::size_t{4} << 20;

    struct Chunk {
        T* data;
        std::size_t capacity;
    };

    void grow() {
        std::size_t bytes = chunks_.empty() ? kFirstBytes : std::min(2 * chunks_.back().capacity * sizeof(T), kLastBytes);
        std::size_t capacity = std::max<std::size_t>(1, bytes / sizeof(T));
        chunks_.reserve(chunks_.size() + 1);
        auto* data = static_cast<T*>(allocate_block(capacity * sizeof(T)));
        chunks_.push_back({data, capacity});
        next_ = data;
        end_ = data + capacity;
    }

    std::vector<Chunk> chunks_;
    T* next_ = nullptr;
    T* end_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace lumeridge::core
