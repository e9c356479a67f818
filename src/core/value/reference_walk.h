#pragma once
// A walk over a value the way the renderer writes it: every reference to a
// container is entered, however often the container is shared, except a
// container met again on its own path (the renderer writes a marker there).
// Without a table of seen containers it costs a few nanoseconds per
// reference, which makes it the fast way to measure a value made of distinct
// parts. Shared parts can denote far more references than the value holds,
// so the walk gives up after a budget of references and of containers
// entered; the caller then falls back to a walk that measures each shared
// container once.

#include <cstddef>
#include <vector>

#include "core/value/ancestors.h"
#include "core/value/value.h"

namespace lumeridge::core {

enum class WalkStep { Enter, Skip, Stop };
enum class WalkEnd { Done, Stopped, OverBudget };

// Far more than a value of distinct parts a few hundred megabytes large
// holds; a tenth of a second or so of walking when shared parts repeat.
struct WalkBudget {
    std::size_t references = std::size_t{64} << 20;
    std::size_t containers = std::size_t{4} << 20;
};

inline std::size_t child_count(const Value& v) {
    return v.kind == Kind::Dict ? 2 * v.dict->entries.size() : v.seq->items.size();
}

inline const Value* child_at(const Value& v, std::size_t k) {
    if (v.kind == Kind::Dict) {
        const DictEntry& e = v.dict->entries[k / 2];
        return k % 2 ? e.value : e.key;
    }
    return v.seq->items[k];
}

// root must be a container. For every container reached, enter(container,
// depth) says whether to go inside it (the root is at depth 1; nothing deeper
// than kMaxNesting is entered, whatever enter says); every other child goes
// to leaf(child, on_path), where on_path marks a container met again on its
// own path. Either may stop the walk.
template <class Enter, class Leaf>
WalkEnd walk_references(const Value& root, WalkBudget budget, Enter enter, Leaf leaf) {
    struct Frame {
        const Value* v;
        std::size_t next;
        std::size_t count;
    };
    Ancestors path;
    std::vector<Frame> frames;
    switch (enter(root, 1)) {
    case WalkStep::Stop: return WalkEnd::Stopped;
    case WalkStep::Skip: return WalkEnd::Done;
    case WalkStep::Enter: break;
    }
    path.push(&root);
    frames.push_back({&root, 0, child_count(root)});
    std::size_t visits = 0;
    std::size_t entered = 0;
    while (!frames.empty()) {
        Frame& f = frames.back();
        if (f.next == f.count) {
            frames.pop_back();
            path.pop();
            continue;
        }
        if (++visits > budget.references) return WalkEnd::OverBudget;
        const Value* c = child_at(*f.v, f.next++);
        if (!c->is_container()) {
            if (!leaf(*c, false)) return WalkEnd::Stopped;
            continue;
        }
        if (path.contains(c)) {
            if (!leaf(*c, true)) return WalkEnd::Stopped;
            continue;
        }
        const int depth = static_cast<int>(frames.size()) + 1;
        WalkStep step = enter(*c, depth);
        if (step == WalkStep::Stop) return WalkEnd::Stopped;
        if (step == WalkStep::Skip || depth > kMaxNesting) continue;
        if (++entered > budget.containers) return WalkEnd::OverBudget;
        path.push(c);
        frames.push_back({c, 0, child_count(*c)});
    }
    return WalkEnd::Done;
}

}  // namespace lumeridge::core
