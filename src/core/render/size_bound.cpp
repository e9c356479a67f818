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
    case Kind::Str: return add(v.str().size(), 2);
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

// Objects whose fields the renderer writes as it writes a container's
// items: instances, and the library containers.
bool writes_fields(const Value& v) {
    if (v.kind != Kind::Object) return false;
    switch (v.obj->form) {
    case ObjectForm::Instance:
    case ObjectForm::OrderedDict:
    case ObjectForm::DefaultDict:
    case ObjectForm::Counter:
    case ObjectForm::Deque: return true;
    default: return false;
    }
}

// BUILD's (dict, slots) pair, each part a dict or None.
bool is_slots_pair(const Value& state) {
    if (state.kind != Kind::Tuple || state.seq->items.size() != 2) return false;
    for (const Value* part : state.seq->items)
        if (part->kind != Kind::None && part->kind != Kind::Dict) return false;
    return true;
}

// What the walk below measures once each: containers and objects.
bool is_node(const Value& v) { return v.is_container() || v.kind == Kind::Object; }

// Every value the renderer may enter from a node. For an object that is
// whatever it holds, in whichever form it is written: an edge the renderer
// never follows can only merge components, which lowers bounds.
constexpr std::size_t kObjectEdges = 6;

std::size_t edge_count(const Value& v) { return v.kind == Kind::Object ? kObjectEdges : child_count(v); }

const Value* edge_at(const Value& v, std::size_t k) {
    if (v.kind != Kind::Object) return child_at(v, k);
    const ObjectData& o = *v.obj;
    const Value* edges[kObjectEdges] = {o.callable, o.args, o.kwargs, o.state, o.list_items, o.dict_items};
    return edges[k];
}

// A node is written in full wherever the renderer enters it from outside
// its strongly connected component: only a node that reaches back to it can
// stand on its path and turn it into a marker. So the bound of a node counts
// its children in other components at their own bound and those in its own
// component at the least any container takes. Tarjan's algorithm, run with
// an explicit stack, finishes components children first, which is the order
// the bounds need. Each node is measured once, however often it is shared,
// and nodes measured stay measured for later roots.
class Bounds {
public:
    // Empty when the value holds an object array, whose elements this walk
    // does not model, or when the nodes measured so far pass node_cap.
    std::optional<std::size_t> of(const Value& root, std::size_t node_cap = kSaturated) {
        if (!is_node(root)) return scalar_bound(root);
        if (unmodelled_) return std::nullopt;
        if (const std::uint32_t* seen = index_.find(&root)) {
            if (nodes_[*seen].component != kOpen) return nodes_[*seen].bound;
            return std::nullopt;  // left open when a walk stopped at its cap
        }
        if (over_cap_) return std::nullopt;
        visit(&root, node_cap);
        if (unmodelled_ || over_cap_) return std::nullopt;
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
        std::size_t next_edge = 0;
    };

    void open(const Value* v) {
        auto id = static_cast<std::uint32_t>(nodes_.size());
        index_.insert(v, id);
        nodes_.push_back({v, id});
        open_.push_back(id);
        frames_.push_back({id});
        unmodelled_ = unmodelled_ || is_numpy_object_array(*v);
    }

