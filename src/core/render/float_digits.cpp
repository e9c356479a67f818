#include "core/render/float_digits.h"

#include <gmp.h>

#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace lumeridge::core::render {
namespace {

// Giulietti's method ("The Schubfach way to render doubles"): the value and
// the two ends of its rounding interval are scaled by one power of ten
// chosen so that at most one number of the shortest length can fall inside,
// each product rounded to odd from a 128-bit power of ten.

using u128 = unsigned __int128;

constexpr int kMinPower = -292;  // powers of ten the doubles' range asks for
constexpr int kMaxPower = 324;

// floor(e log2(10)), floor(e log10(2)), floor(e log10(2) - log10(4/3)),
// exact over the exponents of doubles.
constexpr int floor_log2_pow10(int e) { return (e * 1741647) >> 19; }
constexpr int floor_log10_pow2(int e) { return (e * 1262611) >> 22; }
constexpr int floor_log10_three_quarters_pow2(int e) { return (e * 1262611 - 524031) >> 22; }

// g(e) = floor(10^e 2^(127 - floor(log2(10^e)))) + 1, in [2^127, 2^128).
using PowerTable = std::array<u128, kMaxPower - kMinPower + 1>;

PowerTable make_powers() {
    PowerTable t{};
    mpz_t v, ten;
    mpz_init(v);
    mpz_init(ten);
    for (int e = kMinPower; e <= kMaxPower; ++e) {
        const int shift = 127 - floor_log2_pow10(e);
        mpz_ui_pow_ui(ten, 10, static_cast<unsigned long>(e < 0 ? -e : e));
        if (e >= 0) {
            if (shift >= 0)
                mpz_mul_2exp(v, ten, static_cast<mp_bitcnt_t>(shift));
            else
                mpz_fdiv_q_2exp(v, ten, static_cast<mp_bitcnt_t>(-shift));
        } else {
            mpz_set_ui(v, 1);
            mpz_mul_2exp(v, v, static_cast<mp_bitcnt_t>(shift));
            mpz_fdiv_q(v, v, ten);
        }
        mpz_add_ui(v, v, 1);
        if (mpz_sizeinbase(v, 2) != 128) throw std::logic_error("power of ten out of scale");
        std::array<std::uint64_t, 2> limbs{};
        mpz_export(limbs.data(), nullptr, -1, sizeof(std::uint64_t), 0, 0, v);
        t[static_cast<std::size_t>(e - kMinPower)] = (u128{limbs[1]} << 64) | limbs[0];
    }
    mpz_clear(v);
    mpz_clear(ten);
    return t;
}

const PowerTable& powers() {
    static const PowerTable t = make_powers();
    return t;
}

// floor(g cp / 2^128), its lowest bit set when the rest is not zero.
std::uint64_t round_to_odd(u128 g, std::uint64_t cp) {
    const u128 low = static_cast<u128>(static_cast<std::uint64_t>(g)) * cp;
    const u128 high = static_cast<u128>(static_cast<std::uint64_t>(g >> 64)) * cp + (low >> 64);
    return static_cast<std::uint64_t>(high >> 64) | (static_cast<std::uint64_t>(high) > 1);
}

FloatDigits without_trailing_zeros(std::uint64_t digits, int exponent) {
    while (digits % 10 == 0) {
        digits /= 10;
        ++exponent;
    }
    return {digits, exponent};
}

}  // namespace

FloatDigits shortest_digits(double d) {
    const auto bits = std::bit_cast<std::uint64_t>(d);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t c = biased ? fraction | (std::uint64_t{1} << 52) : fraction;
    const int q = biased ? biased - 1075 : -1074;

    // A whole number below 2^53 is its own shortest text.
    if (q <= 0 && q > -53 && (c & ((std::uint64_t{1} << -q) - 1)) == 0)
        return without_trailing_zeros(c >> -q, 0);

    const bool even = c % 2 == 0;
    const bool lower_closer = fraction == 0 && biased > 1;
    const std::uint64_t cbl = 4 * c - 2 + lower_closer;
    const std::uint64_t cb = 4 * c;
    const std::uint64_t cbr = 4 * c + 2;
    const int k = lower_closer ? floor_log10_three_quarters_pow2(q) : floor_log10_pow2(q);
    const int h = q + floor_log2_pow10(-k) + 1;
    const u128 g = powers()[static_cast<std::size_t>(-k - kMinPower)];
    const std::uint64_t vbl = round_to_odd(g, cbl << h);
    const std::uint64_t vb = round_to_odd(g, cb << h);
    const std::uint64_t vbr = round_to_odd(g, cbr << h);
    const std::uint64_t lower = vbl + !even;
    const std::uint64_t upper = vbr - !even;
    const std::uint64_t s = vb / 4;
    if (s >= 10) {
        const std::uint64_t sp = s / 10;
        const bool up_inside = lower <= 40 * sp;
        const bool wp_inside = 40 * sp + 40 <= upper;
        if (up_inside != wp_inside) return without_trailing_zeros(sp + wp_inside, k + 1);
    }
    const bool u_inside = lower <= 4 * s;
    const bool w_inside = 4 * s + 4 <= upper;
    if (u_inside != w_inside) return without_trailing_zeros(s + w_inside, k);
    const std::uint64_t mid = 4 * s + 2;
    const bool round_up = vb > mid || (vb == mid && (s & 1) != 0);
    return without_trailing_zeros(s + round_up, k);
}

}  // namespace lumeridge::core::render
