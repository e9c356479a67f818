#include "core/render/size_bound.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/render/line_writer.h"
#include "core/render/numpy_repr.h"
#include "core/render/torch_repr.h"
#include "core/render/render.h"
#include "core/render/scalar_repr.h"
#include "core/value/memory_block.h"
#include "core/value/pointer_map.h"
#include "core/value/reference_walk.h"

namespace lumeridge::core::render {
namespace {

constexpr std::size_t kSaturated = std::numeric_limits<std::size_t>::max();

std::size_t add(std::size_t a, std::size_t b) { return a > kSaturated - b ? kSaturated : a + b; }

// Any container's text is at least two bytes: "[]", a bracket pair around
// its items, or a recursion marker.
constexpr std::size_t kLeastContainer = 2;

// "1.0", "inf", "nan"; the longest is "-2.2250738585072014e-308".
constexpr std::size_t kShortestFloat = 3;
constexpr std::size_t kLongestFloat = 24;

std::size_t small_int_width(std::int64_t i) {
    static constexpr std::uint64_t kPowersOf10[20] = {
        1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
        1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
        100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
        1000000000000000000ull, 10000000000000000000ull};
    const std::uint64_t magnitude = i < 0 ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
    // 1233 / 4096 is just above log10(2): the estimate is the digit count
    // or one less.
    const int estimate = ((64 - std::countl_zero(magnitude | 1)) * 1233) >> 12;
    const std::size_t digits = static_cast<std::size_t>(estimate) + (magnitude >= kPowersOf10[estimate]);
    return std::max<std::size_t>(digits, 1) + (i < 0);
}

std::size_t scalar_bound(const Value& v) {
    switch (v.kind) {
    case Kind::None: return 4;
    case Kind::Bool: return v.b ? 4 : 5;
    case Kind::Int:
        // sizeinbase is exact or one too many.
        return v.big ? mpz_sizeinbase(v.bigint->get_mpz_t(), 10) - 1 : small_int_width(v.i);
    case Kind::Float: return kShortestFloat;
    case Kind::Complex: return 2;  // "0j"
    // A repr never shortens a text: each character stands as itself or as a
    // longer escape. Byte strings are often binary, mostly escapes, so their
    // escapes are counted (not the quotes', which depend on the pieces).
    case Kind::Str: return add(v.s.size, 2);
    case Kind::Bytes: return add(bytes_counts(v.str()).base, 3);
    case Kind::ByteArray: return add(bytes_counts(v.str()).base, 14);
    // Names and objects take several forms: one byte at least. A numpy
    // value's text grows with the elements it shows.
    case Kind::Global: return 1;
    case Kind::Object:
        if (is_torch_value(v)) return torch_text_lower_bound(v);
        return is_numpy_value(v) ? numpy_text_lower_bound(v) : 1;
    default: return kLeastContainer;
    }
}

// A container is written in full wherever the renderer enters it from
// outside its strongly connected component: only a container that reaches
// back to it can stand on its path and turn it into a marker. So the bound of
// a container counts its children in other components at their own bound and
// those in its own component at the least any container takes. Tarjan's
// algorithm, run with an explicit stack, finishes components children first,
// which is the order the bounds need.
class Bounds {
public:
    std::size_t of(const Value& root) {
        if (!root.is_container()) return scalar_bound(root);
        visit(&root);
        // An object's fields can lead back to the containers around it, out
        // of this walk's sight, so the components above would not be the
        // real ones: claim nothing and leave such values to the renderer's
        // running check.
        if (saw_object_) return 1;
        return nodes_[*index_.find(&root)].bound;
    }

private:
    struct Node {
        const Value* v;
        std::uint32_t low;
        std::uint32_t component = kOpen;
        std::size_t bound = 0;
    };
    static constexpr std::uint32_t kOpen = std::numeric_limits<std::uint32_t>::max();

    struct Frame {
        std::uint32_t node;
        std::size_t next_child = 0;
    };

    std::uint32_t open(const Value* v) {
        auto id = static_cast<std::uint32_t>(nodes_.size());
        index_.insert(v, id);
        nodes_.push_back({v, id});
        open_.push_back(id);
        frames_.push_back({id});
        return id;
    }