    void visit(const Value* root, std::size_t node_cap) {
        open(root);
        while (!frames_.empty()) {
            Frame& f = frames_.back();
            const Value& v = *nodes_[f.node].v;
            if (f.next_edge < edge_count(v)) {
                const Value* c = edge_at(v, f.next_edge++);
                if (!c || !is_node(*c)) continue;
                const std::uint32_t* seen = index_.find(c);
                if (!seen) {
                    if (nodes_.size() >= node_cap) {
                        over_cap_ = true;
                        return;
                    }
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
        for (auto it = first; it != open_.end(); ++it) nodes_[*it].bound = node_bound(*it);
        open_.erase(first, open_.end());
    }

    // What c adds to the text of a node of `component` that writes it.
    std::size_t part(const Value* c, std::uint32_t component) const {
        if (!c) return 0;
        if (!is_node(*c)) return scalar_bound(*c);
        const Node& n = nodes_[*index_.find(c)];
        return n.component == component ? kLeastContainer : n.bound;
    }

    bool in(const Value* c, std::uint32_t component) const {
        return is_node(*c) && nodes_[*index_.find(c)].component == component;
    }

    // A dict's values, each written whether the dict stands as one field or
    // its entries as several; a dict that may stand on the path is written
    // as a marker instead.
    std::size_t values_part(const Value* d, std::uint32_t component) const {
        if (in(d, component)) return kLeastContainer;
        std::size_t total = 0;
        for (const DictEntry& e : d->dict->entries) total = add(total, part(e.value, component));
        return total;
    }

    std::size_t entries_part(const Value* d, std::uint32_t component) const {
        if (!d) return 0;
        if (in(d, component)) return kLeastContainer;
        std::size_t total = 0;
        for (const DictEntry& e : d->dict->entries)
            total = add(total, add(part(e.key, component), part(e.value, component)));
        return total;
    }

    std::size_t items_part(const Value* l, std::uint32_t component) const {
        if (!l) return 0;
        if (in(l, component)) return kLeastContainer;
        std::size_t total = 0;
        for (const Value* item : l->seq->items) total = add(total, part(item, component));
        return total;
    }

    // An instance: its name and parentheses, then its fields (object_form.h)
    // without their keywords and separators. The state's shapes are those
    // describe_object takes apart.
    std::size_t instance_bound(const ObjectData& o, std::uint32_t component) const {
        std::size_t total = std::max<std::size_t>(o.qualname.size(), 1) + 2;
        if (o.args)
            for (const Value* a : o.args->seq->items) total = add(total, part(a, component));
        if (o.kwargs) total = add(total, values_part(o.kwargs, component));
        total = add(total, part(o.list_items, component));
        total = add(total, part(o.dict_items, component));
        const Value* state = o.state;
        if (!state) return total;
        if (state->kind == Kind::Dict) return add(total, values_part(state, component));
        if (!is_slots_pair(*state)) return add(total, part(state, component));
        if (in(state, component)) return add(total, kLeastContainer);
        for (const Value* p : state->seq->items)
            if (p->kind == Kind::Dict) total = add(total, values_part(p, component));
        return total;
    }

    std::size_t object_bound(const Value& v, std::uint32_t component) const {
        const ObjectData& o = *v.obj;
        switch (o.form) {
        case ObjectForm::Instance: return instance_bound(o, component);
        case ObjectForm::OrderedDict:
        case ObjectForm::DefaultDict:
        case ObjectForm::Counter: return add(kLeastContainer, entries_part(o.dict_items, component));
        case ObjectForm::Deque: return add(kLeastContainer, items_part(o.list_items, component));
        default: return scalar_bound(v);
        }
    }

    std::size_t node_bound(std::uint32_t id) const {
        const Value& v = *nodes_[id].v;
        const std::uint32_t component = nodes_[id].component;
        if (v.kind == Kind::Object) return object_bound(v, component);
        std::size_t n = child_count(v);
        // Brackets, two bytes between entries (", " or ",\n"), and ": " in
        // each mapping entry.
        std::size_t total = n == 0 ? kLeastContainer : 2 * n;
        for (std::size_t k = 0; k < n && total != kSaturated; ++k) total = add(total, part(child_at(v, k), component));
        return total;
    }

    std::vector<Node, BlockAllocator<Node>> nodes_;
    PointerMap<std::uint32_t> index_;
    std::vector<std::uint32_t> open_;
    std::vector<Frame> frames_;
    bool unmodelled_ = false;
    bool over_cap_ = false;
};

// How many nodes the quick walk has measured once each for the objects it
// meets, at most: enough for a shared value's few, while the fields of
// millions of distinct instances cost nothing to count for nothing. Past
// it an object counts one byte, and the renderer's running check stops a
// text that is too large.
constexpr std::size_t kObjectNodes = std::size_t{1} << 16;

// What an object adds where the renderer writes it: its fields' bounds for
// the objects that write fields, measured once each by `shared`.
std::size_t object_part(const Value& c, Bounds& shared) {
    if (writes_fields(c))
        if (std::optional<std::size_t> b = shared.of(c, kObjectNodes)) return *b;
    return scalar_bound(c);
}

// How far the quick walk goes before it asks whether the value is shared:
// a value of distinct parts holds as many nodes as the walk enters, a
// shared one far fewer.
constexpr std::size_t kProbeContainers = std::size_t{1} << 16;
constexpr std::size_t kProbeReferences = std::size_t{1} << 20;

// The bound summed over every reference, as the renderer writes them; each
// adds at least two bytes (a separator or a bracket pair), so a value whose
// shared parts repeat past the budget is caught either way. The walk is
// walk_references' (reference_walk.h), with each container's children read
// in one loop. Once it has entered kProbeContainers containers or passed
// kProbeReferences references it asks, once, whether the value holds no
// more nodes than that: if so the value is shared and `few` has its bound
// from each node once. That question costs a walk over as many nodes, so
// it is asked only once the walk has met a container it entered before,
// which a value of distinct parts never does: a small table remembers the
// containers entered lately, one per slot. Empty when the walk ran out of
// budget.
std::optional<std::size_t> bound_by_references(const Value& root, WalkBudget budget, std::size_t stop_past,
                                               std::size_t& floats, Bounds& objects, Bounds* few,
                                               bool& from_few, bool& markers) {
    std::size_t total = 0;
    floats = 0;
    from_few = false;
    // Whether the text may hold a recursion marker: a container met on its
    // path, one too deep to enter, or an object, whose insides are not
    // walked here.
    markers = false;
    auto opened = [&](const Value& c) {
        const std::size_t n = child_count(c);
        total = add(total, n == 0 ? kLeastContainer : 2 * n);
        return total <= stop_past;
    };
    if (!opened(root)) return total;
    struct Frame {
        const Value* v;
        std::size_t next;
        std::size_t count;
    };
    Ancestors path;
    std::vector<Frame> frames;
    path.push(&root);
    frames.push_back({&root, 0, child_count(root)});
    std::size_t visits = 0;
    std::size_t entered = 0;
    bool probed = few == nullptr;
    bool repeated = false;
    constexpr std::size_t kRecent = 4096;  // a power of 2
    std::vector<const Value*> recent(few ? kRecent : 0);
    auto shared = [&]() {
        probed = true;
        std::optional<std::size_t> bound = few->of(root, kProbeContainers);
        from_few = bound.has_value();
        return bound;
    };
    while (!frames.empty()) {
        Frame& f = frames.back();
        const Value& v = *f.v;
        std::size_t k = f.next;
        const std::size_t n = f.count;
        // The leaves up to the next container, if any.
        const Value* inner = nullptr;
        const DictEntry* entries = v.kind == Kind::Dict ? v.dict->entries.data() : nullptr;
        Value* const* items = entries ? nullptr : v.seq->items.data();
        for (; k < n; ++k) {
            const Value* c = entries ? (k & 1 ? entries[k >> 1].value : entries[k >> 1].key) : items[k];
            if (++visits > budget.references) return std::nullopt;
            if (visits > kProbeReferences && repeated && !probed && budget.references > kProbeReferences)
                if (std::optional<std::size_t> bound = shared()) return bound;
            if (c->is_container()) {
                inner = c;
                ++k;
                break;
            }
            markers = markers || c->kind == Kind::Object;
            total = add(total, c->kind == Kind::Object ? object_part(*c, objects) : scalar_bound(*c));
            floats += c->kind == Kind::Float;
            if (total > stop_past) return total;
        }
        f.next = k;
        if (!inner) {
            frames.pop_back();
            path.pop();
            continue;
        }
        if (path.contains(inner)) {
            markers = true;
            total = add(total, kLeastContainer);
            if (total > stop_past) return total;
            continue;
        }
        if (!opened(*inner)) return total;
        const std::size_t depth = frames.size() + 1;
        if (depth > static_cast<std::size_t>(kMaxNesting)) {
            markers = true;
            continue;
        }
        if (++entered > budget.containers) return std::nullopt;
        if (!probed) {
            const Value*& slot = recent[static_cast<std::size_t>(
                (reinterpret_cast<std::uintptr_t>(inner) >> 4) * 0x9E3779B97F4A7C15ull >> 52) & (kRecent - 1)];
            repeated = repeated || slot == inner;
            slot = inner;
            if (repeated && entered > kProbeContainers && budget.containers > kProbeContainers)
                if (std::optional<std::size_t> bound = shared()) return bound;
        }
        path.push(inner);
        frames.push_back({inner, 0, child_count(*inner)});  // invalidates f
    }
    return total;
}

}  // namespace

TextSizeBound text_size_bounds(const Value& v, WalkBudget budget, std::size_t stop_past) {
    TextSizeBound b;
    std::size_t floats = 0;
    Bounds objects;
    if (!v.is_container()) {
        b.lower = v.kind == Kind::Object ? object_part(v, objects) : scalar_bound(v);
        b.no_recursion = v.kind != Kind::Object;
        floats = v.kind == Kind::Float;
    } else {
        Bounds few;
        bool from_few = false;
        bool markers = true;
        std::optional<std::size_t> bound =
            bound_by_references(v, budget, stop_past, floats, objects, &few, from_few, markers);
        if (from_few) {
            b.lower = *bound;
            b.to_reserve = *bound;
            return b;
        }
        if (bound) {
            b.lower = *bound;
            // A walk that stopped early saw only part of the value.
            b.no_recursion = !markers && b.lower <= stop_past;
        } else {
            // Claims nothing where it can't model the value.
            b.lower = Bounds().of(v).value_or(1);
            floats = 0;
        }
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
