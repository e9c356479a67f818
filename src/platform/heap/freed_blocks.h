#pragma once

namespace lumeridge::platform {

// Makes glibc merge each small block with its free neighbours as it is
// freed, instead of keeping it in a "fast bin" until some later allocation
// merges them all at once. A rebuild of a tree of a million rows frees
// millions of small blocks on a worker; kept in fast bins, they were merged
// by whichever thread next allocated or freed a large block of that worker's
// arena, which could be the GUI thread: 100-180 ms in one go while the user
// typed. Merged as they are freed, they cost the freeing worker a little
// more instead. Small blocks still come and go through glibc's per-thread
// cache, which this leaves alone.
void mergeFreedBlocksAtOnce();

}  // namespace lumeridge::platform