    void visit(const Value* root) {
        open(root);
        while (!frames_.empty()) {
            Frame& f = frames_.back();
            const Value& v = *nodes_[f.node].v;
            if (f.next_child < child_count(v)) {
                const Value* c = child_at(v, f.next_child++);
                if (!c->is_container()) {
                    // An object array's elements are fields of a kind too.
                    saw_object_ = saw_object_ || (c->kind == Kind::Object && !is_torch_value(*c) &&
                                                  (!is_numpy_value(*c) || is_numpy_object_array(*c)));
                    continue;
                }
                const std::uint32_t* seen = index_.find(c);
                if (!seen) {
                    open(c);  // invalidates f
                } else if (nodes_[*seen].component == kOpen) {
                    nodes_[f.node].low = std::min(nodes_[f.node].low, *seen);
                }
                continue;
            }
            std::uint32_t id = f.node;
            frames_.pop_back();
            if (!frames_.empty()) {
                Node& parent = nodes_[frames_.back().node];
                parent.low = std::min(parent.low, nodes_[id].low);
            }
            if (nodes_[id].low == id) close_component(id);
        }
    }

    void close_component(std::uint32_t root) {
        // The component is the top of the open stack, down to its root.
        auto first = std::find(open_.rbegin(), open_.rend(), root).base() - 1;
        for (auto it = first; it != open_.end(); ++it) nodes_[*it].component = root;
        for (auto it = first; it != open_.end(); ++it) nodes_[*it].bound = container_bound(*it);
        open_.erase(first, open_.end());
    }

    std::size_t container_bound(std::uint32_t id) const {
        const Value& v = *nodes_[id].v;
        std::size_t n = child_count(v);
        // Brackets, two bytes between entries (", " or ",\n"), and ": " in
        // each mapping entry.
        std::size_t total = n == 0 ? kLeastContainer : 2 * n;
        for (std::size_t k = 0; k < n && total != kSaturated; ++k) {
            const Value* c = child_at(v, k);
            if (!c->is_container()) {
                total = add(total, scalar_bound(*c));
                continue;
            }
            const Node& cn = nodes_[*index_.find(c)];
            total = add(total, cn.component == nodes_[id].component ? kLeastContainer : cn.bound);
        }
        return total;
    }

    std::vector<Node, BlockAllocator<Node>> nodes_;
    PointerMap<std::uint32_t> index_;
    std::vector<std::uint32_t> open_;
    std::vector<Frame> frames_;
    bool saw_object_ = false;
};

// The bound summed over every reference, as the renderer writes them; each
// adds at least two bytes (a separator or a bracket pair), so a value whose
// shared parts repeat past the budget is caught either way. Empty when the
// walk ran out of budget.
std::optional<std::size_t> bound_by_references(const Value& root, WalkBudget budget, std::size_t stop_past,
                                               std::size_t& floats) {
    std::size_t total = 0;
    auto enter = [&](const Value& c, int) {
        std::size_t n = child_count(c);
        total = add(total, n == 0 ? kLeastContainer : 2 * n);
        return total > stop_past ? WalkStep::Stop : WalkStep::Enter;
    };
    auto leaf = [&](const Value& c, bool on_path) {
        total = add(total, on_path ? kLeastContainer : scalar_bound(c));
        floats += c.kind == Kind::Float;
        return total <= stop_past;
    };
    if (walk_references(root, budget, enter, leaf) == WalkEnd::OverBudget) return std::nullopt;
    return total;
}

}  // namespace

TextSizeBound text_size_bounds(const Value& v, WalkBudget budget, std::size_t stop_past) {
    TextSizeBound b;
    std::size_t floats = 0;
    if (!v.is_container()) {
        b.lower = scalar_bound(v);
        floats = v.kind == Kind::Float;
    } else if (std::optional<std::size_t> bound = bound_by_references(v, budget, stop_past, floats)) {
        b.lower = *bound;
    } else {
        b.lower = Bounds().of(v);
        floats = 0;
    }
    const std::size_t extra = floats > kSaturated / kLongestFloat ? kSaturated : floats * (kLongestFloat - kShortestFloat);
    b.to_reserve = add(b.lower, extra);
    return b;
}

std::size_t text_size_lower_bound(const Value& v, WalkBudget budget) { return text_size_bounds(v, budget).lower; }

void check_size_bound(const Value& v) {
    if (text_size_lower_bound(v) > kMaxRenderedBytes) throw_too_large();
}

}  // namespace lumeridge::core::render
