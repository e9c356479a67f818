#include "core/render/big_decimal.h"

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/render/digit_pairs.h"

namespace lumeridge::core::render {
namespace {

// The digits are made in groups of 19, the most a 64-bit limb holds.
constexpr int kGroupDigits = 19;
constexpr mp_limb_t kGroup = 10'000'000'000'000'000'000ULL;
constexpr bool kLimbsFit = GMP_NUMB_BITS == 64 && GMP_NAIL_BITS == 0;
// A piece of at most this many groups is written from a fraction (below);
// larger ones are split by a power of 10^19 first.
constexpr int kLeafGroups = 8;
// Past this size GMP's own conversion, which divides by Newton's method,
// wins; below it, the powers it would compute anew are kept here.
constexpr mp_size_t kMaxLimbs = 1024;
constexpr long kMaxPowerGroups = 2048;  // enough to halve kMaxLimbs limbs
// Numbers of up to this many limbs (about 1,200 digits) are split in
// scratch on the stack.
constexpr mp_size_t kStackLimbs = 64;

// For a piece r < 10^d of d = 19m digits: R = ceil(2^S / 10^d), S = 64 (2w + 1),
// where 64w is at least d log2(10) + 8 bits. Then F = floor(r R / 2^(64(w+1))) + 1,
// a fraction of w limbs, is at least r / 10^d and above it by less than
// 10^-d. Multiplying F by 10^19 carries out the next group of digits and
// leaves the fraction of the rest, whose excess stays below one unit of its
// last digit: so each carry is the exact group, never one too few after a
// run of nines or zeros.
struct LeafScale {
    std::array<mp_limb_t, 2 * kLeafGroups> r{};
    mp_size_t r_size = 0;
    mp_size_t width = 0;  // w
};

// 10^(19 groups) = limbs * 2^(64 shift): its low zero limbs are left out,
// so a division by it divides only the limbs above them.
struct Power {
    std::vector<mp_limb_t> limbs;
    mp_size_t shift = 0;
    long groups = 0;
};

struct Tables {
    std::array<LeafScale, kLeafGroups + 1> leaves;
    std::vector<Power> powers;  // groups 8, 16, ..., kMaxPowerGroups
};

Tables make_tables() {
    Tables t;
    mpz_t ten_d, scale;
    mpz_init(ten_d);
    mpz_init(scale);
    for (int m = 2; m <= kLeafGroups; ++m) {
        LeafScale& leaf = t.leaves[static_cast<std::size_t>(m)];
        const double bits = kGroupDigits * m * 3.321928094887362;  // log2(10^d), d = 19m
        leaf.width = static_cast<mp_size_t>((bits + 8) / 64) + 1;
        mpz_ui_pow_ui(ten_d, 10, static_cast<unsigned long>(kGroupDigits * m));
        mpz_set_ui(scale, 1);
        mpz_mul_2exp(scale, scale, static_cast<mp_bitcnt_t>(64 * (2 * leaf.width + 1)));
        mpz_cdiv_q(scale, scale, ten_d);
        leaf.r_size = static_cast<mp_size_t>(mpz_size(scale));
        if (leaf.r_size > static_cast<mp_size_t>(leaf.r.size())) throw std::logic_error("leaf scale too wide");
        std::memcpy(leaf.r.data(), mpz_limbs_read(scale), sizeof(mp_limb_t) * static_cast<std::size_t>(leaf.r_size));
    }
    for (long groups = kLeafGroups; groups <= kMaxPowerGroups; groups *= 2) {
        mpz_ui_pow_ui(ten_d, 10, static_cast<unsigned long>(kGroupDigits * groups));
        const mp_limb_t* l = mpz_limbs_read(ten_d);
        const auto n = static_cast<mp_size_t>(mpz_size(ten_d));
        mp_size_t shift = 0;
        while (l[shift] == 0) ++shift;
        t.powers.push_back({std::vector<mp_limb_t>(l + shift, l + n), shift, groups});
    }
    mpz_clear(ten_d);
    mpz_clear(scale);
    return t;
}

const Tables& tables() {
    static const Tables t = make_tables();
    return t;
}

mp_size_t normalized(const mp_limb_t* x, mp_size_t n) {
    while (n > 0 && x[n - 1] == 0) --n;
    return n;
}

// The m groups of x < 10^(19m), m <= kLeafGroups, x of n limbs.
void write_leaf(char* out, const mp_limb_t* x, mp_size_t n, int m, const Tables& t) {
    n = normalized(x, n);
    if (n == 0) {
        std::memset(out, '0', static_cast<std::size_t>(kGroupDigits * m));
        return;
    }
    if (m == 1) {
        put_19_digits(out, x[0]);
        return;
    }
    const LeafScale& leaf = t.leaves[static_cast<std::size_t>(m)];
    std::array<mp_limb_t, 4 * kLeafGroups> product;
    std::array<mp_limb_t, kLeafGroups + 2> f;
    if (n >= leaf.r_size)
        mpn_mul(product.data(), x, n, leaf.r.data(), leaf.r_size);
    else
        mpn_mul(product.data(), leaf.r.data(), leaf.r_size, x, n);
    const mp_size_t product_size = n + leaf.r_size;
    for (mp_size_t k = 0; k < leaf.width; ++k) {
        const mp_size_t from = leaf.width + 1 + k;
        f[static_cast<std::size_t>(k)] = from < product_size ? product[static_cast<std::size_t>(from)] : 0;
    }
    mpn_add_1(f.data(), f.data(), leaf.width, 1);
    for (int g = 0; g < m; ++g) put_19_digits(out + kGroupDigits * g, mpn_mul_1(f.data(), f.data(), leaf.width, kGroup));
}

// The m groups of x < 10^(19m), x of n limbs, which this destroys; scratch
// has room for about 5n limbs (each level of splitting takes at most n + 1,
// and along any path n halves at least every second level).
void write_groups(char* out, mp_limb_t* x, mp_size_t n, long m, mp_limb_t* scratch, const Tables& t) {
    n = normalized(x, n);
    if (m <= kLeafGroups) {
        write_leaf(out, x, n, static_cast<int>(m), t);
        return;
    }
    std::size_t k = 0;
    while (t.powers[k + 1].groups < m) ++k;
    const Power& p = t.powers[k];
    const auto pn = static_cast<mp_size_t>(p.limbs.size());
    const long high_groups = m - p.groups;
    if (n - p.shift < pn) {  // x < 10^(19 p.groups)
        std::memset(out, '0', static_cast<std::size_t>(kGroupDigits * high_groups));
        write_groups(out + kGroupDigits * high_groups, x, n, p.groups, scratch, t);
        return;
    }
    const mp_size_t qn = n - p.shift - pn + 1;
    mp_limb_t* q = scratch;
    mp_limb_t* r = scratch + qn;
    mpn_tdiv_qr(q, r, 0, x + p.shift, n - p.shift, p.limbs.data(), pn);
    // The remainder is r * 2^(64 shift) plus the limbs below the shift.
    std::memcpy(x + p.shift, r, sizeof(mp_limb_t) * static_cast<std::size_t>(pn));
    write_groups(out, q, qn, high_groups, r + pn, t);
    write_groups(out + kGroupDigits * high_groups, x, p.shift + pn, p.groups, r, t);
}

}  // namespace

void append_big_decimal(std::string& out, mpz_srcptr z) {
    const auto n = static_cast<mp_size_t>(mpz_size(z));
    if (!kLimbsFit || n > kMaxLimbs) {
        // Written in place: room for the digits (sizeinbase may count one
        // too many), the sign and GMP's terminating zero.
        const std::size_t at = out.size();
        out.resize(at + mpz_sizeinbase(z, 10) + 2);
        mpz_get_str(out.data() + at, 10, z);
        out.resize(at + std::strlen(out.data() + at));
        return;
    }
    if (n == 0) {
        out += '0';
        return;
    }
    if (mpz_sgn(z) < 0) out += '-';
    const Tables& t = tables();
    // sizeinbase is exact or one too many: the leading zeros are dropped
    // once written.
    const long groups = static_cast<long>((mpz_sizeinbase(z, 10) + kGroupDigits - 1) / kGroupDigits);
    // The number and the splits' scratch, on the stack unless the number is
    // large enough that its conversion dwarfs an allocation; never cleared,
    // as every limb is written before it is read.
    const auto limbs = static_cast<std::size_t>(6 * n + 256);
    std::array<mp_limb_t, 6 * kStackLimbs + 256> small;
    std::unique_ptr<mp_limb_t[]> large;
    mp_limb_t* work = small.data();
    if (limbs > small.size()) {
        large.reset(new mp_limb_t[limbs]);
        work = large.get();
    }
    std::memcpy(work, mpz_limbs_read(z), sizeof(mp_limb_t) * static_cast<std::size_t>(n));
    const std::size_t at = out.size();
    const std::size_t digits = static_cast<std::size_t>(kGroupDigits * groups);
    out.resize(at + digits);
    write_groups(out.data() + at, work, n, groups, work + n, t);
    std::size_t zeros = 0;
    while (zeros + 1 < digits && out[at + zeros] == '0') ++zeros;
    out.erase(at, zeros);
}

}  // namespace lumeridge::core::render
