#pragma once
// Complex cells as pandas 1.5's FloatArrayFormatter writes them: each value
// formatted with six digits, the zeros of its own real and imaginary parts
// trimmed, then zeros put back into both parts until every text is as long
// as the longest; a value with a NaN part is "NaN", which that padding
// spreads out as well ("N000a000N"), exactly as pandas does.

#include <complex>
#include <string>
#include <vector>

namespace lumeridge::core::render::pandas_text {

// The cells before they are padded to one width. leading_space: a space
// before a non-negative real part; left: the column is justified to the
// left, which puts a space before "NaN". single: the values are complex64s,
// whose moduli numpy works out and compares in float32.
std::vector<std::string> format_complex_values(const std::vector<std::complex<double>>& values, bool leading_space,
                                               bool left = false, bool single = false);

}  // namespace lumeridge::core::render::pandas_text
