/*
 * Implements hashing, equality and ordering of values by Python's rules, and on top of them
 * insertion and lookup in dicts and sets. A container keeps its elements in insertion order in a
 * vector; past kIndexThreshold it also gets a hash index of positions into that vector. Lookups go
 * through find, which scans or probes depending on whether the index exists; equal_at in turn
 * calls dict_get and set_contains to compare containers. Values that compare equal therefore have
 * to hash alike, or an indexed lookup would miss what a scan finds.
 */
#include "core/value/python_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "core/error.h"

namespace lumeridge::core {

namespace {

constexpr std::uint64_t kModulus = (std::uint64_t{1} << 61) - 1;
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

// Numbers hash by value modulo 2**61-1, as Python does, so that equal numbers
// of different kinds (1, 1.0, True, (1+0j)) hash alike.
std::int64_t hash_int64(std::int64_t x) {
    // Negating as unsigned keeps the smallest int64 defined: its magnitude 2**63 leaves remainder
    // 4, so it hashes to -4.
    std::uint64_t mag = x < 0 ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
    auto h = static_cast<std::int64_t>(mag % kModulus);
    return x < 0 ? -h : h;
}

std::int64_t hash_mpz(const mpz_class& x) {
    mpz_class mag = abs(x);
    mpz_class rem;
    mpz_class mod(static_cast<unsigned long>(kModulus));
    // The remainder is taken of the magnitude and the sign put back afterwards, as in hash_int64,
    // so the hash doesn't depend on how an int is stored.
    mpz_tdiv_r(rem.get_mpz_t(), mag.get_mpz_t(), mod.get_mpz_t());
    auto h = static_cast<std::int64_t>(rem.get_ui());
    return sgn(x) < 0 ? -h : h;
}

std::int64_t hash_double(double v, const Value* self) {
    // A NaN equals only itself as an object, so its address serves as the hash.
    if (std::isnan(v)) return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(self) >> 4);
    if (std::isinf(v)) return v > 0 ? 314159 : -314159;
    int e;
    double m = std::frexp(v, &e);
    int sign = 1;
    if (m < 0) {
        sign = -1;
        m = -m;
    }
    std::uint64_t x = 0;
    // Takes the mantissa 28 bits at a time. Multiplying by 2**28 modulo 2**61-1 is a rotation of a
    // 61-bit number, which is what the shift pair does; e drops by 28 each round to make up for
    // it.
    while (m != 0.0) {
        x = ((x << 28) & kModulus) | x >> (61 - 28);
        m *= 268435456.0;
        e -= 28;
        auto y = static_cast<std::uint64_t>(m);
        m -= static_cast<double>(y);
        x += y;
        if (x >= kModulus) x -= kModulus;
    }
    // Brings the exponent into 0..60, which is enough because 2**61 is 1 under this modulus. For
    // 1.0 the loop leaves x = 2**27 and e = -27; e becomes 34, and rotating x by 34 gives 1, the
    // hash of the int 1.
    e = e >= 0 ? e % 61 : 61 - 1 - ((-1 - e) % 61);
    x = ((x << e) & kModulus) | x >> (61 - e);
    return static_cast<std::int64_t>(x) * sign;
}

std::uint64_t hash_bytes(std::string_view s, std::uint64_t seed) {
    // The seed keeps a str and a bytes object with the same contents from hashing alike.
    std::uint64_t h = 1469598103934665603ULL ^ seed;
    for (unsigned char ch : s) {
        h ^= ch;
        h *= 1099511628211ULL;
    }
    return h;
}

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

std::uint64_t hash_at(const Value& v, int depth) {
    check_depth(depth);
    switch (v.kind) {
    case Kind::None: return 0x9e3779b97f4a7c15ULL;
    case Kind::Bool: return v.b ? 1 : 0;
    case Kind::Int: return static_cast<std::uint64_t>(v.big ? hash_mpz(*v.bigint) : hash_int64(v.i));
    case Kind::Float: return static_cast<std::uint64_t>(hash_double(v.f, &v));
    case Kind::Complex: {
        auto re = static_cast<std::uint64_t>(hash_double(v.c->real(), &v));
        auto im = static_cast<std::uint64_t>(hash_double(v.c->imag(), &v));
        // A zero imaginary part hashes to 0, so the sum is then the hash of the real part alone
        // and matches the equal float or int.
        return re + 1000003ULL * im;
    }
    case Kind::Str: return hash_bytes(v.str(), 0x5f);
    case Kind::Bytes: return hash_bytes(v.str(), 0xb7);
    case Kind::Tuple: {
        std::uint64_t h = 0x345678ULL;
        // Multiplying after each element makes the order count: (1, 2) and (2, 1) take different
        // paths to their hash.
        for (const Value* item : v.seq->items) h = (h ^ hash_at(*item, depth + 1)) * 1000003ULL;
        return h ^ v.seq->items.size();
    }
    case Kind::FrozenSet: {
        std::uint64_t h = 0;
        // A sum is the same in any order, as equal sets may store their elements differently.
        // Mixing first keeps small element hashes from adding up alike, as 1 + 4 and 2 + 3 would.
        for (const Value* item : v.seq->items) h += mix(hash_at(*item, depth + 1));
        return h ^ 0x2545F4914F6CDD1DULL;
    }
    // Module "a" with name "b.c" hashes like module "a.b" with name "c"; equal_at compares the two
    // parts separately and tells them apart.
    case Kind::Global: return hash_bytes(v.obj->module + "." + v.obj->qualname, 0x71);
    case Kind::Object: return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&v) >> 4);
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

int cmp_mpz_double(const mpz_class& x, double d) {
    // Python compares an int with a float exactly, never by rounding the int.
    if (std::isinf(d)) return d > 0 ? -1 : 1;
    // Needs d not to be NaN. The floor converts to an integer exactly, so only a tie with it
    // leaves the fraction to decide: 3 against 3.5 ties at 3 and gives -1, while 4 is already
    // greater than the floor.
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
    // From here one side is an int or bool and the other a float. The comparison is done with the
    // integer on the left, and the sign is flipped at the end if the float came first.
    const Value& iv = af ? b : a;
    double d = af ? a.f : b.f;
    if (std::isnan(d)) return std::nullopt;
    int c;
    std::int64_t small = iv.kind == Kind::Bool ? iv.b : (iv.big ? 0 : iv.i);
    // Integers of magnitude below 2**53 convert to double exactly. Beyond that, 2**53 + 1 would
    // round to 2**53 and wrongly equal that float, so GMP compares them.
    if (!iv.big && small > -(std::int64_t{1} << 53) && small < (std::int64_t{1} << 53)) {
        auto x = static_cast<double>(small);
        c = x < d ? -1 : (x > d ? 1 : 0);
    } else {
        c = cmp_mpz_double(as_mpz(iv), d);
    }
    return af ? -c : c;
}

bool equal_at(const Value& a, const Value& b, int depth);

bool is_bytes_like(Kind k) { return k == Kind::Bytes || k == Kind::ByteArray; }
bool is_set_like(Kind k) { return k == Kind::Set || k == Kind::FrozenSet; }

bool equal_at(const Value& a, const Value& b, int depth) {
    // Identity comes first, so a NaN is found again in a container by the same object though it is
    // unequal to any other number.
    if (&a == &b) return true;
    check_depth(depth);
    if (is_real_number(a.kind) && is_real_number(b.kind)) {
        auto c = compare_real(a, b);
        // An empty result means a NaN was involved, and that counts as unequal.
        return c && *c == 0;
    }
    if (a.kind == Kind::Complex || b.kind == Kind::Complex) {
        if (a.kind == Kind::Complex && b.kind == Kind::Complex)
            return a.c->real() == b.c->real() && a.c->imag() == b.c->imag();
        const Value& cv = a.kind == Kind::Complex ? a : b;
        const Value& other = a.kind == Kind::Complex ? b : a;
        if (!is_real_number(other.kind) || cv.c->imag() != 0.0) return false;
        // The real part is wrapped in a temporary float so that compare_real also compares it
        // exactly with a large int.
        Value re;
        re.kind = Kind::Float;
        re.f = cv.c->real();
        auto c = compare_real(re, other);
        return c && *c == 0;
    }
    if (is_bytes_like(a.kind) && is_bytes_like(b.kind)) return a.str() == b.str();
    if (is_set_like(a.kind) && is_set_like(b.kind)) {
        // Elements within a set are distinct, so equal sizes and containment one way are enough.
        if (a.seq->items.size() != b.seq->items.size()) return false;
        for (const Value* item : a.seq->items)
            if (!set_contains(b, *item)) return false;
        return true;
    }
    // Kinds that may equal each other across types were dealt with above; a list never equals a
    // tuple.
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case Kind::None: return true;
    case Kind::Str: return a.str() == b.str();
    case Kind::Tuple:
    case Kind::List: {
        const auto& x = a.seq->items;
        const auto& y = b.seq->items;
        if (x.size() != y.size()) return false;
        for (std::size_t k = 0; k < x.size(); ++k)
            if (!equal_at(*x[k], *y[k], depth + 1)) return false;
        return true;
    }
    case Kind::Dict: {
        if (a.dict->entries.size() != b.dict->entries.size()) return false;
        for (const DictEntry& e : a.dict->entries) {
            // Looks keys up rather than pairing entries by position, since the order of insertion
            // doesn't count for equality.
            const Value* other = dict_get(b, *e.key);
            if (!other || !equal_at(*e.value, *other, depth + 1)) return false;
        }
        return true;
    }
    case Kind::Global: return a.obj->module == b.obj->module && a.obj->qualname == b.obj->qualname;
    default: return false;  // objects compare by identity
    }
}

