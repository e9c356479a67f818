/*
 * Walks a value recursively and emits the pickle opcodes that rebuild it, operands before the
 * opcode that uses them. Scalars go straight to PickleOutput, while containers are first looked up
 * by address in PointerMemo: one already written becomes a memo reference, which keeps sharing and
 * cycles. Lists and dicts enter the memo while still empty and are filled afterwards; tuples,
 * sets, frozensets and bytearrays enter it once built. PointerMemo numbers its entries in the
 * order they are added, so an index it hands out has to reach the output with a memo put before
 * anything refers to it.
 */
#include "core/pickle/writer.h"

#include <cstring>
#include <vector>

#include "core/error.h"
#include "core/pickle/opcodes.h"
#include "core/pickle/pickle_output.h"

namespace lumeridge::core {

namespace {

using namespace pickle_op;

// CPython batches APPENDS and SETITEMS by this many items; any size works.
constexpr std::size_t kBatch = 1000;
// Self-containing tuples are entered twice before their memo entry exists,
// so the writer follows up to twice the reader's nesting limit.
constexpr int kMaxWriteDepth = 2 * kMaxNesting;

// Memo of the containers written so far: open addressing on the address,
// since a node-based map costs an allocation per container and dominates
// the time of writing many small records.
class PointerMemo {
public:
    // The slot count must stay a power of two, because positions are wrapped with slots_.size() -
    // 1 as a mask; starting at 1024 and doubling in grow keeps it so.
    PointerMemo() : slots_(1024) {}

    // The memo index of v, or -1.
    std::int64_t find(const Value* v) const {
        // Linear probing ends because add keeps at least half of the slots empty, so a search for
        // an absent address reaches a null key.
        for (std::size_t i = slot(v);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].key == v) return slots_[i].index;
            if (!slots_[i].key) return -1;
        }
    }

    // Adds v, which must not be present, and returns its index.
    std::uint32_t add(const Value* v) {
        // The entry about to be added is counted too: 1024 slots take 512 entries, and the 513th
        // gives 1026 > 1024 and doubles the table.
        if ((count_ + 1) * 2 > slots_.size()) grow();
        auto idx = static_cast<std::uint32_t>(count_++);
        insert(v, idx);
        return idx;
    }

private:
    struct Slot {
        const Value* key = nullptr;
        std::uint32_t index = 0;
    };

    std::size_t slot(const Value* v) const {
        // Aligned addresses share zero low bits, which would crowd a plain mask; the
        // multiplication carries the address into the upper half, and the shift takes that half.
        auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(v)) * 0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>(h >> 32) & (slots_.size() - 1);
    }

    void insert(const Value* v, std::uint32_t idx) {
        std::size_t i = slot(v);
        while (slots_[i].key) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = {v, idx};
    }

    void grow() {
        // After the swap old holds the filled slots and slots_ the empty ones, twice as many.
        // Entries are placed anew because the mask has changed, but keep their index, which the
        // output already uses.
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.key) insert(s.key, s.index);
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

class Pickler {
public:
    explicit Pickler(PickleOutput& out) : out_(out) {}

    void run(const Value& root) {
        out_.ops(PROTO, static_cast<std::uint8_t>(kWriteProtocol));
        save(root, 0);
        out_.op(STOP);
        out_.flush_all();
    }

private:
    void op(std::uint8_t b) { out_.op(b); }

    void save_int(const Value& v) {
        if (v.big) out_.big_integer(*v.bigint);
        else out_.integer(v.i);
    }
    void save_float(double d) { out_.floating(d); }
    void save_str(std::string_view s) { out_.str(s); }
    void save_bytes(std::string_view s) { out_.bytes(s); }
    void global(std::string_view name) { out_.builtin(name); }
    void maybe_flush() { out_.flush(); }

    void put(const Value& v) { put_index(memo_.add(&v)); }
    void put_index(std::uint32_t idx) { out_.memo_put(idx); }
    void get(std::uint32_t idx) { out_.memo_get(idx); }
    // Writes a reference and returns true when v was written before. Identity is the address, so
    // two equal but separate lists are both written in full.
    bool memoized(const Value& v) {
        std::int64_t idx = memo_.find(&v);
        if (idx < 0) return false;
        get(static_cast<std::uint32_t>(idx));
        return true;
    }

    // Appends the items to the list on top of the unpickling stack. A batch of one needs no MARK:
    // 2001 items make two APPENDS batches of 1000 and a final APPEND.
    void save_items(std::span<Value* const> items, int depth) {
        for (std::size_t i = 0; i < items.size(); i += kBatch) {
            std::size_t end = std::min(items.size(), i + kBatch);
            if (end - i > 1) op(MARK);
            for (std::size_t j = i; j < end; ++j) save(*items[j], depth);
            op(end - i > 1 ? APPENDS : APPEND);
        }
    }

