/*
 * Checks that equality, hashing and ordering of values follow Python's rules, and that dicts and
 * sets built on them behave accordingly. Keys that compare equal must also hash alike, or a lookup
 * through the index would miss them, so several tests cross number kinds on purpose. Other tests
 * vary the container size, because small and large containers find their keys in different ways.
 * Operations that Python refuses must throw instead of giving an answer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/error.h"
#include "core/value/python_ops.h"

using namespace lumeridge::core;

TEST(PythonOps, NumbersOfEveryKindAreOneKey) {
    Arena a;
    Value* d = a.dict();
    dict_set(*d, a.boolean(true), a.str("a"));
    dict_set(*d, a.integer(1), a.str("b"));
    dict_set(*d, a.floating(1.0), a.str("c"));
    dict_set(*d, a.complex(1.0, 0.0), a.str("d"));
    ASSERT_EQ(d->dict->entries.size(), 1u);
    EXPECT_EQ(d->dict->entries[0].key->kind, Kind::Bool);  // the first key object stays
    EXPECT_EQ(d->dict->entries[0].value->str(), "d");      // the last value wins
}

TEST(PythonOps, BigIntegersMatchFloatsExactly) {
    Arena a;
    mpz_class two53("9007199254740993");  // 2**53 + 1: rounds to 2**53 as a double
    // Both 2**100 and its double are exact, so they must be equal and, to work as one dict key,
    // hash alike.
    Value* big = a.integer(mpz_class("1267650600228229401496703205376"));  // 2**100
    EXPECT_TRUE(py_equal(*big, *a.floating(std::ldexp(1.0, 100))));
    EXPECT_EQ(py_hash(*big), py_hash(*a.floating(std::ldexp(1.0, 100))));
    // Turning the integer into a double would round it to 2**53 and make the two equal. The
    // comparison has to be exact, and the integer is then the larger by one.
    EXPECT_FALSE(py_equal(*a.integer(two53), *a.floating(9007199254740992.0)));
    EXPECT_TRUE(py_less(*a.floating(9007199254740992.0), *a.integer(two53)));
    EXPECT_TRUE(py_equal(*a.floating(-0.0), *a.integer(0)));
}

TEST(PythonOps, NanEqualsOnlyItself) {
    Arena a;
    Value* nan = a.floating(std::numeric_limits<double>::quiet_NaN());
    Value* other = a.floating(std::numeric_limits<double>::quiet_NaN());
    // As in Python's containers, the same object counts as equal to itself before any numbers are
    // compared. The set therefore keeps nan once and other beside it, two elements in all.
    EXPECT_TRUE(py_equal(*nan, *nan));
    EXPECT_FALSE(py_equal(*nan, *other));
    Value* s = a.set();
    set_add(*s, nan);
    set_add(*s, nan);
    set_add(*s, other);
    EXPECT_EQ(s->seq->items.size(), 2u);
}

TEST(PythonOps, LargeContainersUseTheIndexWithSameResults) {
    Arena a;
    Value* d = a.dict();
    for (int k = 0; k < 100; ++k) dict_set(*d, a.integer(k), a.integer(k));
    // Each float equals an integer key already present, so the second loop only replaces values:
    // the entry for 42 now holds -42.
    for (int k = 0; k < 100; ++k) dict_set(*d, a.floating(k), a.integer(-k));
    ASSERT_EQ(d->dict->entries.size(), 100u);
    EXPECT_EQ(dict_get(*d, *a.integer(42))->i, -42);
    EXPECT_EQ(dict_get(*d, *a.str("42")), nullptr);
}

// Sizes on both sides of the point where a scan gives way to the index, and
// past several growths of the index.
TEST(PythonOps, TextKeysAndSetElementsStayUniqueAtEverySize) {
    for (int n : {1, 31, 32, 33, 34, 64, 65, 300, 5000}) {
        SCOPED_TRACE(n);
        Arena a;
        Value* d = a.dict();
        Value* s = a.set();
        for (int round = 0; round < 2; ++round)
            for (int k = 0; k < n; ++k) {
                std::string key = "k" + std::to_string(k);
                // The second round finds each key again and must add nothing. It stores n + k, so
                // with n = 300 the key k7 ends up holding 307. The set gets a text and a tuple for
                // each k, which makes 2n elements.
                dict_set(*d, a.str(key), a.integer(round * n + k));
                set_add(*s, a.str(key));
                set_add(*s, a.tuple({a.str(key), a.integer(k)}));
            }
        ASSERT_EQ(d->dict->entries.size(), static_cast<std::size_t>(n));
        ASSERT_EQ(s->seq->items.size(), static_cast<std::size_t>(2 * n));
        for (int k = 0; k < n; k += 7) {
            std::string key = "k" + std::to_string(k);
            EXPECT_EQ(d->dict->entries[static_cast<std::size_t>(k)].key->str(), key);
            EXPECT_EQ(dict_get(*d, *a.str(key))->i, n + k);
            // The tuple was stored with an integer and is looked up with a float, so the hash of a
            // tuple must rest on hashes that agree across number kinds.
            EXPECT_TRUE(set_contains(*s, *a.tuple({a.str(key), a.floating(k)})));
        }
        EXPECT_EQ(dict_get(*d, *a.str("k")), nullptr);
        // Bytes and text with the same content are different keys.
        EXPECT_EQ(dict_get(*d, *a.bytes("k0")), nullptr);
        EXPECT_FALSE(set_contains(*s, *a.str("k" + std::to_string(n))));
        // The tuple itself is hashable, but the dict inside it is not. The error must come at each
        // size, for lookups as well as for insertions.
        EXPECT_THROW(dict_set(*d, a.tuple({a.str("k0"), a.dict()}), a.none()), TypeError);
        EXPECT_THROW(set_add(*s, a.bytearray("k0")), TypeError);
        EXPECT_THROW(dict_get(*d, *a.set()), TypeError);
    }
}

TEST(PythonOps, UnhashableAndUnorderableRaiseTypeError) {
    Arena a;
    Value* d = a.dict();
    EXPECT_THROW(dict_set(*d, a.list(), a.none()), TypeError);
    EXPECT_THROW(py_hash(*a.tuple({a.integer(1), a.list()})), TypeError);
    EXPECT_THROW(py_less(*a.integer(1), *a.str("x")), TypeError);
    // None equals None, yet Python defines no order for it. Complex numbers have none either.
    EXPECT_THROW(py_less(*a.none(), *a.none()), TypeError);
    EXPECT_THROW(py_less(*a.complex(1, 1), *a.complex(1, 2)), TypeError);
}

TEST(PythonOps, SequencesCompareElementByElement) {
    Arena a;
    Value* t1 = a.tuple({a.integer(1), a.str("b")});
    Value* t2 = a.tuple({a.floating(1.0), a.str("c")});
    Value* t3 = a.tuple({a.integer(1)});
    // 1 and 1.0 are equal, so the second elements decide. In the next check t3 is a prefix of t1,
    // and the shorter one is less.
    EXPECT_TRUE(py_less(*t1, *t2));
    EXPECT_TRUE(py_less(*t3, *t1));
    EXPECT_FALSE(py_equal(*t1, *a.list({a.integer(1), a.str("b")})));
    EXPECT_TRUE(py_equal(*a.bytes("ab"), *a.bytearray("ab")));
    EXPECT_TRUE(py_less(*a.str("\xc3\xa9"), *a.str("\xe2\x82\xac")));  // code-point order
}

TEST(PythonOps, SelfContainingListsCompareWithoutRunningAway) {
    Arena a;
    Value* l1 = a.list();
    l1->seq->items.push_back(l1);
    Value* l2 = a.list();
    l2->seq->items.push_back(l2);
    // A list compared with itself can be settled by identity. Two separate lists that each contain
    // themselves never reach a difference, so the comparison must end in an error instead of
    // exhausting the stack.
    EXPECT_TRUE(py_equal(*l1, *l1));
    EXPECT_THROW(py_equal(*l1, *l2), Error);
}