bool less_at(const Value& a, const Value& b, int depth) {
    check_depth(depth);
    if (is_real_number(a.kind) && is_real_number(b.kind)) {
        auto c = compare_real(a, b);
        // With a NaN this is false whichever way round the operands are, so the order isn't total
        // and a sort can't rely on it.
        return c && *c < 0;
    }
    if (a.kind == Kind::Str && b.kind == Kind::Str) return a.str() < b.str();  // UTF-8 order is code-point order
    if (is_bytes_like(a.kind) && is_bytes_like(b.kind)) return a.str() < b.str();
    if ((a.kind == Kind::Tuple || a.kind == Kind::List) && a.kind == b.kind) {
        const auto& x = a.seq->items;
        const auto& y = b.seq->items;
        // The first unequal pair decides, and only that pair has to be orderable. [1, 3] < [1, 2,
        // 9] is false at the second element; [1, 2] < [1, 2, 0] has no unequal pair, so the
        // shorter list is less.
        std::size_t n = std::min(x.size(), y.size());
        for (std::size_t k = 0; k < n; ++k)
            if (!equal_at(*x[k], *y[k], depth + 1)) return less_at(*x[k], *y[k], depth + 1);
        return x.size() < y.size();
    }
    if (is_set_like(a.kind) && is_set_like(b.kind)) {
        // Proper subset, as Python's set < set.
        if (a.seq->items.size() >= b.seq->items.size()) return false;
        for (const Value* item : a.seq->items)
            if (!set_contains(b, *item)) return false;
        return true;
    }
    unorderable(a, b);
}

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
    // Tuples land here because an element may be a list, which only hashing the whole tuple brings
    // to light.
    default: return false;
    }
}

