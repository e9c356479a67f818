/*
 * Turns the raw bits of a half, single or double into decimal text, using exact big-integer
 * arithmetic for the digits. format sends NaN and infinity to inf_nan; a finite value is split
 * into mantissa and exponent by parts_of, turned into digits by dragon4, and laid out by
 * positional or scientific. The sign travels apart from the digits, which describe the magnitude
 * only. to_double and round_to work on values and make no text.
 */
#include "core/render/numpy_float.h"

#include <bit>
#include <cmath>
#include <limits>

#include <gmpxx.h>

namespace lumeridge::core::render::numpy_float {

namespace {

struct Layout {
    int mantissa_bits;
    int exponent_bits;
    int bias;
};

Layout layout_of(Width w) {
    switch (w) {
    case Width::Half: return {10, 5, 15};
    case Width::Single: return {23, 8, 127};
    case Width::Double: return {52, 11, 1023};
    }
    return {52, 11, 1023};
}

// bits must stay below 64, or the shift is undefined; the widest field here is the 52-bit
// mantissa.
std::uint64_t mask(int bits) { return (std::uint64_t{1} << bits) - 1; }

// A finite float as mantissa * 2^exponent, with the index of the mantissa's
// highest bit and whether the gap to the float below is half the gap above
// (the value is a power of two above the smallest normal one).
struct Parts {
    std::uint64_t mantissa = 0;
    int exponent = 0;
    int mantissa_bit = 0;
    bool unequal_margins = false;
};

Parts parts_of(Bits x) {
    Layout l = layout_of(x.width);
    std::uint64_t fraction = x.bits & mask(l.mantissa_bits);
    auto biased = static_cast<int>((x.bits >> l.mantissa_bits) & mask(l.exponent_bits));
    Parts p;
    if (biased != 0) {
        // Normal numbers get back the leading one that the encoding omits. The half 1.5 has biased
        // exponent 15 and fraction 512, so it becomes 1536 * 2^-10.
        p.mantissa = std::uint64_t{1} << l.mantissa_bits | fraction;
        p.exponent = biased - l.bias - l.mantissa_bits;
        p.mantissa_bit = l.mantissa_bits;
        p.unequal_margins = biased != 1 && fraction == 0;
    } else {
        // Subnormals have no hidden one and share the exponent of biased value 1, so the smallest
        // half is 1 * 2^-24. Zero lands here too, with mantissa 0.
        p.mantissa = fraction;
        p.exponent = 1 - l.bias - l.mantissa_bits;
        p.mantissa_bit = fraction ? std::bit_width(fraction) - 1 : 0;
    }
    return p;
}

// n must not be negative, as the cast would turn it into an enormous exponent; the same holds for
// pow10.
mpz_class pow2(long n) {
    mpz_class r;
    mpz_ui_pow_ui(r.get_mpz_t(), 2, static_cast<unsigned long>(n));
    return r;
}

mpz_class pow10(long n) {
    mpz_class r;
    mpz_ui_pow_ui(r.get_mpz_t(), 10, static_cast<unsigned long>(n));
    return r;
}

struct Digits {
    std::string digits;  // at least one
    int exponent = 0;    // the power of ten of the first digit
};

// Unique-mode Dragon4: the shortest digits that tell the value from its
// neighbours, but none past the cut-off digit and not before the minimum
// is reached. cutoff_max and cutoff_min count digits after the point
// (fractional) or in all (-1: none).
Digits dragon4(const Parts& p, bool fractional, int cutoff_max, int cutoff_min) {
    if (p.mantissa == 0) return {"0", 0};
    // An even mantissa wins a round-half-even tie, so a decimal exactly on the midpoint to a
    // neighbour still reads back as this value and the margins count as inclusive.
    const bool even = p.mantissa % 2 == 0;
    // value = r / s; the margins to the neighbours' midpoints are low / s
    // and high / s.
    mpz_class r(static_cast<unsigned long>(p.mantissa >> 32));
    r <<= 32;
    r += static_cast<unsigned long>(p.mantissa & 0xFFFFFFFFu);
    mpz_class s, low, high;
    const int factor = p.unequal_margins ? 2 : 1;  // extra doubling so the narrow margin stays whole
    // The scaling makes each margin a whole number. For the double 1.0 the mantissa is 2^52 and
    // the exponent -52 with unequal margins, so r and s are both 2^54, low is 1 and high is 2.
    if (p.exponent > 0) {
        r <<= static_cast<mp_bitcnt_t>(p.exponent + factor);
        s = 2 * factor;
        low = pow2(p.exponent);
    } else {
        r <<= static_cast<mp_bitcnt_t>(factor);
        s = pow2(-p.exponent + factor);
        low = 1;
    }
    high = low * factor;

    // The power of ten just above the value, estimated from its binary
    // exponent: right or one too low.
    int k = static_cast<int>(std::ceil((p.mantissa_bit + p.exponent) * 0.30102999566398119521373889472449 - 0.69));
    // A value too small to reach the cut-off starts at the last allowed place: 1e-12 with 8 digits
    // after the point gets k = -7 and yields the single digit 0 at 10^-8.
    if (cutoff_max >= 0 && fractional && k <= -cutoff_max) k = -cutoff_max + 1;
    if (k > 0) {
        s *= pow10(k);
    } else if (k < 0) {
        mpz_class f = pow10(-k);
        r *= f;
        low *= f;
        high *= f;
    }
    // Corrects a low estimate. On both paths r / s ends up as the value divided by 10^(k-1), so
    // the first quotient is the leading digit and stays below 10.
    if (r >= s) {
        ++k;
    } else {
        r *= 10;
        low *= 10;
        high *= 10;
    }

    // The stops are powers of ten of the digit just made. For 123.456 k is 3, so two digits in all
    // stop at 10^1 and two after the point stop at 10^-2.
    int cutoff_max_exp = std::numeric_limits<int>::min();
    if (cutoff_max >= 0) cutoff_max_exp = fractional ? -cutoff_max : k - cutoff_max;
    int cutoff_min_exp = k;
    if (cutoff_min >= 0) cutoff_min_exp = std::min(k, fractional ? -cutoff_min : k - cutoff_min);

    Digits out;
    out.exponent = k - 1;
    bool below = false, above = false;
    unsigned digit = 0;
    mpz_class q, upper;
    for (;;) {
        --k;
        mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), r.get_mpz_t(), s.get_mpz_t());
        digit = static_cast<unsigned>(q.get_ui());
        upper = r + high;
        // below: dropping the rest stays within the lower margin. above: raising this digit by one
        // stays within the upper margin.
        int c = cmp(r, low);
        below = even ? c <= 0 : c < 0;
        c = cmp(upper, s);
        above = even ? c >= 0 : c > 0;
        // The last digit is held back unwritten, because the rounding after the loop may still
        // raise it.
        if (((below || above) && k <= cutoff_min_exp) || k == cutoff_max_exp) break;
        out.digits.push_back(static_cast<char>('0' + digit));
        r *= 10;
        low *= 10;
        high *= 10;
    }
    bool round_down = below;
    if (below == above) {
        // Either way is close enough (or the cut-off came first): the
        // nearer digit, the even one on a tie.
        int c = cmp(2 * r, s);
        round_down = c < 0 || (c == 0 && digit % 2 == 0);
    }
    if (round_down) {
        out.digits.push_back(static_cast<char>('0' + digit));
    } else if (digit < 9) {
        out.digits.push_back(static_cast<char>('0' + digit + 1));
    } else {
        while (!out.digits.empty() && out.digits.back() == '9') out.digits.pop_back();
        // Only nines came before and all were carried away: 9.97 cut to two digits becomes 1 with
        // exponent 1, that is 10.
        if (out.digits.empty()) {
            out.digits.push_back('1');
            ++out.exponent;
        } else {
            ++out.digits.back();
        }
    }
    return out;
}

