#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <malloc.h>

#include "platform/heap/freed_blocks.h"

namespace {

// Bytes of freed small blocks that glibc keeps unmerged, after many small
// blocks are made and freed.
std::size_t unmergedAfterManySmallFrees() {
    std::vector<void*> blocks;
    for (int i = 0; i < 20000; ++i)
        blocks.push_back(std::malloc(48));
    for (void* b : blocks)
        std::free(b);
    return mallinfo2().fsmblks;
}

TEST(FreedBlocks, AreMergedAsTheyAreFreed) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "glibc's allocator only";
#else
    // First as glibc starts, so that the count is seen to see them.
    ASSERT_GT(unmergedAfterManySmallFrees(), 0u);
    lumeridge::platform::mergeFreedBlocksAtOnce();
    EXPECT_EQ(mallinfo2().fsmblks, 0u) << "the ones kept before are merged too";
    EXPECT_EQ(unmergedAfterManySmallFrees(), 0u);
#endif
}

}  // namespace