// Small ints hash to themselves and leave the upper half empty, so the bits are mixed before the
// upper 32 are taken.
std::uint32_t tag_of(std::uint64_t h) { return static_cast<std::uint32_t>(mix(h) >> 32); }

void index_place(HashIndex& index, std::uint32_t tag, std::uint32_t pos) {
    // The slot count is a power of 2, so the mask replaces a modulo, and callers must leave a free
    // slot or the probe wouldn't end.
    const std::size_t mask = index.slots.size() - 1;
    std::size_t at = tag & mask;
    while (index.slots[at]) at = (at + 1) & mask;
    // The position is stored plus one so that 0 can mean a free slot: tag 5 at position 0 becomes
    // 0x500000001.
    index.slots[at] = (std::uint64_t{tag} << 32) | (std::uint64_t{pos} + 1);
    ++index.used;
}

void index_add(HashIndex& index, std::uint64_t h, std::uint32_t pos) {
    // Keeps the table at most half full: with 64 slots, the 33rd entry doubles it to 128. The
    // stored tags are enough to place the old entries again, so no key is hashed a second time.
    if ((index.used + 1) * 2 > index.slots.size()) {
        std::vector<std::uint64_t> old = std::move(index.slots);
        index.slots.assign(std::max<std::size_t>(64, old.size() * 2), 0);
        index.used = 0;
        for (std::uint64_t slot : old)
            if (slot) index_place(index, static_cast<std::uint32_t>(slot >> 32), static_cast<std::uint32_t>(slot - 1));
    }
    index_place(index, tag_of(h), pos);
}

template <typename Key>
void build_index(std::unique_ptr<HashIndex>& index, const std::vector<Key>& items, Value* (*key_of)(const Key&)) {
    index = std::make_unique<HashIndex>();
    // Starts with at least four slots per item, so 33 items get 256 slots and the index can grow
    // to 128 entries before index_add enlarges it.
    std::size_t size = 64;
    while (size < items.size() * 4) size *= 2;
    index->slots.assign(size, 0);
    for (std::uint32_t k = 0; k < items.size(); ++k) index_place(*index, tag_of(py_hash(*key_of(items[k]))), k);
}