// A NaN never shows a sign, even when o.sign asks for one, and no padding is applied to these
// texts.
std::string inf_nan(Bits x, const Options& o) {
    if (is_nan(x)) return "nan";
    if (sign_bit(x)) return "-inf";
    return o.sign ? "+inf" : "inf";
}

// out must hold a point, or zeros of the whole part would go too; both callers first check that
// there are digits after it.
void strip_trailing_zeros(std::string& out, int& fraction_digits) {
    while (out.back() == '0') {
        out.pop_back();
        --fraction_digits;
    }
}

std::string positional(const Digits& d, const std::string& sign, const Options& o) {
    std::string out = sign;
    int whole = 0, fraction = 0;
    const int n = static_cast<int>(d.digits.size());
    // With the digits 15, exponent 3 gives 1500, exponent 0 gives 1.5, and exponent -3 gives
    // 0.0015 with two filler zeros.
    if (d.exponent >= 0) {
        whole = d.exponent + 1;
        if (n <= whole) {
            out += d.digits;
            out.append(static_cast<std::size_t>(whole - n), '0');
        } else {
            out.append(d.digits, 0, static_cast<std::size_t>(whole));
            out += '.';
            out.append(d.digits, static_cast<std::size_t>(whole));
            fraction = n - whole;
        }
    } else {
        int zeros = -(d.exponent + 1);
        out += "0.";
        out.append(static_cast<std::size_t>(zeros), '0');
        out += d.digits;
        fraction = zeros + n;
        whole = 1;
    }
    if (o.trim != Trim::DotAndZeros && fraction == 0) out += '.';
    int wanted = std::max(o.min_digits, 0);
    if (!o.fractional) wanted = o.min_digits - whole;
    if (o.trim == Trim::LeaveOneZero) {
        if (fraction == 0) {
            out += '0';
            ++fraction;
        }
    } else if (o.trim == Trim::Keep && wanted > fraction) {
        out.append(static_cast<std::size_t>(wanted - fraction), '0');
        fraction = wanted;
    }
    if (o.trim != Trim::Keep && fraction > 0) {
        strip_trailing_zeros(out, fraction);
        if (out.back() == '.') {
            if (o.trim == Trim::LeaveOneZero) {
                out += '0';
                ++fraction;
            } else if (o.trim == Trim::DotAndZeros) {
                out.pop_back();
            }
        }
    }
    // pad_right is the width after the point. A whole number whose point was dropped takes one
    // more space in its place, so it lines up with a text like 3.25. The default of -1 fails the
    // test, which keeps the repeat count from going negative.
    if (o.pad_right >= fraction) {
        if (o.trim == Trim::DotAndZeros && fraction == 0) out += ' ';
        out.append(static_cast<std::size_t>(o.pad_right - fraction), ' ');
    }
    int left = whole + static_cast<int>(sign.size());
    if (o.pad_left > left) out.insert(0, static_cast<std::size_t>(o.pad_left - left), ' ');
    return out;
}

