#pragma once

namespace lumeridge::cli {

// Starts this program again, once, with glibc's heap backed by huge pages,
// and returns only when that is not possible or already done. The value of a
// large pickle is millions of small vectors from malloc; on 4 KiB pages each
// page's first write is a fault of its own, and those faults cost more than
// reading and rendering together (a 10 MB records pickle: 0.28 s of CPU
// becomes 0.17 s). glibc reads its tunables only at start-up, hence the
// second start; the user's own GLIBC_TUNABLES are kept, and one that already
// chooses glibc.malloc.hugetlb is left alone. The second start costs a
// dozen milliseconds, so only an input file of a few megabytes or more is
// worth it.
void restart_with_huge_page_heap(char** argv, const char* input);

}  // namespace lumeridge::cli
