/*
 * Hashes, compares and orders values by Python's rules, and uses that to keep dicts and sets free
 * of equal keys. A lookup hashes the key if it must, then scans the items or, past 32 entries,
 * probes the HashIndex in the item store if there is one, where Comparer::equal_at confirms a
 * match; equal_at in turn uses the same lookup to compare dicts and sets. Values that compare
 * equal must therefore hash alike, even across kinds. A Comparer carries its step count and
 * remembered results through one operation, while container hashes are kept in the values
 * themselves.
 */
#include "core/value/python_ops.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "core/error.h"

namespace lumeridge::core {

namespace {

// Below this many entries a scan beats hashing every key.
constexpr std::size_t kIndexThreshold = 32;

[[noreturn]] void unhashable(const Value& v) {
    throw TypeError(std::string("unhashable type: '") + kind_type_name(v.kind) + "'");
}

[[noreturn]] void unorderable(const Value& a, const Value& b) {
    throw TypeError(std::string("'<' not supported between instances of '") + kind_type_name(a.kind) +
                    "' and '" + kind_type_name(b.kind) + "'");
}

void check_depth(int depth) {
    if (depth > kMaxNesting) throw Error("nesting deeper than " + std::to_string(kMaxNesting) + " levels");
}

// SipHash-1-3 over a stream of 64-bit words; text goes in as words with
// its length in the last one, so that every text is a distinct stream.
class Sip {
public:
    // Each half of the key enters two of the four state words, so the same value hashes
    // differently from one process to the next.
    Sip() {
        const Key& k = key();
        v0_ = k.k0 ^ 0x736f6d6570736575ULL;
        v1_ = k.k1 ^ 0x646f72616e646f6dULL;
        v2_ = k.k0 ^ 0x6c7967656e657261ULL;
        v3_ = k.k1 ^ 0x7465646279746573ULL;
    }

    void word(std::uint64_t m) {
        v3_ ^= m;
        round();
        v0_ ^= m;
    }

    void text(std::string_view s) {
        std::size_t at = 0;
        for (; at + 8 <= s.size(); at += 8) {
            std::uint64_t m;
            std::memcpy(&m, s.data() + at, 8);
            word(m);
        }
        // At most 7 bytes are left, filling bits 0 to 55 below the length byte: the text ab gives
        // 0x0200000000006261. Empty text still adds one word, 0. Only the length modulo 256 fits,
        // but the number of words tells longer texts apart.
        std::uint64_t last = static_cast<std::uint64_t>(s.size()) << 56;
        for (std::size_t k = 0; at + k < s.size(); ++k)
            last |= std::uint64_t{static_cast<unsigned char>(s[at + k])} << (8 * k);
        word(last);
    }

