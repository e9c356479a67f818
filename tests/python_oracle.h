#pragma once
// What a test that compares with CPython does when no usable python3 is at
// hand: it skips, unless LUMERIDGE_REQUIRE_PYTHON=1 (which `make test` sets)
// says the run must have one; then it fails, so a suite that compared with
// nothing never passes as if it had.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace lumeridge::oracle {

inline bool pythonRequired() {
    const char* value = std::getenv("LUMERIDGE_REQUIRE_PYTHON");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// A Python that can import `module`: python3 on PATH may be one without
// the libraries, while Debian's own has them. Empty when neither can.
inline std::string python_with(const std::string& module) {
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        std::string probe = std::string(python) + " -c 'import " + module + "' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return python;
    }
    return {};
}

}  // namespace lumeridge::oracle

#define LUMERIDGE_NO_PYTHON(why)                                             \
    do {                                                                     \
        if (::lumeridge::oracle::pythonRequired())                           \
            GTEST_FAIL() << (why) << " (LUMERIDGE_REQUIRE_PYTHON=1)";        \
        else                                                                 \
            GTEST_SKIP() << (why);                                           \
    } while (0)
