// A text keeps its size in a 32-bit word of its value up to 4 GiB - 1 and
// in a record of its own from 4 GiB on; both must give back the whole text.
// The texts are views of reserved address space that is never touched, so
// the test costs no memory.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <memory>

#include "core/value/value.h"

using namespace lumeridge::core;

TEST(LongText, SizesAroundFourGibKeepEveryByte) {
    constexpr std::size_t kSpan = (std::size_t{4} << 30) + 4096;
    void* room = mmap(nullptr, kSpan, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(room, MAP_FAILED);
    std::shared_ptr<const void> owner(room, [](const void* p) { munmap(const_cast<void*>(p), kSpan); });
    const char* base = static_cast<const char*>(room);
    Arena a;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, Value::kShortTextMost, Value::kShortTextMost + 1, kSpan}) {
        SCOPED_TRACE(size);
        const Value* s = a.str_in_place({base, size}, owner);
        const Value* b = a.bytes_in_place({base, size}, owner);
        EXPECT_EQ(s->kind, Kind::Str);
        EXPECT_EQ(s->str().size(), size);
        EXPECT_EQ(s->str().data(), base);
        EXPECT_EQ(b->kind, Kind::Bytes);
        EXPECT_EQ(b->str().size(), size);
        EXPECT_EQ(b->str().data(), base);
    }
}