    // The closing rounds change the state, so a Sip is finished once and then dropped.
    std::uint64_t finish() {
        v2_ ^= 0xff;
        round();
        round();
        round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

private:
    struct Key {
        std::uint64_t k0, k1;
    };

    // Drawn once per process; values hashed in one run are compared in it.
    static const Key& key() {
        static const Key k = [] {
            std::random_device device;
            auto draw = [&] { return (std::uint64_t{device()} << 32) ^ device(); };
            return Key{draw(), draw()};
        }();
        return k;
    }

    static std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

    void round() {
        v0_ += v1_;
        v1_ = rotl(v1_, 13);
        v1_ ^= v0_;
        v0_ = rotl(v0_, 32);
        v2_ += v3_;
        v3_ = rotl(v3_, 16);
        v3_ ^= v2_;
        v0_ += v3_;
        v3_ = rotl(v3_, 21);
        v3_ ^= v0_;
        v2_ += v1_;
        v1_ = rotl(v1_, 17);
        v1_ ^= v2_;
        v2_ = rotl(v2_, 32);
    }

    std::uint64_t v0_, v1_, v2_, v3_;
};

// The first word of each canonical form: which form follows.
enum Form : std::uint64_t { kSmallInt = 1, kBigInt, kFloat, kComplex, kStr, kBytes, kNone, kGlobal, kIdentity, kTuple, kFrozenSet };

std::uint64_t hash_words(std::initializer_list<std::uint64_t> words) {
    Sip sip;
    for (std::uint64_t w : words) sip.word(w);
    return sip.finish();
}

// This holds only while the value stays at its address: a copy would not be found in an index.
std::uint64_t hash_identity(const Value* self) {
    return hash_words({kIdentity, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(self))});
}

// Equal numbers share a form whatever their kind: every integral value is
// the integer (one word when it fits in 64 bits, its limbs otherwise), so
// True, 1, 1.0 and (1+0j) hash alike, and so do -0.0 and 0.
std::uint64_t hash_int64(std::int64_t x) { return hash_words({kSmallInt, static_cast<std::uint64_t>(x)}); }

// A big integer that fits in 64 bits must take the one-word form, since compare_real finds it
// equal to the small int of that value.
std::uint64_t hash_mpz(const mpz_class& x) {
    if (mpz_fits_slong_p(x.get_mpz_t()) && sizeof(long) == sizeof(std::int64_t))
        return hash_int64(static_cast<std::int64_t>(x.get_si()));
    Sip sip;
    sip.word(kBigInt);
    // Limbs hold only the magnitude, so 2^70 and -2^70 differ in this word alone. With 64-bit
    // limbs, 2^70 then adds 0 and 64, and the count 2.
    sip.word(static_cast<std::uint64_t>(sgn(x)));
    const std::size_t n = mpz_size(x.get_mpz_t());
    for (std::size_t k = 0; k < n; ++k) sip.word(mpz_getlimbn(x.get_mpz_t(), static_cast<mp_size_t>(k)));
    sip.word(n);
    return sip.finish();
}

std::uint64_t float_bits(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// A NaN equals only itself, so it hashes by identity, as Python's does.
std::uint64_t hash_double(double v, const Value* self) {
    if (std::isnan(v)) return hash_identity(self);
    // 3.0 goes on as the integer 3 and -0.0 as 0, while 2.5 keeps its bits. Infinity equals its
    // own trunc, hence isfinite: an mpz can't hold it.
    if (std::isfinite(v) && v == std::trunc(v)) {
        // The upper bound is excluded because 2^63 doesn't fit in int64_t and casting it would be
        // undefined; it goes through hash_mpz instead.
        if (v >= -9223372036854775808.0 && v < 9223372036854775808.0) return hash_int64(static_cast<std::int64_t>(v));
        return hash_mpz(mpz_class(v));
    }
    return hash_words({kFloat, float_bits(v)});
}

std::uint64_t hash_complex(std::complex<double> c, const Value* self) {
    if (std::isnan(c.real()) || std::isnan(c.imag())) return hash_identity(self);
    if (c.imag() == 0.0) return hash_double(c.real(), self);
    // -0.0+1j equals 0.0+1j, so either zero is hashed as 0.0. The imaginary part can't be zero
    // here and needs no such step.
    return hash_words({kComplex, float_bits(c.real() == 0.0 ? 0.0 : c.real()), float_bits(c.imag())});
}

std::uint64_t hash_text(Form form, std::string_view s) {
    Sip sip;
    sip.word(form);
    sip.text(s);
    return sip.finish();
}

std::uint64_t hash_at(const Value& v, int depth);

// A container's hash is kept in 32 bits (see Value::hash_memo): the upper
// half, which the index uses, holds them all.
std::uint64_t spread(std::uint32_t memo) { return (std::uint64_t{memo} << 32) | memo; }

// Computed once per object: a value that holds one tuple twice at every
// level would otherwise take 2^levels steps.
std::uint64_t hash_container(const Value& v, int depth) {
    // A memo of 0 means not yet computed. Relaxed order is enough: the memo publishes no other
    // data, and threads that race here store the same number.
    std::atomic_ref<std::uint32_t> memo(v.hash_memo);
    if (std::uint32_t known = memo.load(std::memory_order_relaxed)) return spread(known);
    const auto& items = v.seq->items;
    Sip sip;
    if (v.kind == Kind::Tuple) {
        sip.word(kTuple);
        for (const Value* item : items) sip.word(hash_at(*item, depth + 1));
    } else {
        // Order-free: the same elements inserted in any order hash alike.
        std::uint64_t sum = 0, mixed = 0;
        // Both folds commute, even when the unsigned sum wraps. Sets that clash in one can still
        // differ in the other.
        for (const Value* item : items) {
            std::uint64_t h = hash_at(*item, depth + 1);
            sum += h;
            mixed ^= h * 0x9E3779B97F4A7C15ULL;
        }
        sip.word(kFrozenSet);
        sip.word(sum);
        sip.word(mixed);
    }
    sip.word(items.size());
    // The low bit is set so that a computed memo is never 0. An unhashable element throws before
    // this point, so the memo stays 0 and the next attempt throws again.
    const auto h = static_cast<std::uint32_t>(sip.finish() >> 32) | 1;
    memo.store(h, std::memory_order_relaxed);
    return spread(h);
}

std::uint64_t hash_at(const Value& v, int depth) {
    check_depth(depth);
    switch (v.kind) {
    case Kind::None: return hash_words({kNone});
    case Kind::Bool: return hash_int64(v.b ? 1 : 0);
    case Kind::Int: return v.big ? hash_mpz(*v.bigint) : hash_int64(v.i);
    case Kind::Float: return hash_double(v.f, &v);
    case Kind::Complex: return hash_complex(*v.c, &v);
    case Kind::Str: return hash_text(kStr, v.str());
    case Kind::Bytes: return hash_text(kBytes, v.str());
    case Kind::Tuple:
    case Kind::FrozenSet: return hash_container(v, depth);
    case Kind::Global: {
        // Each text ends with its own length, so module a with name bc gives a different stream
        // from module ab with name c.
        Sip sip;
        sip.word(kGlobal);
        sip.text(v.obj->module);
        sip.text(v.obj->qualname);
        return sip.finish();
    }
    case Kind::Object: return hash_identity(&v);
    case Kind::List:
    case Kind::Dict:
    case Kind::Set:
    case Kind::ByteArray: unhashable(v);
    }
    unhashable(v);
}

bool is_real_number(Kind k) { return k == Kind::Bool || k == Kind::Int || k == Kind::Float; }

// Exact three-way comparison of real numbers (bool, int of any size, float);
// returns nothing when a NaN makes them unordered.
std::optional<int> compare_real(const Value& a, const Value& b);

// d must not be NaN; compare_real rules that out. Infinity is settled first because an mpz can't
// hold it. The rest compares x with the floor of d: 3 ties with the floor of 3.5, and the dropped
// fraction makes it the smaller, while 4 is above 3 and so above 3.5.
int cmp_mpz_double(const mpz_class& x, double d) {
    // Python compares an int with a float exactly, never by rounding the int.
    if (std::isinf(d)) return d > 0 ? -1 : 1;
    double fd = std::floor(d);
    mpz_class f(fd);
    int c = cmp(x, f);
    if (c != 0) return c < 0 ? -1 : 1;
    return d == fd ? 0 : -1;
}

mpz_class as_mpz(const Value& v) {
    if (v.kind == Kind::Bool) return mpz_class(v.b ? 1 : 0);
    if (v.big) return *v.bigint;
    return mpz_class(static_cast<long>(v.i));
}

std::optional<int> compare_real(const Value& a, const Value& b) {
    bool af = a.kind == Kind::Float, bf = b.kind == Kind::Float;
    if (af && bf) {
        if (std::isnan(a.f) || std::isnan(b.f)) return std::nullopt;
        return a.f < b.f ? -1 : (a.f > b.f ? 1 : 0);
    }
    if (!af && !bf) {
        bool small = !(a.kind == Kind::Int && a.big) && !(b.kind == Kind::Int && b.big);
        if (small) {
            std::int64_t x = a.kind == Kind::Bool ? a.b : a.i;
            std::int64_t y = b.kind == Kind::Bool ? b.b : b.i;
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        int c = cmp(as_mpz(a), as_mpz(b));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // One side is now a float and the other an int or bool. c orders the integer against the
    // float, so it is negated when the float is a: for 2.5 and 2, c is -1 and the result 1.
    const Value& iv = af ? b : a;
    double d = af ? a.f : b.f;
    if (std::isnan(d)) return std::nullopt;
    int c;
    std::int64_t small = iv.kind == Kind::Bool ? iv.b : (iv.big ? 0 : iv.i);
    // A double holds every integer in this range exactly. Beyond it, 2^53 + 1 would round to 2^53
    // and tie with that float, so the exact path is taken.
    if (!iv.big && small > -(std::int64_t{1} << 53) && small < (std::int64_t{1} << 53)) {
        auto x = static_cast<double>(small);
        c = x < d ? -1 : (x > d ? 1 : 0);
    } else {
        c = cmp_mpz_double(as_mpz(iv), d);
    }
    return af ? -c : c;
}

// A bytes can equal a bytearray, and a set a frozenset, so comparisons test for the group and not
// the kind.
bool is_bytes_like(Kind k) { return k == Kind::Bytes || k == Kind::ByteArray; }
bool is_set_like(Kind k) { return k == Kind::Set || k == Kind::FrozenSet; }

// Kinds whose hash needs no look inside, so a key of one of them can't be
// unhashable and a small container can skip hashing it.
bool hashes_flat(Kind k) {
    switch (k) {
    case Kind::None:
    case Kind::Bool:
    case Kind::Int:
    case Kind::Float:
    case Kind::Complex:
    case Kind::Str:
    case Kind::Bytes:
    case Kind::Global:
    case Kind::Object: return true;
    default: return false;
    }
}

// The hash is keyed, so its top bits serve as the slot and the tag.
std::uint32_t tag_of(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }

// Takes the first free slot from tag & mask on, wrapping at the end. It doesn't look for an equal
// key, so the caller must know the entry is new, and a free slot must exist or the loop never
// ends. Storing pos + 1 keeps the slot of position 0 from looking free.
void index_place(HashIndex& index, std::uint32_t tag, std::uint32_t pos) {
    const std::size_t mask = index.slots.size() - 1;
    std::size_t at = tag & mask;
    while (index.slots[at]) at = (at + 1) & mask;
    index.slots[at] = (std::uint64_t{tag} << 32) | (std::uint64_t{pos} + 1);
    ++index.used;
}

void index_add(HashIndex& index, std::uint64_t h, std::uint32_t pos) {
    // The table doubles before it would pass half full: with 256 slots, the 129th entry makes it
    // 512.
    if ((index.used + 1) * 2 > index.slots.size()) {
        std::vector<std::uint64_t> old = std::move(index.slots);
        index.slots.assign(std::max<std::size_t>(64, old.size() * 2), 0);
        index.used = 0;
        // Subtracting 1 recovers the position and the cast drops the tag; the low half is at least
        // 1, so nothing is borrowed from the tag.
        for (std::uint64_t slot : old)
            if (slot) index_place(index, static_cast<std::uint32_t>(slot >> 32), static_cast<std::uint32_t>(slot - 1));
    }
    index_place(index, tag_of(h), pos);
}

template <typename Key>
void build_index(const ArenaArray<Key>& items, Value* (*key_of)(const Key&)) {
    // The index is filed under the address of the array object, not of its run, because the run
    // may move as the array grows.
    HashIndex& index = ItemStore::of(items.data()).new_index(&items);
    // This leaves at least four slots per item, so the table isn't doubled again soon: 33 items
    // give 256 slots.
    std::size_t size = 64;
    while (size < items.size() * 4) size *= 2;
    index.slots.assign(size, 0);
    for (std::uint32_t k = 0; k < items.size(); ++k) index_place(index, tag_of(py_hash(*key_of(items[k]))), k);
}

// A container gets its index when it grows past the threshold; one built
// whole by a reader may have none, and is scanned.
template <typename Key>
const HashIndex* index_of(const ArenaArray<Key>& items) {
    // The size test must come first: an array without a store is empty, and its detached run leads
    // back to no store.
    return items.size() > kIndexThreshold ? ItemStore::of(items.data()).index(&items) : nullptr;
}

template <typename Key>
HashIndex* index_of(ArenaArray<Key>& items) {
    return items.size() > kIndexThreshold ? ItemStore::of(items.data()).index(&items) : nullptr;
}

// find and build_index take one of these two functions, so dicts and sets share the same code.
Value* entry_key(const DictEntry& e) { return e.key; }
Value* item_key(Value* const& v) { return v; }

bool same_str(const Value& a, const Value& b) {
    return a.str() == b.str();
}

// Position of an element equal to x in items, or -1. Without an index the
// items are scanned, and h is not needed.
template <typename Key>
long find(const ArenaArray<Key>& items, const HashIndex* index, std::uint64_t h,
          const Value& x, Value* (*key_of)(const Key&), Comparer& compare) {
    if (!index) {
        if (x.kind == Kind::Str) {
            // A str equals only a str: no need for the general comparison.
            for (std::size_t k = 0; k < items.size(); ++k) {
                const Value& y = *key_of(items[k]);
                if (y.kind == Kind::Str && same_str(x, y)) return static_cast<long>(k);
            }
            return -1;
        }
        for (std::size_t k = 0; k < items.size(); ++k)
            if (compare.equal_at(*key_of(items[k]), x, 0)) return static_cast<long>(k);
        return -1;
    }
    const std::uint32_t tag = tag_of(h);
    const std::size_t mask = index->slots.size() - 1;
    // A free slot ends the search, which works only as long as no entry is taken out of the middle
    // of a run. The table is at most half full, so there is one.
    for (std::size_t at = tag & mask; index->slots[at]; at = (at + 1) & mask) {
        compare.step();
        std::uint64_t slot = index->slots[at];
        if (static_cast<std::uint32_t>(slot >> 32) != tag) continue;
        auto pos = static_cast<std::size_t>(static_cast<std::uint32_t>(slot) - 1);
        // Different keys can share a tag, so only the full comparison decides.
        if (compare.equal_at(*key_of(items[pos]), x, 0)) return static_cast<long>(pos);
    }
    return -1;
}

// The hash a lookup needs: none for a flat key in a container without an
// index. Hashing a key that isn't flat also refuses an unhashable one.
std::uint64_t lookup_hash(const HashIndex* index, const Value& key) {
    // find ignores h when there is no index, so this 0 is never read. A list as key throws in
    // py_hash, even when the dict is empty.
    if (!index && hashes_flat(key.kind)) return 0;
    return py_hash(key);
}

long find_entry(const DictData& d, const HashIndex* index, const Value& key, std::uint64_t h, Comparer& compare) {
    return find(d.entries, index, h, key, entry_key, compare);
}

bool contains(const SeqData& s, const Value& element, Comparer& compare) {
    const HashIndex* index = index_of(s.items);
    return find(s.items, index, lookup_hash(index, element), element, item_key, compare) >= 0;
}

// Comparisons of two containers that took more steps than this are
// remembered for the rest of the operation; cheaper ones are not worth it.
constexpr std::uint64_t kRememberAfter = 32;

}  // namespace

// The two addresses are mixed differently because a plain XOR would give the same hash to the many
// pairs whose addresses differ in the same bits.
std::size_t Comparer::PairHash::operator()(const std::pair<const Value*, const Value*>& p) const noexcept {
    auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p.first));
    auto y = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p.second));
    return static_cast<std::size_t>((x * 0x9E3779B97F4A7C15ULL) ^ (y + 0x632BE59BD9B4E019ULL + (x >> 7)));
}

