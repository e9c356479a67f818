#pragma once
// The shortest decimal digits that read back as a given double.

#include <cstdint>

namespace lumeridge::core::render {

// d = digits * 10^exponent, digits without trailing zeros, the fewest that
// round back to d and of those the nearest: the digits repr(float) writes.
struct FloatDigits {
    std::uint64_t digits;
    int exponent;
};

// For finite d > 0.
FloatDigits shortest_digits(double d);

}  // namespace lumeridge::core::render
