#pragma once
// Small files that ask for much work rather than much memory: values shared
// so that every path through them is a new one, keys whose Python hashes are
// all equal, a bounded deque appended to far past its bound. The tests and
// the benchmark build them from here.
#include <cstdint>
#include <string>

namespace lumeridge::test {

inline std::string le_bytes(std::uint64_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

// Pushes a tuple that holds the previous level twice, `levels` deep, on a
// pickle's stack; `leaf` is the opcodes that push level 0.
inline std::string shared_tuple_ops(int levels, const std::string& leaf = ")") {
    std::string p = leaf;
    for (int k = 0; k < levels; ++k) p += "2\x86";  // DUP, TUPLE2
    return p;
}

// {t: None} where t is the shared tuple.
inline std::string shared_tuple_key(int levels) {
    return "\x80\x02}" + shared_tuple_ops(levels) + "Ns.";  // EMPTY_DICT, key, NONE, SETITEM
}

// {t} where t is the shared tuple (protocol 4's set opcodes).
inline std::string shared_tuple_element(int levels) {
    return "\x80\x04\x8f(" + shared_tuple_ops(levels) + "\x90.";  // EMPTY_SET, MARK, t, ADDITEMS
}

// m.C() whose state (BUILD) is the shared tuple.
inline std::string shared_tuple_state(int levels) {
    return "\x80\x02" "cm\nC\n)\x81" + shared_tuple_ops(levels) + "b.";  // GLOBAL, (), NEWOBJ, t, BUILD
}

// {t: 1, u: 2, v: 3}: t and u are built apart but equal, so the second
// key meets the first as an equal key; v differs from them only at its
// deepest level, so showing the mapping compares it with t to sort them.
inline std::string shared_tuples_compared(int levels) {
    std::string p = "\x80\x02}(";
    p += shared_tuple_ops(levels) + "K\x01";
    p += shared_tuple_ops(levels) + "K\x02";
    p += shared_tuple_ops(levels, "N\x85") + "K\x03";  // leaf (None,)
    return p + "u.";  // SETITEMS
}

// Python's hash of an int is its value modulo 2**61-1 (sign kept), so the
// multiples of that number all hash to 0.
inline constexpr std::uint64_t kHashModulus = (std::uint64_t{1} << 61) - 1;

inline std::string long1(unsigned __int128 v) {
    std::string bytes;
    while (v) {
        bytes += static_cast<char>(static_cast<unsigned char>(v & 0xff));
        v >>= 8;
    }
    if (static_cast<unsigned char>(bytes.back()) & 0x80) bytes += '\0';
    return "\x8a" + std::string(1, static_cast<char>(bytes.size())) + bytes;
}

// LONG1 of k * (2**61-1), k >= 1, as the little-endian two's complement
// Python writes.
inline std::string colliding_int(std::uint64_t k) { return long1(static_cast<unsigned __int128>(k) * kHashModulus); }

// The same numbers plus k, whose Python hashes are k: keys as large as the
// colliding ones that don't collide.
inline std::string ordinary_int(std::uint64_t k) { return long1(static_cast<unsigned __int128>(k) * kHashModulus + k); }

// A mapping of n int keys, each with a small value, in SETITEMS batches of
// 1000 as pickle writes them.
template <typename Key>
std::string int_mapping(std::uint64_t n, Key key) {
    std::string p = "\x80\x02}";
    for (std::uint64_t k = 1; k <= n; ++k) {
        if (k % 1000 == 1) p += "(";
        p += key(k) + "K\x01";
        if (k % 1000 == 0 || k == n) p += "u";
    }
    return p + ".";
}

inline std::string colliding_mapping(std::uint64_t n) { return int_mapping(n, colliding_int); }
inline std::string ordinary_mapping(std::uint64_t n) { return int_mapping(n, ordinary_int); }

// A set of n int elements, in ADDITEMS batches of 1000.
template <typename Key>
std::string int_set(std::uint64_t n, Key key) {
    std::string p = "\x80\x04\x8f";
    for (std::uint64_t k = 1; k <= n; ++k) {
        if (k % 1000 == 1) p += "(";
        p += key(k);
        if (k % 1000 == 0 || k == n) p += "\x90";
    }
    return p + ".";
}

inline std::string colliding_set(std::uint64_t n) { return int_set(n, colliding_int); }
inline std::string ordinary_set(std::uint64_t n) { return int_set(n, ordinary_int); }

// The colliding mapping as literal text: {2305843009213693951: 1, ...}.
inline std::string colliding_mapping_text(std::uint64_t n) {
    std::string t = "{";
    for (std::uint64_t k = 1; k <= n; ++k) {
        unsigned __int128 v = static_cast<unsigned __int128>(k) * kHashModulus;
        std::string digits;
        do {
            digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
            v /= 10;
        } while (v);
        t += (k > 1 ? ", " : "") + digits + ": 1";
    }
    return t + "}\n";
}

// A text of 1 MiB stored in the memo, then fetched from it n times (BINGET),
// as the safety scan reads it: copying the text per fetch would need n MiB.
inline std::string memo_fetches(int n) {
    std::string p = "\x80\x04X" + le_bytes(std::uint64_t{1} << 20, 4) + std::string(std::size_t{1} << 20, 'm');
    p += std::string("q\x00", 2);  // BINPUT 0
    for (int k = 0; k < n; ++k) p += std::string("h\x00", 2);
    return p + ".";
}

// collections.deque([], maxlen) appended `appends` times, one APPEND each.
inline std::string bounded_deque(std::uint64_t maxlen, std::uint64_t appends) {
    std::string p = "\x80\x02" "ccollections\ndeque\n]J" + le_bytes(maxlen, 4) + "\x86R";
    for (std::uint64_t k = 0; k < appends; ++k) p += "Na";  // NONE, APPEND
    return p + ".";
}

}  // namespace lumeridge::test