// The count covers all that one Comparer does, nested lookups included, so lookups that share a
// Comparer also share its limit.
void Comparer::step() {
    if (++steps_ > limit_)
        throw Error("comparing values took more than " + std::to_string(limit_) + " steps, the work limit");
}

bool Comparer::equal(const Value& a, const Value& b) { return equal_at(a, b, 0); }
bool Comparer::less(const Value& a, const Value& b) { return less_at(a, b, 0); }

bool Comparer::equal_at(const Value& a, const Value& b, int depth) {
    // This comes before the step, so an object met on both sides costs nothing. It also makes a
    // NaN equal to itself, matching its hash by identity, and is the only way two values of kind
    // Object are equal.
    if (&a == &b) return true;
    step();
    check_depth(depth);
    if (is_real_number(a.kind) && is_real_number(b.kind)) {
        auto c = compare_real(a, b);
        return c && *c == 0;
    }
    if (a.kind == Kind::Complex || b.kind == Kind::Complex) {
        if (a.kind == Kind::Complex && b.kind == Kind::Complex)
            return a.c->real() == b.c->real() && a.c->imag() == b.c->imag();
        const Value& cv = a.kind == Kind::Complex ? a : b;
        const Value& other = a.kind == Kind::Complex ? b : a;
        if (!is_real_number(other.kind) || cv.c->imag() != 0.0) return false;
        // A complex with no imaginary part is compared as a temporary float, which keeps the
        // comparison with big integers exact.
        Value re;
        re.kind = Kind::Float;
        re.f = cv.c->real();
        auto c = compare_real(re, other);
        return c && *c == 0;
    }
    if (is_bytes_like(a.kind) && is_bytes_like(b.kind)) return a.str() == b.str();
    const bool sets = is_set_like(a.kind) && is_set_like(b.kind);
    // From here on the kinds are the same or both are sets, so a.kind alone tells which members to
    // read on both sides.
    if (!sets && a.kind != b.kind) return false;
    switch (a.kind) {
    case Kind::None: return true;
    case Kind::Str: return a.str() == b.str();
    case Kind::Global: return a.obj->module == b.obj->module && a.obj->qualname == b.obj->qualname;
    case Kind::Tuple:
    case Kind::List:
    case Kind::Dict:
    case Kind::Set:
    case Kind::FrozenSet: break;
    default: return false;  // objects compare by identity
    }
    // Equal sizes let the set and dict loops below go one way only: when n distinct keys are all
    // found among n keys, none is left over.
    if (a.kind == Kind::Dict ? a.dict->entries.size() != b.dict->entries.size()
                             : a.seq->items.size() != b.seq->items.size())
        return false;
    if (a.kind != Kind::Dict && a.kind != Kind::List && a.kind == b.kind) {
        // Equal values hash alike, so hashes known to differ settle it.
        std::uint32_t x = std::atomic_ref<std::uint32_t>(a.hash_memo).load(std::memory_order_relaxed);
        std::uint32_t y = std::atomic_ref<std::uint32_t>(b.hash_memo).load(std::memory_order_relaxed);
        if (x && y && x != y) return false;
    }
    // Ordering by address lets a == b and b == a share one entry.
    const std::pair<const Value*, const Value*> pair = &a < &b ? std::pair{&a, &b} : std::pair{&b, &a};
    if (!known_.empty())
        if (auto it = known_.find(pair); it != known_.end()) return it->second;
    const std::uint64_t before = steps_;
    bool result = true;
    if (sets) {
        for (const Value* item : a.seq->items)
            if (!contains(*b.seq, *item, *this)) {
                result = false;
                break;
            }
    } else if (a.kind == Kind::Dict) {
        // Entry order plays no part: each key of a is looked up in b, and then the two values are
        // compared.
        const HashIndex* index = index_of(b.dict->entries);
        for (const DictEntry& e : a.dict->entries) {
            long at = find_entry(*b.dict, index, *e.key, lookup_hash(index, *e.key), *this);
            if (at < 0 || !equal_at(*e.value, *b.dict->entries[static_cast<std::size_t>(at)].value, depth + 1)) {
                result = false;
                break;
            }
        }
    } else {
        const auto& x = a.seq->items;
        const auto& y = b.seq->items;
        for (std::size_t k = 0; k < x.size(); ++k)
            if (!equal_at(*x[k], *y[k], depth + 1)) {
                result = false;
                break;
            }
    }
    // Without this, two values that each hold one child twice at every level would take 2^levels
    // steps. Pairs nested four deep over separate ints take 30 steps past the start and are
    // compared again; five deep takes 62 and is remembered.
    if (steps_ - before > kRememberAfter) known_.emplace(pair, result);
    return result;
}

