// Small files that ask for work instead of memory: a tuple that holds the
// previous level twice, k levels deep, as a key and as a set element; keys
// whose Python hashes are all equal, read and typed; a bounded deque
// appended to far past its bound. Each is read, and its work is counted in
// the steps of the comparisons that touch it, against a bound linear in the
// number of objects.
#include <atomic>

#include <gtest/gtest.h>

#include <gmpxx.h>

#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/literal/parser.h"
#include "core/pickle/reader.h"
#include "core/render/order.h"
#include "core/render/render.h"
#include "core/render/size_bound.h"
#include "core/value/python_ops.h"
#include "work_files.h"

using namespace lumeridge::core;
using namespace lumeridge::test;

namespace {

const int kLevels[] = {24, 28, 40, 60};

// The levels of a shared tuple from the top down.
std::vector<const Value*> levels_of(const Value& top) {
    std::vector<const Value*> levels{&top};
    while (!levels.back()->seq->items.empty() && levels.back()->seq->items[0]->kind == Kind::Tuple)
        levels.push_back(levels.back()->seq->items[0]);
    return levels;
}

TEST(WorkBounds, SharedTupleIsHashedOncePerObject) {
    struct Case {
        const char* name;
        std::string (*make)(int);
    } cases[] = {{"mapping key", shared_tuple_key}, {"set element", shared_tuple_element}};
    for (const Case& c : cases)
        for (int k : kLevels) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(k));
            Arena arena;
            Value* v = read_pickle(c.make(k), arena);
            EXPECT_LT(arena.value_count(), 200u);
            const Value& key = v->kind == Kind::Dict ? *v->dict->entries.at(0).key : *v->seq->items.at(0);
            // The hash recurses only into a tuple it has not hashed yet.
            const auto levels = levels_of(key);
            ASSERT_EQ(levels.size(), static_cast<std::size_t>(k) + 1);
            for (const Value* level : levels) EXPECT_NE(std::atomic_ref<std::uint32_t>(level->hash_memo).load(), 0u);
            Comparer compare;
            if (v->kind == Kind::Dict)
                EXPECT_NE(dict_get(*v, key, compare), nullptr);
            else
                EXPECT_TRUE(set_contains(*v, key, compare));
            EXPECT_LE(compare.steps(), 2u);
        }
}

// Two equal shared tuples built apart meet as one key; a third that differs
// at its deepest level is sorted against them. CPython walks every path of
// both; the comparisons here stay within a few steps per level.
TEST(WorkBounds, SharedTuplesCompareInStepsPerLevel) {
    for (int k : kLevels) {
        SCOPED_TRACE(k);
        Arena arena;
        Value* d = read_pickle(shared_tuples_compared(k), arena);
        ASSERT_EQ(d->dict->entries.size(), 2u);  // as CPython: {t: 2, v: 3}
        EXPECT_EQ(d->dict->entries[0].value->i, 2);
        EXPECT_EQ(d->dict->entries[1].value->i, 3);
        const Value& t = *d->dict->entries[0].key;
        const Value& v = *d->dict->entries[1].key;

        Value* u = arena.tuple();
        for (int level = 0; level < k; ++level) u = arena.tuple({u, u});
        Comparer equal;
        EXPECT_TRUE(equal.equal(t, *u));
        EXPECT_LE(equal.steps(), 8u * static_cast<unsigned>(k));

        Comparer order;
        EXPECT_TRUE(render::sort_less(t, v, order));
        EXPECT_FALSE(render::sort_less(v, t, order));
        EXPECT_LE(order.steps(), 64u * static_cast<unsigned>(k));

        // Showing it sorts the keys and then refuses the text, which is
        // 2^k leaves long.
        if (k >= 28) {
            EXPECT_THROW(render_panel_text(*d), Error);
        }
    }
}

TEST(WorkBounds, ComparisonsStopAtTheirWorkLimit) {
    Arena arena;
    std::vector<Value*> xs, ys;
    // Ints past the shared small ones, so that no pair is one object.
    for (int k = 0; k < 2000; ++k) {
        xs.push_back(arena.integer(Arena::kSharedIntLast + 1 + k));
        ys.push_back(arena.integer(Arena::kSharedIntLast + 1 + k));
    }
    Value* a = arena.list(xs);
    Value* b = arena.list(ys);
    Comparer enough;
    EXPECT_TRUE(enough.equal(*a, *b));
    Comparer small(1000);
    try {
        small.equal(*a, *b);
        ADD_FAILURE() << "compared in full";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "comparing values took more than 1000 steps, the work limit");
    }
}