Value* entry_key(const DictEntry& e) { return e.key; }
Value* item_key(Value* const& v) { return v; }

bool same_str(const Value& a, const Value& b) {
    // An empty string may have no data pointer, and memcmp requires valid pointers even for zero
    // bytes.
    return a.s.size == b.s.size && (a.s.size == 0 || std::memcmp(a.s.data, b.s.data, a.s.size) == 0);
}

// Position of an element equal to x in items, or -1. Without an index the
// items are scanned, and h is not needed.
template <typename Key>
long find(const std::vector<Key>& items, const std::unique_ptr<HashIndex>& index, std::uint64_t h,
          const Value& x, Value* (*key_of)(const Key&)) {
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
            if (equal_at(*key_of(items[k]), x, 0)) return static_cast<long>(k);
        return -1;
    }
    const std::uint32_t tag = tag_of(h);
    const std::size_t mask = index->slots.size() - 1;
    // A free slot ends the probe, which holds because entries are never removed one by one here.
    // Different keys can share a tag, so a match is only a candidate until equal_at confirms it.
    for (std::size_t at = tag & mask; index->slots[at]; at = (at + 1) & mask) {
        std::uint64_t slot = index->slots[at];
        if (static_cast<std::uint32_t>(slot >> 32) != tag) continue;
        auto pos = static_cast<std::size_t>(static_cast<std::uint32_t>(slot) - 1);
        if (equal_at(*key_of(items[pos]), x, 0)) return static_cast<long>(pos);
    }
    return -1;
}

// The hash a lookup needs: none for a flat key in a container without an
// index. Hashing a key that isn't flat also refuses an unhashable one.
template <typename Key>
std::uint64_t lookup_hash(const std::unique_ptr<HashIndex>& index, const Value& key) {
    // The 0 is a placeholder that find ignores without an index; build_index hashes the keys
    // itself, so it never ends up in a table.
    if (!index && hashes_flat(key.kind)) return 0;
    return py_hash(key);
}

}  // namespace

std::uint64_t py_hash(const Value& v) { return hash_at(v, 0); }
bool py_equal(const Value& a, const Value& b) { return equal_at(a, b, 0); }
bool py_less(const Value& a, const Value& b) { return less_at(a, b, 0); }

void dict_set(Value& dict, Value* key, Value* value) {
    DictData& d = *dict.dict;
    std::uint64_t h = lookup_hash<DictEntry>(d.index, *key);
    long at = find(d.entries, d.index, h, *key, entry_key);
    if (at >= 0) {
        // Only the value is replaced; the first key and its position stay. Setting True in a dict
        // that holds 1 keeps the key 1.
        d.entries[static_cast<std::size_t>(at)].value = value;
        return;
    }
    d.entries.push_back({key, value});
    // An index that exists here existed when h was computed, so h is a real hash. Otherwise the
    // 33rd entry triggers building one.
    if (d.index)
        index_add(*d.index, h, static_cast<std::uint32_t>(d.entries.size() - 1));
    else if (d.entries.size() > kIndexThreshold)
        build_index(d.index, d.entries, entry_key);
}

// Returns null for a missing key but throws TypeError for an unhashable one, even if the dict is
// empty.
Value* dict_get(const Value& dict, const Value& key) {
    const DictData& d = *dict.dict;
    long at = find(d.entries, d.index, lookup_hash<DictEntry>(d.index, key), key, entry_key);
    return at >= 0 ? d.entries[static_cast<std::size_t>(at)].value : nullptr;
}

void set_add(Value& set, Value* element) {
    SeqData& s = *set.seq;
    std::uint64_t h = lookup_hash<Value*>(s.index, *element);
    // The element already present wins: adding 1.0 to a set that holds 1 changes nothing.
    if (find(s.items, s.index, h, *element, item_key) >= 0) return;
    s.items.push_back(element);
    if (s.index)
        index_add(*s.index, h, static_cast<std::uint32_t>(s.items.size() - 1));
    else if (s.items.size() > kIndexThreshold)
        build_index(s.index, s.items, item_key);
}

bool set_contains(const Value& set, const Value& element) {
    const SeqData& s = *set.seq;
    return find(s.items, s.index, lookup_hash<Value*>(s.index, element), element, item_key) >= 0;
}

}  // namespace lumeridge::core
