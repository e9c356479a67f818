/*
 * Turns a tree of Values into pickle opcodes in one depth-first walk. Scalars, strings and bytes
 * are written out at each meeting, while non-empty tuples and the other containers go through a
 * memo keyed by address, so a later meeting becomes a back reference. The opcodes gather in one
 * string, which is either the result itself or a buffer emptied into a stream as it fills. The
 * memo numbers written with the values must agree with the ones used to fetch them, so an entry is
 * added only together with its put opcode.
 */
#include "core/pickle/writer.h"

#include <cstring>
#include <vector>

#include "core/error.h"
#include "core/pickle/opcodes.h"

namespace lumeridge::core {

namespace {

using namespace pickle_op;

// CPython batches APPENDS and SETITEMS by this many items; any size works.
constexpr std::size_t kBatch = 1000;
// Self-containing tuples are entered twice before their memo entry exists,
// so the writer follows up to twice the reader's nesting limit.
constexpr int kMaxWriteDepth = 2 * kMaxNesting;
// Buffer size, 65536 bytes, from which a streaming run passes its bytes on. It is tested only at
// strings, bytes and containers, so a long list of plain numbers stays in the buffer until the
// next such value or the end.
constexpr std::size_t kFlushAt = 1 << 16;

// Memo of the containers written so far: open addressing on the address,
// since a node-based map costs an allocation per container and dominates
// the time of writing many small records.
class PointerMemo {
public:
    // The slot count must stay a power of two, because size - 1 serves as the bit mask that wraps
    // every probe; grow() keeps this by doubling.
    PointerMemo() : slots_(1024) {}

    // The memo index of v, or -1.
    std::int64_t find(const Value* v) const {
        // An empty slot proves v absent, as entries are never removed. The loop ends because add()
        // keeps at least half of the slots empty.
        for (std::size_t i = slot(v);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].key == v) return slots_[i].index;
            if (!slots_[i].key) return -1;
        }
    }

    // Adds v, which must not be present, and returns its index.
    std::uint32_t add(const Value* v) {
        // Growing comes before the insertion, so a free slot is certain. With 1024 slots the 513th
        // entry triggers it: (512 + 1) * 2 = 1026.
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
        // Aligned addresses end in zero bits, and multiplying leaves those zeros in place, so the
        // slot is taken from the upper half of the product, where the address bits are mixed.
        auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(v)) * 0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>(h >> 32) & (slots_.size() - 1);
    }

    // Needs v absent and a free slot: it doesn't compare keys, and a full table would keep it
    // probing forever.
    void insert(const Value* v, std::uint32_t idx) {
        std::size_t i = slot(v);
        while (slots_[i].key) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = {v, idx};
    }

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        // After the swap slots_ is the larger, empty table and old holds the entries. They must be
        // placed anew because the mask has changed, but keep their index, which the pickle already
        // contains.
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.key) insert(s.key, s.index);
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

class Pickler {
public:
    explicit Pickler(std::string& buf, std::ostream* sink = nullptr) : buf_(buf), sink_(sink) {}

    void run(const Value& root) {
        op(PROTO);
        op(static_cast<std::uint8_t>(kWriteProtocol));
        save(root, 0);
        op(STOP);
        // Sends what the size checks left behind. Without a sink it does nothing and buf_ keeps
        // the whole pickle.
        flush();
    }

private:
    void op(std::uint8_t b) { buf_.push_back(static_cast<char>(b)); }
    void raw(const void* p, std::size_t n) { buf_.append(static_cast<const char*>(p), n); }
    // Appends the n low bytes of v, lowest first, with n at most 8: le(0x1234, 2) gives 34 12. A
    // negative number cast to unsigned comes out in two's complement.
    void le(std::uint64_t v, int n) {
        char b[8];
        for (int i = 0; i < n; ++i) b[i] = static_cast<char>(v >> (8 * i));
        buf_.append(b, static_cast<std::size_t>(n));
    }

    void maybe_flush() {
        if (sink_ && buf_.size() >= kFlushAt) flush();
    }
    void flush() {
        if (!sink_) return;
        sink_->write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
        if (!*sink_) throw Error("writing the pickle failed");
        buf_.clear();
    }