// Two keys that are equal tuples of more ints than the limit allows steps:
// the read stops there with a reading error that says why.
TEST(WorkBounds, ReadingStopsAtTheWorkLimit) {
    const std::size_t n = kCompareWorkLimit + 10;
    std::string tuple = "(";
    tuple.reserve(5 * n + 2);
    // BININT 100000: an int past the shared small ones, one value each.
    const std::string item("J\xa0\x86\x01\x00", 5);
    for (std::size_t k = 0; k < n; ++k) tuple += item;
    tuple += "t";
    const std::string data = "\x80\x02}(" + tuple + "K\x01" + tuple + "K\x02u.";
    Arena arena;
    try {
        read_pickle(data, arena);
        ADD_FAILURE() << "read in full";
    } catch (const PickleError& e) {
        EXPECT_EQ(std::string(e.what()), "SETITEMS at byte " + std::to_string(data.size() - 2) +
                                             ": comparing values took more than 4194304 steps, the work limit");
    }
}

// k * (2**61-1): every one has Python hash 0.
bool collides(const Value& key) {
    static const mpz_class modulus("2305843009213693951");
    if (key.kind != Kind::Int) return false;
    const mpz_class value = key.big ? *key.bigint : mpz_class(static_cast<long>(key.i));
    return value != 0 && mpz_divisible_p(value.get_mpz_t(), modulus.get_mpz_t());
}

