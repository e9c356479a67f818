/*
 * Decides whether containers nest deeper than a limit, in up to two passes that use no recursion.
 * A bounded walk over the references settles the simpler values; if it runs out of budget, a
 * depth-first pass takes over, with its own stack of frames and a map from each larger container
 * to its height. While a container is still open the map holds kOnPath for it, which is how a
 * cycle is noticed.
 */
#include "core/pickle/nesting.h"

#include <algorithm>
#include <vector>

#include "core/value/pointer_map.h"
#include "core/value/reference_walk.h"

namespace lumeridge::core {

namespace {

// Containers up to this size with no container inside are common (records)
// and cheap to rescan, so they skip the bookkeeping of the shared-value map.
constexpr std::size_t kSmallLeaf = 16;

bool is_small_leaf(const Value& v) {
    std::size_t n = child_count(v);
    if (n > kSmallLeaf) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (child_at(v, i)->is_container()) return false;
    return true;
}

struct Frame {
    const Value* v;
    std::size_t next;
    int height;  // 1 + the greatest height below, so far
};

constexpr int kOnPath = -1;

}  // namespace

bool nesting_exceeds(const Value& root, int limit, WalkBudget budget) {
    if (!root.is_container()) return false;
    // root is a container itself, so it already makes a chain of one.
    if (limit < 1) return true;
    if (limit <= kMaxNesting) {
        auto enter = [&](const Value& c, int depth) {
            if (depth > limit) return WalkStep::Stop;
            return is_small_leaf(c) ? WalkStep::Skip : WalkStep::Enter;
        };
        auto leaf = [](const Value&, bool) { return true; };
        switch (walk_references(root, budget, enter, leaf)) {
        case WalkEnd::Done: return false;
        case WalkEnd::Stopped: return true;
        // Undecided: the pass below starts again from root.
        case WalkEnd::OverBudget: break;
        }
    }
    PointerMap<int> height_of;
    std::vector<Frame> path;
    path.push_back({&root, 0, 1});
    height_of.insert(&root, kOnPath);
    while (!path.empty()) {
        Frame& top = path.back();
        if (top.next < child_count(*top.v)) {
            const Value* child = child_at(*top.v, top.next++);
            if (!child->is_container()) continue;
            int h;
            if (is_small_leaf(*child)) {
                h = 1;
            } else if (const int* known = height_of.find(child)) {
                // The child is still open further up the path, so this reference closes a cycle
                // and adds no height.
                if (*known == kOnPath) continue;
                h = *known;
            } else {
                // The child would stand at level path.size() + 1: with limit 3 and three frames
                // open, a fourth is too deep.
                if (static_cast<int>(path.size()) >= limit) return true;
                height_of.insert(child, kOnPath);
                // Growing path can move its frames and leave top dangling, so the loop starts over
                // at once.
                path.push_back({child, 0, 1});
                continue;
            }
            top.height = std::max(top.height, h + 1);
            if (top.height > limit) return true;
            continue;
        }
        int h = top.height;
        *height_of.find(top.v) = h;
        path.pop_back();
        if (!path.empty()) {
            path.back().height = std::max(path.back().height, h + 1);
            if (path.back().height > limit) return true;
        }
    }
    return false;
}

}  // namespace lumeridge::core