    void save_int(const Value& v) {
        // Small values are held in v.i, others in v.bigint. The one- and two-byte forms are
        // unsigned, so a negative number takes at least BININT, whose four bytes are signed: -1
        // becomes FF FF FF FF.
        if (!v.big) {
            std::int64_t x = v.i;
            if (x >= 0 && x <= 0xFF) {
                op(BININT1);
                op(static_cast<std::uint8_t>(x));
            } else if (x >= 0 && x <= 0xFFFF) {
                op(BININT2);
                le(static_cast<std::uint64_t>(x), 2);
            } else if (x >= INT32_MIN && x <= INT32_MAX) {
                op(BININT);
                le(static_cast<std::uint64_t>(x), 4);
            } else {
                // Shortest two's complement that keeps the sign bit right.
                auto u = static_cast<std::uint64_t>(x);
                int n = 8;
                // Drops the top byte while it only repeats the sign of the byte below. 2^31
                // shrinks from 8 bytes to 5: byte 4 is 00, but byte 3 is 80, so dropping byte 4
                // would turn the number negative.
                while (n > 1) {
                    auto top = static_cast<std::uint8_t>(u >> (8 * (n - 1)));
                    auto next_sign = static_cast<std::uint8_t>(u >> (8 * (n - 2))) & 0x80;
                    if ((top == 0 && !next_sign) || (top == 0xFF && next_sign)) --n;
                    else break;
                }
                op(LONG1);
                op(static_cast<std::uint8_t>(n));
                le(u, n);
            }
            return;
        }
        const mpz_class& x = *v.bigint;
        // Bytes for the magnitude plus room for the sign bit.
        std::size_t n = mpz_sizeinbase(x.get_mpz_t(), 2) / 8 + 1;
        mpz_class twos = x;
        if (sgn(x) < 0) {
            // mpz_export ignores the sign, so a negative number is first moved up by 2^(8n) into
            // its two's complement. For -2^71, with 72 bits, n is 10 and the top bytes are FF 80;
            // the check after the export drops the FF and leaves 9.
            mpz_class base;
            mpz_ui_pow_ui(base.get_mpz_t(), 2, 8 * n);
            twos += base;
        }
        // The export writes no leading zero bytes, so the zero fill supplies the sign byte of a
        // positive number: 2^64 has 65 bits and fills 9 bytes, 2^63 fills 8 of its 9.
        std::string bytes(n, '\0');
        std::size_t count = 0;
        mpz_export(bytes.data(), &count, -1, 1, 0, 0, twos.get_mpz_t());
        // A negative number one byte shorter may already carry its sign.
        if (sgn(x) < 0 && n > 1 && static_cast<unsigned char>(bytes[n - 1]) == 0xFF &&
            (static_cast<unsigned char>(bytes[n - 2]) & 0x80))
            --n;
        if (n < 256) {
            op(LONG1);
            op(static_cast<std::uint8_t>(n));
        } else {
            // LONG4 stores its length as a signed four-byte number, hence the limit of INT32_MAX
            // and not of 32 unsigned bits.
            if (n > INT32_MAX) throw Error("cannot write an integer this large in protocol 3");
            op(LONG4);
            le(n, 4);
        }
        raw(bytes.data(), n);
    }

    void save_float(double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        op(BINFLOAT);
        char b[8];
        // BINFLOAT is big-endian, unlike the integers and lengths. Copying the bits keeps -0.0 and
        // NaN payloads as they are.
        for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(bits >> (8 * (7 - i)));
        raw(b, 8);
    }

    // The length counts UTF-8 bytes, not code points. No memo entry is made, so a string that
    // occurs twice is written twice.
    void save_str(std::string_view s) {
        if (s.size() > 0xFFFFFFFFu) throw Error("cannot write a str longer than 4 GiB in protocol 3");
        op(BINUNICODE);
        le(s.size(), 4);
        raw(s.data(), s.size());
    }

    void save_bytes(std::string_view s) {
        if (s.size() < 256) {
            op(SHORT_BINBYTES);
            op(static_cast<std::uint8_t>(s.size()));
        } else {
            if (s.size() > 0xFFFFFFFFu) throw Error("cannot write bytes longer than 4 GiB in protocol 3");
            op(BINBYTES);
            le(s.size(), 4);
        }
        raw(s.data(), s.size());
    }

