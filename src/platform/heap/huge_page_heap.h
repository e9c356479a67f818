#pragma once

namespace lumeridge::platform {

// Starts this program again, once, with glibc's heap backed by huge pages,
// and returns only when that is not possible or already done. The value of a
// large pickle is millions of small vectors from malloc, and the panel's text
// is tens of megabytes; on 4 KiB pages each page's first write is a fault of
// its own, and those faults cost more than reading and rendering together (a
// 10 MB records pickle: 0.28 s of CPU becomes 0.17 s). glibc reads its
// tunables only at start-up, hence the second start, which costs a dozen
// milliseconds. The same start also keeps blocks of up to 32 MiB in the heap
// from the first open on.
//
// A GLIBC_TUNABLES of the user's that already chooses glibc.malloc.hugetlb
// is left alone, so setting it is how to opt out; any other malloc setting
// of theirs is kept over ours. The second start sets the environment back as
// it was, so that programs started from here get the user's tunables rather
// than ours.
void restartWithHugePageHeap(char** argv);

// Whether the system gives huge pages only to memory that asks for them,
// which is the one case glibc's setting changes anything: with huge pages
// always or never on, the restart is not made.
bool hugePagesOnlyWhereAsked();

}  // namespace lumeridge::platform
