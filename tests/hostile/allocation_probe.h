#pragma once
// The largest single request this test binary made to operator new since the
// last reset: a pickle that claims a huge length must fail before it asks for
// the memory.
#include <cstddef>

namespace lumeridge::test {

void reset_largest_allocation();
std::size_t largest_allocation();

}  // namespace lumeridge::test
