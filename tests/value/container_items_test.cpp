// Containers' items live in their arena's item blocks: many containers
// growing at once (runs outgrown and reused, grown in place, large ones in
// blocks of their own), in two arenas at a time, keep exactly their items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "core/value/python_ops.h"
#include "core/value/value.h"

using namespace lumeridge::core;

namespace {

// Item k of container c, as a number that names both.
std::int64_t tag(std::size_t c, std::size_t k) { return static_cast<std::int64_t>(c * 1'000'000 + k); }

}  // namespace

TEST(ContainerItems, InterleavedGrowthKeepsEveryItem) {
    // Sizes that stay small, cross the doubling steps, pass a set's or
    // dict's index threshold, and need a block of their own.
    const std::size_t sizes[] = {0, 1, 3, 4, 5, 17, 33, 100, 1000, 70'000, 300'000};
    Arena first, second;
    std::vector<Value*> lists, dicts;
    for (std::size_t c = 0; c < std::size(sizes); ++c) {
        Arena& a = c % 2 ? second : first;
        lists.push_back(a.list());
        dicts.push_back(a.dict());
    }
    // Round-robin, so that no container is the newest run for long.
    for (std::size_t k = 0; k < sizes[std::size(sizes) - 1]; ++k)
        for (std::size_t c = 0; c < std::size(sizes); ++c) {
            if (k >= sizes[c]) continue;
            Arena& a = c % 2 ? second : first;
            lists[c]->seq->items.push_back(a.integer(tag(c, k)));
            if (k < 2000) dict_set(*dicts[c], a.integer(tag(c, k)), a.integer(-tag(c, k)));
        }
    for (std::size_t c = 0; c < std::size(sizes); ++c) {
        SCOPED_TRACE(sizes[c]);
        const auto& items = lists[c]->seq->items;
        ASSERT_EQ(items.size(), sizes[c]);
        for (std::size_t k = 0; k < items.size(); ++k) ASSERT_EQ(items[k]->i, tag(c, k));
        const auto& entries = dicts[c]->dict->entries;
        ASSERT_EQ(entries.size(), std::min<std::size_t>(sizes[c], 2000));
        Arena& a = c % 2 ? second : first;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            ASSERT_EQ(entries[k].key->i, tag(c, k));
            // Found by an equal key, through the index once there is one.
            const Value* found = dict_get(*dicts[c], *a.integer(tag(c, k)));
            ASSERT_NE(found, nullptr);
            ASSERT_EQ(found->i, -tag(c, k));
        }
        EXPECT_EQ(dict_get(*dicts[c], *a.integer(-1)), nullptr);
    }
}

TEST(ContainerItems, ArraysShrinkAndRefillInPlace) {
    Arena a;
    Value* list = a.list();
    auto& items = list->seq->items;
    for (int k = 0; k < 10; ++k) items.push_back(a.integer(k));
    items.resize(3);
    items.push_back(a.integer(30));
    items.pop_back();
    items.resize(5);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[2]->i, 2);
    EXPECT_EQ(items[3], nullptr);  // grown by resize: empty slots
    Value* src[] = {a.integer(7), a.integer(8)};
    items.assign(std::begin(src), std::end(src));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items.back()->i, 8);
    EXPECT_THROW(items.at(2), std::out_of_range);
}