    // Pushes the named builtin for a later REDUCE to call. GLOBAL takes the module and the name as
    // two lines, each ended by a newline.
    void global(std::string_view name) {
        op(GLOBAL);
        raw("builtins\n", 9);
        raw(name.data(), name.size());
        op('\n');
    }

    // The value just built must be on top of the pickle's stack; the opcode stores it under the
    // index and leaves it there.
    void put(const Value& v) { put_index(memo_.add(&v)); }
    void put_index(std::uint32_t idx) {
        if (idx < 256) {
            op(BINPUT);
            op(static_cast<std::uint8_t>(idx));
        } else {
            op(LONG_BINPUT);
            le(idx, 4);
        }
    }
    void get(std::uint32_t idx) {
        if (idx < 256) {
            op(BINGET);
            op(static_cast<std::uint8_t>(idx));
        } else {
            op(LONG_BINGET);
            le(idx, 4);
        }
    }
    // Does more than ask: when v is known, it also writes the opcode that fetches it, so the
    // caller has nothing left to write.
    bool memoized(const Value& v) {
        std::int64_t idx = memo_.find(&v);
        if (idx < 0) return false;
        get(static_cast<std::uint32_t>(idx));
        return true;
    }

    // Expects the list on top of the stack. 1001 items give a marked batch of 1000 with APPENDS,
    // then a single item with APPEND, which takes no mark. An empty list writes nothing.
    void save_items(const std::vector<Value*>& items, int depth) {
        for (std::size_t i = 0; i < items.size(); i += kBatch) {
            std::size_t end = std::min(items.size(), i + kBatch);
            if (end - i > 1) op(MARK);
            for (std::size_t j = i; j < end; ++j) save(*items[j], depth);
            op(end - i > 1 ? APPENDS : APPEND);
        }
    }

    // A tuple can be memoized only once its elements are written. For t = ([t],) the list inside
    // is memoized first, so the second visit to t finds it, completes t and memoizes it; the outer
    // visit then discards its own element and fetches that t.
    void save_tuple(const Value& v, int depth) {
        const auto& items = v.seq->items;
        if (items.empty()) {
            op(EMPTY_TUPLE);
            return;
        }
        std::size_t n = items.size();
        if (n > 3) op(MARK);
        for (const Value* item : items) save(*item, depth);
        // An element may have referred back to this tuple, which then got
        // written (and memoized) in there: drop ours and use that one.
        if (std::int64_t idx = memo_.find(&v); idx >= 0) {
            // POP_MARK clears everything down to the mark. Up to three elements were pushed
            // without one, so they are popped singly.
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
        op(EMPTY_LIST);
        if (!v.seq->items.empty()) save_items(v.seq->items, depth);
        // The list is the constructor's only argument. It has no Value of its own and so gets no
        // memo number; the set gets one after REDUCE, when it exists.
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
        // Comes before the depth check, so a back reference is written at any depth. Whatever
        // reaches this point is a container or a bytearray.
        if (memoized(v)) return;
        if (++depth > kMaxWriteDepth)
            throw Error("cannot write a value nested deeper than " + std::to_string(kMaxWriteDepth) + " levels");
        maybe_flush();
        switch (v.kind) {
        case Kind::Tuple: save_tuple(v, depth); return;
        case Kind::List:
            op(EMPTY_LIST);
            // The list is memoized while still empty, so that an element referring back to it
            // finds it. Dicts do the same.
            put(v);
            save_items(v.seq->items, depth);
            return;
        case Kind::Dict: {
            op(EMPTY_DICT);
            put(v);
            const auto& entries = v.dict->entries;
            for (std::size_t i = 0; i < entries.size(); i += kBatch) {
                std::size_t end = std::min(entries.size(), i + kBatch);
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
            // An empty bytearray is made by a call without arguments, any other from one bytes
            // argument.
            if (v.s.size) {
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

    std::string& buf_;
    std::ostream* sink_;
    PointerMemo memo_;
};

}  // namespace

std::string write_pickle(const Value& v) {
    std::string out;
    Pickler(out).run(v);
    return out;
}

void write_pickle(const Value& v, std::ostream& out) {
    std::string buf;
    // The room beyond the flush mark lets small values overshoot it without moving the buffer.
    buf.reserve(kFlushAt + 4096);
    Pickler(buf, &out).run(v);
}

}  // namespace lumeridge::core
