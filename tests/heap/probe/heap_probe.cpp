// Started by the heap tests: says on each start that it started, then, in
// the process that goes on, whether malloc's heap asks for huge pages and
// what GLIBC_TUNABLES holds.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/heap/huge_page_heap.h"

int main(int, char** argv) {
    std::printf("start\n");
    std::fflush(stdout);
    lumeridge::platform::restartWithHugePageHeap(argv);

    // Enough small blocks that the main heap grows by several huge pages.
    std::vector<void*> blocks;
    for (int i = 0; i < 200000; ++i)
        blocks.push_back(std::malloc(64));
    // Below glibc's largest threshold for mapping a block on its own, far
    // above its first one.
    const std::size_t mappedBefore = mallinfo2().hblkhd;
    blocks.push_back(std::malloc(std::size_t{4} << 20));
    const bool mappedOnItsOwn = mallinfo2().hblkhd > mappedBefore;

    std::ifstream smaps("/proc/self/smaps");
    bool inHeap = false;
    bool asks = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.find(" [heap]") != std::string::npos)
            inHeap = true;
        else if (inHeap && line.rfind("VmFlags:", 0) == 0) {
            asks = line.find(" hg") != std::string::npos;
            break;
        }
    }
    const char* tunables = std::getenv("GLIBC_TUNABLES");
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's allocator is not glibc's
    std::printf("heap asks for huge pages: %d\n", asks ? 1 : 0);
    std::printf("4 MiB block mapped on its own: %d\n", mappedOnItsOwn ? 1 : 0);
#else
    (void)asks;
    (void)mappedOnItsOwn;
#endif
    std::printf("GLIBC_TUNABLES: %s\n", tunables ? ("\"" + std::string(tunables) + "\"").c_str() : "unset");
    std::printf("marker: %s\n", std::getenv("LUMERIDGE_HEAP_RESTARTED") ? "left" : "gone");
    for (void* b : blocks)
        std::free(b);
    return 0;
}