std::string scientific(const Digits& d, const std::string& sign, const Options& o) {
    std::string out;
    int left = 1 + static_cast<int>(sign.size());
    if (o.pad_left > left) out.append(static_cast<std::size_t>(o.pad_left - left), ' ');
    out += sign;
    out += d.digits[0];
    int fraction = static_cast<int>(d.digits.size()) - 1;
    if (fraction > 0) {
        out += '.';
        out.append(d.digits, 1);
    }
    if (o.trim != Trim::DotAndZeros && fraction == 0) out += '.';
    int wanted = std::max(o.min_digits, 0);
    if (o.trim == Trim::LeaveOneZero) {
        if (fraction == 0) {
            out += '0';
            ++fraction;
        }
    } else if (o.trim == Trim::Keep && wanted > fraction) {
        out.append(static_cast<std::size_t>(wanted - fraction), '0');
        fraction = wanted;
    }
    // Unlike the positional form, only the zeros go: a point left bare stays.
    if (o.trim != Trim::Keep && fraction > 0) {
        strip_trailing_zeros(out, fraction);
        if (o.trim == Trim::LeaveOneZero && out.back() == '.') out += '0';
    }
    // Two exponent digits at least unless asked otherwise; longer exponents are written whole, as
    // in e+05 and e+100.
    int exp_digits = o.exp_digits < 0 ? 2 : std::min(o.exp_digits, 5);
    std::string e = std::to_string(d.exponent < 0 ? -d.exponent : d.exponent);
    out += 'e';
    out += d.exponent < 0 ? '-' : '+';
    if (static_cast<int>(e.size()) < exp_digits) out.append(static_cast<std::size_t>(exp_digits) - e.size(), '0');
    out += e;
    return out;
}

}  // namespace

