/*
 * Turns the torch calls and persistent IDs of a pickle into plain Objects without running torch. A
 * persistent ID is checked by parse_storage_id, and StorageLoad::load makes it a storage object
 * with a bounded range of bytes. A rebuild call goes from find_torch_call to build_torch_value,
 * which checks the arguments and copies the elements to show out of that storage straight away.
 * Bytes that hold a whole legacy stream are read by a nested read_pickle with storages of their
 * own. Input of the wrong form ends in an Error.
 */
#include "core/pickle/torch_values.h"

#include <algorithm>
#include <cstring>

#include "core/error.h"
#include "core/pickle/torch_legacy.h"
#include "core/value/python_ops.h"

namespace lumeridge::core::pickle_names {

namespace {

using Args = std::vector<Value*>;

struct Callable {
    std::string_view module;
    std::string_view name;
    TorchCall call;
};

constexpr Callable kCalls[] = {
    {"torch._utils", "_rebuild_tensor_v2", TorchCall::RebuildTensorV2},
    {"torch._utils", "_rebuild_tensor", TorchCall::RebuildTensor},
    {"torch._utils", "_rebuild_parameter", TorchCall::RebuildParameter},
    {"torch.storage", "_load_from_bytes", TorchCall::LoadFromBytes},
};

// The most elements a tensor's repr may show: all of a small tensor's, and
// for a summarised one 6 per dimension, which past a dozen dimensions would
// be more text than anyone reads.
constexpr std::uint64_t kMaxShown = std::uint64_t{1} << 20;

// The text starts with the callable's full name, as in "torch._utils._rebuild_tensor_v2: the size
// is not a tuple".
[[noreturn]] void refuse(const Value& callable, const std::string& why) {
    throw Error(callable.obj->module + "." + callable.obj->qualname + ": " + why);
}

// Only an Int that is not big has its value in i, so callers test this before they read i.
bool small_int(const Value* v) { return v->kind == Kind::Int && !v->big; }

// Zero is a valid entry. Negative ones are refused before the cast, which would turn them into
// huge unsigned sizes.
std::vector<std::uint64_t> sizes_of(const Value& callable, const Value* v, const char* what) {
    if (v->kind != Kind::Tuple) refuse(callable, std::string("the ") + what + " is not a tuple");
    std::vector<std::uint64_t> out;
    for (const Value* s : v->seq->items) {
        if (!small_int(s) || s->i < 0) refuse(callable, std::string("the ") + what + " holds a value that is no size");
        out.push_back(static_cast<std::uint64_t>(s->i));
    }
    return out;
}

// Reads the shown elements of a tensor over `storage` into one string.
std::string gather(const Value& callable, const ExternalBytes& bytes, const torch::Dtype& dtype,
                   std::uint64_t offset, const std::vector<std::uint64_t>& size,
                   const std::vector<std::uint64_t>& stride, bool summarised) {
    // The caller has already checked that the tensor has elements and that they lie inside the
    // storage. The result is packed in row-major order, whatever the strides are.
    const std::size_t dims = size.size();
    std::vector<std::vector<std::uint64_t>> kept(dims);
    std::uint64_t count = 1;
    for (std::size_t d = 0; d < dims; ++d) {
        kept[d] = torch::shown_indices(size[d], summarised);
        count *= kept[d].size();  // at most 6 per dimension once summarised
        // Checked after each factor, so count stays small enough for the next product. Seven long
        // dimensions give 6^7 = 279936 and pass; eight give 1679616 and are refused.
        if (count > kMaxShown) refuse(callable, "the tensor would show more than a million elements");
    }
    std::string out;
    out.resize(static_cast<std::size_t>(count) * dtype.itemsize);
    if (count == 0) return out;
    char* at = out.data();
    // Counts through kept positions, not element indices. Only the leading dimensions move; the
    // last is walked by the inner loop.
    std::vector<std::size_t> index(dims, 0);
    const std::uint64_t last_stride = dims ? stride[dims - 1] : 0;
    for (;;) {
        std::uint64_t base = offset;
        for (std::size_t d = 0; d + 1 < dims; ++d) base += kept[d][index[d]] * stride[d];
        // A tensor without dimensions is a single element at the offset.
        if (dims == 0) {
            bytes.read(base * dtype.itemsize, dtype.itemsize, at);
            at += dtype.itemsize;
        } else {
            // Runs of neighbouring indices along the last dimension, one read
            // each where the elements lie side by side.
            const auto& last = kept[dims - 1];
            std::size_t k = 0;
            while (k < last.size()) {
                std::size_t run = 1;
                // With stride 1 and indices 0, 1, 2, 7, 8, 9 this makes two reads of three
                // elements. With another stride each element is read alone, since its neighbours
                // in the tensor are not neighbours in the storage.
                if (last_stride == 1)
                    while (k + run < last.size() && last[k + run] == last[k] + run) ++run;
                const std::uint64_t first = base + last[k] * last_stride;
                bytes.read(first * dtype.itemsize, run * dtype.itemsize, at);
                at += run * dtype.itemsize;
                k += run;
            }
        }
        // The next combination of the leading dimensions.
        std::size_t d = dims > 0 ? dims - 1 : 0;
        bool more = false;
        // Works like an odometer: the innermost leading dimension goes up first, and one that runs
        // out returns to 0 and carries outwards. Two leading dimensions of 2 give (0,0), (0,1),
        // (1,0), (1,1), then no carry is left and the loop ends.
        while (d > 0) {
            --d;
            if (++index[d] < kept[d].size()) {
                more = true;
                break;
            }
            index[d] = 0;
        }
        if (!more) break;
    }
    return out;
}

Value* build_tensor(Value& callable, const Args& args, bool with_grad, Arena& arena) {
    // The form with requires_grad takes 6 or 7 arguments, the plain one 4 or 5. Those after the
    // ones used below are accepted but not read.
    const std::size_t need = with_grad ? 6 : 4;
    if (args.size() < need || args.size() > need + 1) refuse(callable, "the arguments are not of the form torch.save writes");
    const Value* storage = args[0];
    if (storage->kind != Kind::Object || storage->obj->form != ObjectForm::TorchStorage || !storage->obj->external)
        refuse(callable, "the first argument is no storage");
    // These are the arguments StorageLoad::load stored: dtype name, element count, key and
    // location.
    const auto& sa = storage->obj->args->seq->items;
    const torch::Dtype* dtype = torch::dtype_by_name(sa[0]->str());
    const auto storage_numel = static_cast<std::uint64_t>(sa[1]->i);
    if (!small_int(args[1]) || args[1]->i < 0) refuse(callable, "the storage offset is no size");
    const auto offset = static_cast<std::uint64_t>(args[1]->i);
    std::vector<std::uint64_t> size = sizes_of(callable, args[2], "size");
    std::vector<std::uint64_t> stride = sizes_of(callable, args[3], "stride");
    // gather indexes both lists with the same d, so they must be equally long.
    if (size.size() != stride.size()) refuse(callable, "the size and the stride differ in length");
    if (size.size() > 64) refuse(callable, "the tensor has more than 64 dimensions");
    bool requires_grad = false;
    if (with_grad) {
        if (args[4]->kind != Kind::Bool) refuse(callable, "requires_grad is not a bool");
        requires_grad = args[4]->b;
    }
    // Every element must lie inside the storage: the offset plus the
    // farthest step along each dimension, in 128 bits so that no claim can
    // wrap round.
    unsigned __int128 numel = 1, farthest = offset;
    for (std::size_t d = 0; d < size.size(); ++d) {
        numel *= size[d];
        // The cap is far above the summary threshold and leaves room to multiply by the next size.
        // A later dimension of 0 still brings numel to 0.
        if (numel > (static_cast<unsigned __int128>(1) << 64)) numel = static_cast<unsigned __int128>(1) << 64;
        // An empty dimension is skipped because size - 1 would wrap. Offset 2, size (2, 3) and
        // stride (3, 1) reach 2 + 3 + 2 = element 7, so the storage needs at least 8.
        if (size[d]) farthest += static_cast<unsigned __int128>(size[d] - 1) * stride[d];
    }
    if (numel > 0 && farthest >= storage_numel)
        refuse(callable, "the tensor reaches element " + std::to_string(static_cast<std::uint64_t>(
                             std::min<unsigned __int128>(farthest, UINT64_MAX))) +
                             " of a storage of " + std::to_string(storage_numel) + " elements");
    // An empty tensor reads nothing, so its offset may stand exactly at the storage's end.
    if (numel == 0 && offset > storage_numel) refuse(callable, "the storage offset lies past the storage");
    const bool summarised = numel > torch::kSummaryThreshold;
    std::string shown = numel == 0 ? std::string()
                                   : gather(callable, *storage->obj->external, *dtype, offset, size, stride, summarised);
    Value* shape = arena.tuple();
    for (std::uint64_t s : size) shape->seq->items.push_back(arena.integer(static_cast<std::int64_t>(s)));
    Value* t = arena.object(&callable, ObjectForm::TorchTensor);
    // tensor_of takes these by position, so the order must stay the same in both. The dtype and
    // location values are shared with the storage object, not made anew.
    t->obj->args = arena.tuple({sa[0], shape, arena.bytes(shown), arena.boolean(requires_grad), sa[3]});
    return t;
}

Value* build_parameter(Value& callable, const Args& args, Arena& arena) {
    if (args.size() != 3 || args[0]->kind != Kind::Object || args[0]->obj->form != ObjectForm::TorchTensor ||
        args[1]->kind != Kind::Bool)
        refuse(callable, "the arguments are not a tensor, requires_grad and hooks");
    const auto& ta = args[0]->obj->args->seq->items;
    // A new tensor object is made so that the parameter's requires_grad replaces the tensor's own
    // without changing the object passed in, which the pickle may refer to elsewhere. The elements
    // already gathered are shared, and the hooks are not read.
    Value* tensor = arena.object(args[0]->obj->callable, ObjectForm::TorchTensor);
    tensor->obj->args = arena.tuple({ta[0], ta[1], ta[2], args[1], ta[4]});
    Value* p = arena.object(&callable, ObjectForm::TorchParameter);
    p->obj->args = arena.tuple({tensor});
    return p;
}

Value* load_from_bytes(Value& callable, const Args& args, Arena& arena) {
    if (args.size() != 1 || args[0]->kind != Kind::Bytes) refuse(callable, "the argument is not bytes");
    // The bytes live in the arena, as long as anything read from them.
    std::string_view data = args[0]->str();
    struct InMemory : ByteSource {
        std::string_view bytes;
        std::string_view room() const override { return bytes; }
        std::size_t ready() const override { return bytes.size(); }
        // The whole data is there from the start, so there is nothing to bring in.
        void bring(std::size_t) override {}
    } source;
    source.bytes = data;
    struct Range : ExternalBytes {
        std::string_view bytes;
        std::uint64_t size() const override { return bytes.size(); }
        void read(std::uint64_t at, std::size_t n, char* out) const override {
            if (at > bytes.size() || n > bytes.size() - at) throw Error("a read past the end of the bytes");
            std::memcpy(out, bytes.data() + at, n);
        }
    };
    auto range = std::make_shared<Range>();
    range->bytes = data;
    try {
        // The constructor reads the object once for the layout; the read below makes the lasting
        // values in the caller's arena. legacy must live through that read, because options points
        // at its storages.
        torch::LegacyStream legacy(source, range);
        ReadOptions options;
        options.highest_protocol = 5;
        options.persistent = &legacy.storages();
        return read_pickle(source, legacy.object_start(), arena, nullptr, options);
    } catch (const Error& e) {
        // The inner message is kept behind the outer callable's name, which shows that the failure
        // lies in the nested data.
        refuse(callable, std::string("the saved storage can't be read: ") + e.what());
    }
}

}  // namespace

// Module and name must both match exactly. The pointer leads into the static table, and null means
// the global is not one of these calls.
const TorchCall* find_torch_call(std::string_view module, std::string_view name) {
    for (const Callable& c : kCalls)
        if (c.module == module && c.name == name) return &c.call;
    return nullptr;
}

Value* build_torch_value(Value& callable, TorchCall call, const std::vector<Value*>& args, const Value* kwargs,
                         Arena& arena) {
    // No keyword arguments may come as null or as an empty dict.
    if (kwargs && !(kwargs->kind == Kind::Dict && kwargs->dict->entries.empty()))
        refuse(callable, "keyword arguments are not rebuilt");
    switch (call) {
    case TorchCall::RebuildTensorV2: return build_tensor(callable, args, true, arena);
    case TorchCall::RebuildTensor: return build_tensor(callable, args, false, arena);
    case TorchCall::RebuildParameter: return build_parameter(callable, args, arena);
    case TorchCall::LoadFromBytes: return load_from_bytes(callable, args, arena);
    }
    // Reached only by a call value that matches no case above.
    refuse(callable, "not rebuilt");
}

}  // namespace lumeridge::core::pickle_names

