#pragma once
// What a test that compares with CPython does when no usable python3 is at
// hand: it skips, unless LUMERIDGE_REQUIRE_PYTHON=1 (which `make test` sets)
// says the run must have one; then it fails, so a suite that compared with
// nothing never passes as if it had.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace lumeridge::oracle {

inline bool pythonRequired() {
    const char* value = std::getenv("LUMERIDGE_REQUIRE_PYTHON");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace lumeridge::oracle

#define LUMERIDGE_NO_PYTHON(why)                                             \
    do {                                                                     \
        if (::lumeridge::oracle::pythonRequired())                           \
            GTEST_FAIL() << (why) << " (LUMERIDGE_REQUIRE_PYTHON=1)";        \
        else                                                                 \
            GTEST_SKIP() << (why);                                           \
    } while (0)