// There is no identity shortcut as in equal_at, because x < x must still throw for kinds without
// an order.
bool Comparer::less_at(const Value& a, const Value& b, int depth) {
    step();
    check_depth(depth);
    if (is_real_number(a.kind) && is_real_number(b.kind)) {
        auto c = compare_real(a, b);
        // A NaN on either side gives false, not an error.
        return c && *c < 0;
    }
    if (a.kind == Kind::Str && b.kind == Kind::Str) return a.str() < b.str();  // UTF-8 order is code-point order
    if (is_bytes_like(a.kind) && is_bytes_like(b.kind)) return a.str() < b.str();
    if ((a.kind == Kind::Tuple || a.kind == Kind::List) && a.kind == b.kind) {
        const auto& x = a.seq->items;
        const auto& y = b.seq->items;
        std::size_t n = std::min(x.size(), y.size());
        // The first unequal pair decides: [1, 2, 9] is below [1, 3] because 2 < 3. Testing
        // equality first lets equal items without an order pass, so (None, 1) < (None, 2) is true.
        for (std::size_t k = 0; k < n; ++k)
            if (!equal_at(*x[k], *y[k], depth + 1)) return less_at(*x[k], *y[k], depth + 1);
        // All shared positions are equal, so a proper prefix is the smaller: (1,) < (1, 2).
        return x.size() < y.size();
    }
    if (is_set_like(a.kind) && is_set_like(b.kind)) {
        // Proper subset, as Python's set < set.
        if (a.seq->items.size() >= b.seq->items.size()) return false;
        for (const Value* item : a.seq->items)
            if (!contains(*b.seq, *item, *this)) return false;
        return true;
    }
    // None, dicts and complex numbers end here, as do mixed pairs such as a tuple and a list.
    unorderable(a, b);
}

