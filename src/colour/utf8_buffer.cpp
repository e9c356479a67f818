#include "colour/utf8_buffer.h"

#include <mutex>
#include <vector>

namespace lumeridge {

namespace {

// A colouring and a tree rebuild may run at once; more than that never do.
constexpr std::size_t kKept = 2;

struct Pool {
    std::mutex mutex;
    std::vector<std::string> buffers;
};

Pool& pool() {
    static Pool p;
    return p;
}

}  // namespace

Utf8Buffer::Utf8Buffer() {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    if (!p.buffers.empty()) {
        text_ = std::move(p.buffers.back());
        p.buffers.pop_back();
    }
    text_.clear();
}

Utf8Buffer::~Utf8Buffer() {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    if (p.buffers.size() < kKept)
        p.buffers.push_back(std::move(text_));
}

}  // namespace lumeridge
