#pragma once
// numpy's float texts: its Dragon4 digit generation (Steele & White, Burger
// & Dybvig) with numpy's cut-offs, minimum digit counts, trimming and
// padding, for the binary16, binary32 and binary64 floats numpy stores. The
// shortest digits that read back to the same value in the float's own
// width, so a float16 shows fewer digits than the same value as a float64.

#include <cstdint>
#include <string>

namespace lumeridge::core::render::numpy_float {

enum class Width : std::uint8_t { Half, Single, Double };

// A float by its IEEE bits, in the low bits of `bits`.
struct Bits {
    Width width = Width::Double;
    std::uint64_t bits = 0;
};

bool is_nan(Bits x);
bool is_inf(Bits x);
bool sign_bit(Bits x);
// The exact value (every float of these widths is a double).
double to_double(Bits x);
// The value rounded to the width, round-half-even, past the largest finite
// value to infinity: what numpy computes in that width.
double round_to(Width w, double d);

// numpy's trim modes: 'k' keep all, '.' drop trailing zeros keeping the
// point, '0' keep one zero after the point, '-' drop the zeros and point.
enum class Trim : std::uint8_t { Keep, Zeros, LeaveOneZero, DotAndZeros };

// The arguments of numpy's dragon4_positional / dragon4_scientific (with
// unique digits; -1 for "not given").
struct Options {
    bool scientific = false;
    bool fractional = true;  // positional cut-offs count digits after the point, else all digits
    int precision = -1;
    int min_digits = -1;
    bool sign = false;  // a '+' before values without a minus
    Trim trim = Trim::Keep;
    int pad_left = -1;
    int pad_right = -1;
    int exp_digits = -1;
};

std::string format(Bits x, const Options& o);

}  // namespace lumeridge::core::render::numpy_float