namespace lumeridge::core::torch {

namespace {

[[noreturn]] void not_torch(const std::string& why) {
    throw Error("the persistent ID is not a torch storage's: " + why);
}

// Accepts 0 up to the largest signed 64-bit value, so the cast keeps the number as it is.
std::uint64_t count_of(const Value* v, const char* what) {
    if (v->kind != Kind::Int || v->big || v->i < 0) not_torch(std::string(what) + " is no count");
    return static_cast<std::uint64_t>(v->i);
}

}  // namespace

StorageId parse_storage_id(const Value& id) {
    if (id.kind != Kind::Tuple) not_torch(std::string("it is a '") + kind_type_name(id.kind) + "' value, not a tuple");
    const auto& t = id.seq->items;
    if (t.size() != 5 && t.size() != 6) not_torch("it does not hold 5 or 6 items");
    if (t[0]->kind != Kind::Str || t[0]->str() != "storage") not_torch("it does not start with 'storage'");
    StorageId s;
    if (t[1]->kind != Kind::Global || t[1]->obj->module != "torch") not_torch("the storage type is no torch storage class");
    s.dtype = dtype_by_storage(t[1]->obj->qualname);
    if (!s.dtype) not_torch("the storage type torch." + t[1]->obj->qualname + " is not read");
    if (t[2]->kind != Kind::Str) not_torch("the key is not a str");
    if (t[3]->kind != Kind::Str) not_torch("the location is not a str");
    s.key = t[2]->str();
    s.location = t[3]->str();
    s.numel = count_of(t[4], "the size");
    // The sixth item may be absent or None, and then the ID stands for the whole storage. The
    // view's own key is only checked to be a str.
    if (t.size() == 6 && t[5]->kind != Kind::None) {
        const Value& view = *t[5];
        if (view.kind != Kind::Tuple || view.seq->items.size() != 3 || view.seq->items[0]->kind != Kind::Str)
            not_torch("the view is not (key, offset, size)");
        s.view = true;
        s.view_offset = count_of(view.seq->items[1], "the view offset");
        s.view_numel = count_of(view.seq->items[2], "the view size");
        // The offset is tested first so that the subtraction can't wrap. In a storage of 10
        // elements, offset 4 with size 6 fits and size 7 is refused.
        if (s.view_offset > s.numel || s.view_numel > s.numel - s.view_offset)
            not_torch("the view reaches outside its storage");
    }
    return s;
}

Value* StorageLoad::load(Value& id, Arena& arena) {
    StorageId s = parse_storage_id(id);
    // Storages are kept by key, so every later ID with the same key shares the bytes found the
    // first time. The lookup adds an empty entry, which root_bytes then fills.
    auto& root = roots_[s.key];
    if (!root) {
        root = root_bytes(s);
        // The division rounds down, so a partial element doesn't count: 10 bytes hold 2 float32
        // elements. Later IDs are checked too, as they may claim another count or type.
        if (root->size() / s.dtype->itemsize < s.numel)
            throw Error("the storage '" + s.key + "' holds " + std::to_string(root->size()) + " bytes, fewer than its " +
                        std::to_string(s.numel) + " elements of " + std::string(s.dtype->name) + " take");
    } else if (root->size() / s.dtype->itemsize < s.numel) {
        throw Error("the storage '" + s.key + "' is named again with more elements than it holds");
    }
    std::uint64_t first = 0, numel = s.numel;
    if (s.view) {
        first = s.view_offset;
        numel = s.view_numel;
    }
    struct Slice : ExternalBytes {
        std::shared_ptr<const ExternalBytes> base;
        std::uint64_t at, n;
        std::uint64_t size() const override { return n; }
        void read(std::uint64_t from, std::size_t k, char* out) const override {
            if (from > n || k > n - from) throw Error("a read past the end of the storage");
            base->read(at + from, k, out);
        }
    };
    auto slice = std::make_shared<Slice>();
    slice->base = root;
    // The range lies within s.numel elements, which the check above showed to fit in the root's
    // bytes, so neither product can overflow.
    slice->at = first * s.dtype->itemsize;
    slice->n = numel * s.dtype->itemsize;
    Value* o = arena.object(id.seq->items[1], ObjectForm::TorchStorage);
    // The count is the view's where there is one, so build_tensor measures a tensor's offset from
    // the view's start.
    o->obj->args = arena.tuple({arena.str(s.dtype->name), arena.integer(static_cast<std::int64_t>(numel)),
                                arena.str(s.key), arena.str(s.location)});
    // The arena keeps the slice, and the slice shares the root, so the bytes stay readable after
    // this loader is gone.
    o->obj->external = arena.keep(std::move(slice));
    return o;
}

}  // namespace lumeridge::core::torch
