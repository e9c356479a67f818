/*
 * Sets glibc's fast-bin size limit to zero; elsewhere the call does nothing.
 */
#include "platform/heap/freed_blocks.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace lumeridge::platform {

void mergeFreedBlocksAtOnce() {
#if defined(__GLIBC__) && defined(M_MXFAST)
    mallopt(M_MXFAST, 0);
#endif
}

}  // namespace lumeridge::platform