std::uint64_t py_hash(const Value& v) { return hash_at(v, 0); }

// Remembered results go by address and hold only while the values don't change, so each call
// starts with a new Comparer.
bool py_equal(const Value& a, const Value& b) {
    Comparer compare;
    return compare.equal(a, b);
}

bool py_less(const Value& a, const Value& b) {
    Comparer compare;
    return compare.less(a, b);
}

// An equal key already present stays and only its value changes: setting True in {1: x} keeps the
// key 1. Hashing comes before the push, so an unhashable key throws with the dict unchanged.
void dict_set(Value& dict, Value* key, Value* value) {
    DictData& d = *dict.dict;
    Comparer compare;
    HashIndex* index = index_of(d.entries);
    std::uint64_t h = lookup_hash(index, *key);
    long at = find_entry(d, index, *key, h, compare);
    if (at >= 0) {
        d.entries[static_cast<std::size_t>(at)].value = value;
        return;
    }
    d.entries.push_back({key, value});
    // With an index, h is always a real hash and is reused. Without one, the 33rd entry builds an
    // index over all entries, the new one included; so does the first insertion into a longer dict
    // that had none.
    if (index)
        index_add(*index, h, static_cast<std::uint32_t>(d.entries.size() - 1));
    else if (d.entries.size() > kIndexThreshold)
        build_index(d.entries, entry_key);
}