TEST(WorkBounds, KeysWithEqualPythonHashesAreFoundInConstantSteps) {
    constexpr std::uint64_t n = 50000;
    struct Case {
        const char* name;
        std::function<Value*(Arena&)> read;
    } cases[] = {
        {"mapping", [](Arena& a) { return read_pickle(colliding_mapping(n), a); }},
        {"set", [](Arena& a) { return read_pickle(colliding_set(n), a); }},
        {"typed mapping", [](Arena& a) { return parse_literal(colliding_mapping_text(n), a); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arena arena;
        Value* v = c.read(arena);
        std::vector<Value*> keys;
        if (v->kind == Kind::Dict)
            for (const DictEntry& e : v->dict->entries) keys.push_back(e.key);
        else
            keys.assign(v->seq->items.begin(), v->seq->items.end());
        ASSERT_EQ(keys.size(), n);
        Comparer compare(~std::uint64_t{0});
        for (const Value* key : keys) {
            ASSERT_TRUE(collides(*key));
            Value* copy = key->big ? arena.integer(*key->bigint) : arena.integer(key->i);  // equal, not the same
            bool found = v->kind == Kind::Dict ? dict_get(*v, *copy, compare) != nullptr
                                               : set_contains(*v, *copy, compare);
            ASSERT_TRUE(found);
        }
        EXPECT_LE(compare.steps(), 4 * n);
    }
}

TEST(WorkBounds, BoundedDequeKeepsItsLastItems) {
    std::string p = "\x80\x02" "ccollections\ndeque\n]J" + le_bytes(400000, 4) + "\x86R";
    for (std::uint32_t k = 0; k < 800000; ++k) p += "J" + le_bytes(k, 4) + "a";  // BININT k, APPEND
    p += ".";
    Arena arena;
    Value* d = read_pickle(p, arena);
    const auto& items = d->obj->list_items->seq->items;
    ASSERT_EQ(items.size(), 400000u);
    EXPECT_EQ(items.front()->i, 400000);
    EXPECT_EQ(items.back()->i, 799999);
}

}  // namespace

namespace {

// The size bound's quick walk may stop at the arena's value count: shown
// texts stay the same, and refused ones are refused alike.
TEST(WorkBounds, KnownValueCountChangesNoText) {
    for (int k : {4, 12, 16, 28, 40}) {
        SCOPED_TRACE(k);
        const std::string data = shared_tuples_compared(k);
        Arena arena;
        Value* v = read_pickle(data, arena);
        auto text_of = [&](std::size_t distinct) {
            std::string text;
            try {
                write_panel_text(*v, text_limit_for_input(data.size()), [&](std::string_view p) { text += p; },
                                 distinct);
            } catch (const Error& e) {
                return std::string("refused: ") + e.what();
            }
            return text;
        };
        const std::string known = text_of(arena.value_count());
        EXPECT_EQ(known, text_of(SIZE_MAX));
        EXPECT_EQ(known.rfind("refused", 0) == 0, k >= 28);
    }
}

}  // namespace

namespace {

// A file of a few dozen bytes whose shared tuple of 24 levels writes 96 MB
// of text is past what its size allows, and the size bound, measuring each
// shared object once (an instance's fields too), says so before a byte is
// written: by show and by the window's open. At 12 levels the text (tens of
// kilobytes) is within the floor every file has, and shows.
TEST(WorkBounds, SharedTupleTextIsRefusedBeforeWriting) {
    struct Case {
        const char* name;
        std::string data;
        bool refused;
    } cases[] = {
        {"mapping key, 24 levels", shared_tuple_key(24), true},
        {"set element, 24 levels", shared_tuple_element(24), true},
        {"mapping key, 12 levels", shared_tuple_key(12), false},
        {"set element, 12 levels", shared_tuple_element(12), false},
        {"an instance's state, 24 levels", shared_tuple_state(24), true},
        {"an instance's state, 12 levels", shared_tuple_state(12), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        doc.root = read_pickle(c.data, *doc.arena);
        doc.input_bytes = c.data.size();
        const std::size_t limit = text_limit_for_input(c.data.size());
        EXPECT_EQ(limit, kSmallInputTextFloor + kSmallInputTextPerByte * c.data.size());
        // The quick walk may enter no more containers than the file holds
        // values, and the bound is still past the limit: it is reached by
        // the walk that measures each shared tuple once.
        WalkBudget walk;
        walk.containers = doc.arena->value_count();
        const std::size_t bound = render::text_size_bounds(*doc.root, walk, limit).lower;
        EXPECT_EQ(bound > limit, c.refused) << bound;
        std::size_t written = 0;
        auto count = [&](std::string_view piece) { written += piece.size(); };
        if (!c.refused) {
            write_panel_text(*doc.root, limit, count, doc.arena->value_count());
            EXPECT_EQ(written, render_document_panel_text(doc).size());
            EXPECT_GE(written, bound);
            continue;
        }
        for (std::size_t distinct : {doc.arena->value_count(), SIZE_MAX}) {
            try {
                write_panel_text(*doc.root, limit, count, distinct);
                ADD_FAILURE() << "shown";
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(), "The value's text is too large to be shown (more than 16 MiB)");
            }
        }
        EXPECT_EQ(written, 0u);
        EXPECT_THROW(render_document_panel_text(doc), Error);
    }
}

}  // namespace

namespace {

// A value that is large because its file is large is shown whole by the
// window's open, even when its text passes the fixed floor of 256 MiB: the
// one-line attempts inside the layout are held to the document's own limit.
TEST(WorkBounds, LargeFileTextPastTheFloorIsShown) {
    // 150 references to one list of 350,000 zeros: about 370 MB of text.
    std::string data = "\x80\x02](]q";
    data += '\0';
    data += '(';
    for (int i = 0; i < 350000; ++i) {
        data += 'K';
        data += '\0';
    }
    data += 'e';
    for (int i = 1; i < 150; ++i) {
        data += 'h';
        data += '\0';
    }
    data += "e.";
    Document doc;
    doc.root = read_pickle(data, *doc.arena);
    // As if the file held each of the 150 lists itself.
    doc.input_bytes = 150 * 700000;
    ASSERT_GT(text_limit_for_input(doc.input_bytes), kMaxRenderedBytes);
    const std::string text = render_document_panel_text(doc);
    EXPECT_GT(text.size(), kMaxRenderedBytes);
    EXPECT_EQ(text.substr(0, 8), "[ [ 0,\n ");
    EXPECT_EQ(text.substr(text.size() - 4), " 0]]");
}

}  // namespace