    void save_tuple(const Value& v, int depth) {
        const auto& items = v.seq->items;
        if (items.empty()) {
            op(EMPTY_TUPLE);
            return;
        }
        std::size_t n = items.size();
        if (n > 3) op(MARK);
        // A tuple can be built only once its elements exist, so a cycle through it enters this
        // method twice. For t = ([t],) the list is memoized first; the inner visit to t refers to
        // that list, then builds and memoizes the tuple. The outer visit pops its one element and
        // fetches the inner tuple.
        for (const Value* item : items) save(*item, depth);
        // An element may have referred back to this tuple, which then got
        // written (and memoized) in there: drop ours and use that one.
        if (std::int64_t idx = memo_.find(&v); idx >= 0) {
            // POP_MARK removes the elements together with their MARK; up to three elements had no
            // MARK and are popped one by one.
            if (n > 3) op(POP_MARK);
            else
                for (std::size_t i = 0; i < n; ++i) op(POP);
            get(static_cast<std::uint32_t>(idx));
            return;
        }
        static constexpr std::uint8_t kSmall[] = {0, TUPLE1, TUPLE2, TUPLE3};
        op(n <= 3 ? kSmall[n] : static_cast<std::uint8_t>(TUPLE));
        put(v);
    }

    // builtins.<name>([elements]) for sets and frozensets.
    void save_set_call(const Value& v, const char* name, int depth) {
        global(name);
        // This list is only the call's argument, with no Value behind it, so it gets no memo
        // entry.
        op(EMPTY_LIST);
        if (!v.seq->items.empty()) save_items(v.seq->items, depth);
        op(TUPLE1);
        op(REDUCE);
        put(v);
    }

    void save(const Value& v, int depth) {
        switch (v.kind) {
        case Kind::None: op(NONE); return;
        case Kind::Bool: op(v.b ? NEWTRUE : NEWFALSE); return;
        case Kind::Int: save_int(v); return;
        case Kind::Float: save_float(v.f); return;
        case Kind::Str: save_str(v.str()); maybe_flush(); return;
        case Kind::Bytes: save_bytes(v.str()); maybe_flush(); return;
        case Kind::Complex:
            global("complex");
            save_float(v.c->real());
            save_float(v.c->imag());
            op(TUPLE2);
            op(REDUCE);
            return;
        case Kind::Global:
        case Kind::Object:
            throw Error("cannot write " + v.obj->module + "." + v.obj->qualname +
                        (v.kind == Kind::Object ? " object" : "") + " as a pickle: it is no document value");
        default: break;
        }
        // Asked before the depth is raised, so a reference to a container already written never
        // fails for nesting.
        if (memoized(v)) return;
        if (++depth > kMaxWriteDepth)
            throw Error("cannot write a value nested deeper than " + std::to_string(kMaxWriteDepth) + " levels");
        maybe_flush();
        switch (v.kind) {
        case Kind::Tuple: save_tuple(v, depth); return;
        case Kind::List:
            op(EMPTY_LIST);
            put(v);
            save_items(v.seq->items, depth);
            return;
        case Kind::Dict: {
            op(EMPTY_DICT);
            put(v);
            const auto& entries = v.dict->entries;
            for (std::size_t i = 0; i < entries.size(); i += kBatch) {
                std::size_t end = std::min(entries.size(), i + kBatch);
                // Keys and values alternate on the stack: 1001 entries make one SETITEMS of 1000
                // pairs and one SETITEM.
                if (end - i > 1) op(MARK);
                for (std::size_t j = i; j < end; ++j) {
                    save(*entries[j].key, depth);
                    save(*entries[j].value, depth);
                }
                op(end - i > 1 ? SETITEMS : SETITEM);
            }
            return;
        }
        case Kind::Set: save_set_call(v, "set", depth); return;
        case Kind::FrozenSet: save_set_call(v, "frozenset", depth); return;
        case Kind::ByteArray:
            global("bytearray");
            // Protocol 3 has no opcode for bytearrays, hence the call with a bytes argument; an
            // empty one comes from calling bytearray without arguments.
            if (v.str().size()) {
                save_bytes(v.str());
                op(TUPLE1);
            } else {
                op(EMPTY_TUPLE);
            }
            op(REDUCE);
            put(v);
            return;
        default: return;
        }
    }

    PickleOutput& out_;
    PointerMemo memo_;
};

}  // namespace

std::string write_pickle(const Value& v) {
    PickleOutput out;
    Pickler(out).run(v);
    return out.take();
}

void write_pickle(const Value& v, std::ostream& out) {
    PickleOutput sink(&out);
    Pickler(sink).run(v);
}

}  // namespace lumeridge::core