Value* dict_get(const Value& dict, const Value& key) {
    Comparer compare;
    return dict_get(dict, key, compare);
}

// Null means that the key is missing. Passing one Comparer to many calls puts them under a single
// step limit.
Value* dict_get(const Value& dict, const Value& key, Comparer& compare) {
    const DictData& d = *dict.dict;
    const HashIndex* index = index_of(d.entries);
    long at = find_entry(d, index, key, lookup_hash(index, key), compare);
    return at >= 0 ? d.entries[static_cast<std::size_t>(at)].value : nullptr;
}

// The element already present stays when an equal one is added, so adding 1.0 to {1} changes
// nothing. The index pointer outlives the push because an unordered_map doesn't move its elements.
void set_add(Value& set, Value* element) {
    SeqData& s = *set.seq;
    Comparer compare;
    HashIndex* index = index_of(s.items);
    std::uint64_t h = lookup_hash(index, *element);
    if (find(s.items, index, h, *element, item_key, compare) >= 0) return;
    s.items.push_back(element);
    if (index)
        index_add(*index, h, static_cast<std::uint32_t>(s.items.size() - 1));
    else if (s.items.size() > kIndexThreshold)
        build_index(s.items, item_key);
}

bool set_contains(const Value& set, const Value& element) {
    Comparer compare;
    return set_contains(set, element, compare);
}

bool set_contains(const Value& set, const Value& element, Comparer& compare) {
    return contains(*set.seq, element, compare);
}

}  // namespace lumeridge::core
