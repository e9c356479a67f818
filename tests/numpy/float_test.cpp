// numpy's Dragon4 float texts for the three widths it stores, with the
// options numpy's repr uses, against what numpy's format_float_positional
// and format_float_scientific give (as numpy 1.24 printed them): shortest
// digits per width, the narrower margin below a power of two, subnormals,
// cut-offs that round and carry, minimum digits beyond the shortest, trims
// and padding.
#include <gtest/gtest.h>

#include <cmath>

#include "core/render/numpy_float.h"

using namespace lumeridge::core::render::numpy_float;

namespace {

struct Row {
    Width width;
    std::uint64_t bits;
    Options options;
    const char* text;
};

Options positional(int precision = -1, Trim trim = Trim::Keep) {
    Options o;
    o.precision = precision;
    o.trim = trim;
    return o;
}

Options scientific(int precision = -1, int min_digits = -1, Trim trim = Trim::Keep) {
    Options o;
    o.scientific = true;
    o.precision = precision;
    o.min_digits = min_digits;
    o.trim = trim;
    return o;
}

Options padded(Options o, bool sign, int left, int right) {
    o.sign = sign;
    o.pad_left = left;
    o.pad_right = right;
    return o;
}

Options exp_digits(Options o, int digits) {
    o.exp_digits = digits;
    return o;
}

TEST(NumpyFloat, FormatsAsNumpysDragon4) {
    const Row rows[] = {
        {Width::Double, 0x3fb999999999999a, positional(), "0.1"},
        {Width::Double, 0x1, scientific(), "5.e-324"},
        {Width::Double, 0x43b0000000000000, positional(), "1152921504606847000."},
        {Width::Double, 0x4023000000000000, positional(0), "10."},
        {Width::Double, 0x3fefffffff768fa1, positional(8, Trim::Zeros), "1."},
        {Width::Double, 0x3fd5555555555555, exp_digits(scientific(3, 3), 3), "3.333e-001"},
        {Width::Double, 0x3fb999999999999a, scientific(20, 20), "1.00000000000000005551e-01"},
        {Width::Double, 0x8000000000000000, positional(-1, Trim::DotAndZeros), "-0"},
        {Width::Double, 0x3ff8000000000000, padded(positional(-1, Trim::Zeros), true, 4, 3), "  +1.5  "},
        {Width::Double, 0x405ec00000000000, padded(positional(-1, Trim::DotAndZeros), false, -1, 2), "123   "},
        {Width::Double, 0x4480f0cf064dd592, scientific(-1, -1, Trim::DotAndZeros), "1e+22"},
        {Width::Double, 0x1, positional(8, Trim::Zeros), "0."},
        {Width::Single, 0x3dcccccd, positional(), "0.1"},
        {Width::Single, 0x4b800000, positional(-1, Trim::LeaveOneZero), "16777216.0"},
        {Width::Single, 0x7f7fffff, scientific(), "3.4028235e+38"},
        {Width::Single, 0x1, scientific(), "1.e-45"},
        {Width::Half, 0x2e66, positional(), "0.1"},
        {Width::Half, 0x7bff, scientific(), "6.55e+04"},
        {Width::Half, 0x1, scientific(), "6.e-08"},
        {Width::Half, 0x6400, scientific(1), "1.0e+03"},
        {Width::Half, 0x2e65, scientific(6, 6), "9.991455e-02"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(format({r.width, r.bits}, r.options), r.text);
    }
}

TEST(NumpyFloat, InfinitiesAndNans) {
    Options plus;
    plus.sign = true;
    EXPECT_EQ(format({Width::Half, 0x7c00}, plus), "+inf");
    EXPECT_EQ(format({Width::Single, 0xff800000}, {}), "-inf");
    // numpy never signs a nan.
    EXPECT_EQ(format({Width::Double, 0xfff8000000000000}, plus), "nan");
}

// What numpy computes in a float16: round half to even, overflow past the
// largest finite half to infinity, subnormals on the smallest normal's grid.
TEST(NumpyFloat, RoundsToHalfAsNumpyDoes) {
    EXPECT_EQ(round_to(Width::Half, 1000.25), 1000.0);
    EXPECT_EQ(round_to(Width::Half, 1000.75), 1001.0);
    EXPECT_EQ(round_to(Width::Half, 65519.0), 65504.0);
    EXPECT_TRUE(std::isinf(round_to(Width::Half, 65520.0)));
    EXPECT_EQ(round_to(Width::Half, 1e-4), 0.00010001659393310547);
    EXPECT_EQ(round_to(Width::Half, 2e-8), 0.0);
    EXPECT_EQ(round_to(Width::Half, 3e-8), 5.960464477539063e-08);
}

}  // namespace