bool is_nan(Bits x) {
    Layout l = layout_of(x.width);
    return ((x.bits >> l.mantissa_bits) & mask(l.exponent_bits)) == mask(l.exponent_bits) &&
           (x.bits & mask(l.mantissa_bits)) != 0;
}

bool is_inf(Bits x) {
    Layout l = layout_of(x.width);
    return ((x.bits >> l.mantissa_bits) & mask(l.exponent_bits)) == mask(l.exponent_bits) &&
           (x.bits & mask(l.mantissa_bits)) == 0;
}

bool sign_bit(Bits x) {
    Layout l = layout_of(x.width);
    return (x.bits >> (l.mantissa_bits + l.exponent_bits)) & 1;
}

double to_double(Bits x) {
    if (x.width == Width::Double) return std::bit_cast<double>(x.bits);
    if (x.width == Width::Single) return std::bit_cast<float>(static_cast<std::uint32_t>(x.bits));
    double v;
    if (is_nan(x)) v = std::numeric_limits<double>::quiet_NaN();
    else if (is_inf(x)) v = std::numeric_limits<double>::infinity();
    else {
        Parts p = parts_of(x);
        v = std::ldexp(static_cast<double>(p.mantissa), p.exponent);
    }
    // Applied last so that negative zero keeps its sign.
    return sign_bit(x) ? -v : v;
}

double round_to(Width w, double d) {
    switch (w) {
    case Width::Double: return d;
    case Width::Single: return static_cast<float>(d);
    case Width::Half: break;
    }
    if (std::isnan(d) || std::isinf(d) || d == 0) return d;
    double a = std::fabs(d);
    // Halfway between the largest half (65504) and the next power of two
    // rounds away, to infinity.
    if (a >= 65520.0) return std::copysign(std::numeric_limits<double>::infinity(), d);
    // frexp gives a as a fraction in [0.5, 1) times 2^e, so e - 1 is the usual exponent. For 0.1 e
    // is -3, the quantum is 2^-14, and 1638.4 rounds to 1638, giving 0.0999755859375.
    int e;
    std::frexp(a, &e);
    int quantum_exp = std::max(e - 1, -14) - 10;  // subnormals share the smallest normal's quantum
    double r = std::nearbyint(std::ldexp(a, -quantum_exp));
    return std::copysign(std::ldexp(r, quantum_exp), d);
}

std::string format(Bits x, const Options& o) {
    if (is_nan(x) || is_inf(x)) return inf_nan(x, o);
    std::string sign = sign_bit(x) ? "-" : (o.sign ? "+" : "");
    Parts p = parts_of(x);
    if (o.scientific) {
        // dragon4 counts all digits here while the options count those after the point, so one is
        // added for the leading digit; -1 still means no limit.
        Digits d = dragon4(p, false, o.precision < 0 ? -1 : o.precision + 1, o.min_digits < 0 ? -1 : o.min_digits + 1);
        return scientific(d, sign, o);
    }
    return positional(dragon4(p, o.fractional, o.precision, o.min_digits), sign, o);
}

}  // namespace lumeridge::core::render::numpy_float
