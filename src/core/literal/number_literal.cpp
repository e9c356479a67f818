#include "core/literal/number_literal.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumeridge::core::literal {

namespace {

bool is_hex_digit(char c) { return is_decimal_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

int digit_value(char c) { return is_decimal_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// A number may not run straight into a name: "1abc", "0x1g", "1jj".
[[gnu::always_inline]] inline void verify_end(const SourceText& src, std::size_t begin, std::size_t pos, const char* kind) {
    if (is_identifier_char(src.at(pos))) src.fail(begin, std::string("invalid ") + kind + " literal");
}

// digit (["_"] digit)*, starting at a digit.
[[gnu::always_inline]] inline void decimal_tail(const SourceText& src, std::size_t begin, std::size_t& p) {
    for (;;) {
        p = skip_decimal_digits(src.text(), p);
        if (src.at(p) != '_') return;
        ++p;
        if (!is_decimal_digit(src.at(p))) src.fail(begin, "invalid decimal literal");
    }
}

std::size_t scan_prefixed(const SourceText& src, std::size_t begin, NumberForm& form) {
    char x = static_cast<char>(src.at(begin + 1) | 0x20);
    int base = x == 'x' ? 16 : x == 'o' ? 8 : 2;
    const char* kind = base == 16 ? "hexadecimal" : base == 8 ? "octal" : "binary";
    form = base == 16 ? NumberForm::Hex : base == 8 ? NumberForm::Octal : NumberForm::Binary;
    auto in_base = [&](char c) { return base == 16 ? is_hex_digit(c) : is_decimal_digit(c) && c - '0' < base; };
    auto bad_digit = [&](char c) {
        if (base != 16 && is_decimal_digit(c))
            src.fail(begin, std::string("invalid digit '") + c + "' in " + kind + " literal");
        src.fail(begin, std::string("invalid ") + kind + " literal");
    };
    std::size_t p = begin + 2;
    do {
        if (src.at(p) == '_') ++p;
        if (!in_base(src.at(p))) bad_digit(src.at(p));
        while (in_base(src.at(p))) ++p;
    } while (src.at(p) == '_');
    if (is_decimal_digit(src.at(p))) bad_digit(src.at(p));
    verify_end(src, begin, p, kind);
    return p;
}

std::size_t scan_exponent_and_imaginary(const SourceText& src, std::size_t begin, std::size_t p, NumberForm& form) {
    form = NumberForm::Float;
    char c = src.at(p);
    if (c == 'e' || c == 'E') {
        ++p;
        if (src.at(p) == '+' || src.at(p) == '-') ++p;
        if (!is_decimal_digit(src.at(p))) src.fail(begin, "invalid decimal literal");
        decimal_tail(src, begin, p);
        c = src.at(p);
    }
    if (c == 'j' || c == 'J') {
        form = NumberForm::Imaginary;
        ++p;
        verify_end(src, begin, p, "imaginary");
        return p;
    }
    verify_end(src, begin, p, "decimal");
    return p;
}

std::size_t scan_fraction(const SourceText& src, std::size_t begin, std::size_t p, NumberForm& form) {
    ++p;  // the point
    if (is_decimal_digit(src.at(p))) decimal_tail(src, begin, p);
    return scan_exponent_and_imaginary(src, begin, p, form);
}

// Digits without their underscores; the caller's buffer is reused.
std::string_view without_underscores(std::string_view s, std::string& buffer) {
    // Most numbers are a few bytes, where a call to memchr costs more than
    // looking at them; a long one is worth the call.
    bool any = false;
    if (s.size() <= 32) {
        for (char c : s) any |= c == '_';
    } else {
        any = s.find('_') != std::string_view::npos;
    }
    if (!any) return s;
    buffer.clear();
    for (char c : s)
        if (c != '_') buffer.push_back(c);
    return buffer;
}

// from_chars reports a result outside the double range without saying which
// side: the decimal magnitude of the first non-zero digit tells.
bool overflows(std::string_view s) {
    std::size_t e = s.find_first_of("eE");
    std::string_view mantissa = s.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::size_t k = e + 1;
        bool negative = false;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) negative = s[k++] == '-';
        // The cap stops the exponent from growing past ten digits, so a very long one cannot
        // overflow long long.
        for (; k < s.size(); ++k)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[k] - '0');
        if (negative) exponent = -exponent;
    }
    std::size_t point = mantissa.find('.');
    std::size_t int_digits = point == std::string_view::npos ? mantissa.size() : point;
    long long power = 0;
    for (std::size_t k = 0; k < mantissa.size(); ++k) {
        char c = mantissa[k];
        if (c == '.' || c == '0') continue;
        // The first non-zero digit of "123.4" stands for 10^2, that of ".001" for 10^-3. With
        // exponents, "1e400" gives 400 and counts as overflow, ".001e-400" gives -403 and does
        // not. The sign is enough, because only results far from 1 get here.
        power = k < int_digits ? static_cast<long long>(int_digits - 1 - k)
                               : -static_cast<long long>(k - int_digits);
        break;
    }
    return power + exponent >= 0;
}

double decimal_to_double(std::string_view s) {
    double d = 0.0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
    if (ec == std::errc::result_out_of_range)
        return overflows(s) ? std::numeric_limits<double>::infinity() : 0.0;
    return d;
}

// Up to this many decimal digits, nineteen at a time times 10^19 into the
// limbs is as fast as the divide and conquer below, and beats GMP's
// mpz_set_str, which converts the text once more and from a few hundred
// digits on works out a table of powers of ten for every number.
constexpr std::size_t kSchoolbookDigits = 1200;

static_assert(GMP_LIMB_BITS == 64, "nineteen decimal digits go into one limb");

// The digits as chunks of 19 digits each, the most significant first, the
// first holding the 1 to 19 left over; returns how many.
std::size_t chunks_of(std::string_view digits, std::uint64_t* chunks) {
    const std::size_t m = (digits.size() + 18) / 19;
    std::size_t len = digits.size() % 19 ? digits.size() % 19 : 19;
    for (std::size_t k = 0, at = 0; k < m; ++k, at += len, len = 19) chunks[k] = digits_value(digits.data() + at, len);
    return m;
}

// The value of the m limbs of 19 digits from c (the most significant first)
// into r (room for m limbs), one limb at a time; returns its size.
std::size_t limbs_of_chunks(const std::uint64_t* c, std::size_t m, mp_limb_t* r) {
    std::size_t size = 0;
    for (std::size_t k = 0; k < m; ++k) {
        if (size == 0) {
            r[0] = c[k];
            size = c[k] ? 1 : 0;
            continue;
        }
        const mp_limb_t high = mpn_mul_1(r, r, static_cast<mp_size_t>(size), 10000000000000000000ULL);
        r[size] = high + mpn_add_1(r, r, static_cast<mp_size_t>(size), c[k]);  // no overflow: high < 10^19
        if (r[size]) ++size;
    }
    return size;
}

void decimal_to_limbs(std::string_view digits, mpz_class& out) {
    std::uint64_t chunks[(kSchoolbookDigits + 18) / 19];
    const std::size_t m = chunks_of(digits, chunks);
    mp_limb_t* limbs = mpz_limbs_write(out.get_mpz_t(), static_cast<mp_size_t>(m));
    mpz_limbs_finish(out.get_mpz_t(), static_cast<mp_size_t>(limbs_of_chunks(chunks, m, limbs)));
}

// Past that, divide and conquer: the digits as limbs of 19 digits each, a
// run of them combined as high * 10^L + low (L = 19 * 2^k digits) with
// GMP's multiplication, which is subquadratic at the top. 10^L is 5^L
// shifted by L bits, and 5^L is 30% shorter, so the product is high * 5^L,
// shifted. The powers are worked out once and kept, where mpn_set_str
// works out its table again for every number (a third of its time on
// numbers of a few thousand digits).
class FivePowers {
public:
    // 5^(19 * 2^k).
    const std::vector<mp_limb_t>& at(std::size_t k) {
        if (powers_.empty()) powers_.push_back({19073486328125ULL});
        while (powers_.size() <= k) {
            const std::vector<mp_limb_t>& last = powers_.back();
            std::vector<mp_limb_t> square(2 * last.size());
            mpn_sqr(square.data(), last.data(), static_cast<mp_size_t>(last.size()));
            while (square.back() == 0) square.pop_back();
            powers_.push_back(std::move(square));
        }
        return powers_[k];
    }

private:
    std::vector<std::vector<mp_limb_t>> powers_;
};

// Up to this many limbs of 19 digits a run is combined one limb at a time.
constexpr std::size_t kLeafLimbs = 32;

// The value of the m limbs of 19 digits from c (the most significant first)
// into r (room for m limbs); returns its size. scratch has room for 6m limbs.
std::size_t combine_limbs(const std::uint64_t* c, std::size_t m, mp_limb_t* r, mp_limb_t* scratch,
                          FivePowers& powers) {
    if (m <= kLeafLimbs) return limbs_of_chunks(c, m, r);
    std::size_t k = 0;
    while ((std::size_t{2} << k) < m) ++k;  // 2^k < m <= 2^(k+1)
    const std::size_t low_n = std::size_t{1} << k;
    const std::size_t high_n = m - low_n;
    mp_limb_t* high = scratch;
    mp_limb_t* product = scratch + high_n;
    mp_limb_t* rest = product + m;
    const std::size_t high_size = combine_limbs(c, high_n, high, rest, powers);
    const std::size_t low_size = combine_limbs(c + high_n, low_n, r, rest, powers);
    if (high_size == 0) return low_size;
    const std::vector<mp_limb_t>& five = powers.at(k);
    if (high_size >= five.size())
        mpn_mul(product, high, static_cast<mp_size_t>(high_size), five.data(), static_cast<mp_size_t>(five.size()));
    else
        mpn_mul(product, five.data(), static_cast<mp_size_t>(five.size()), high, static_cast<mp_size_t>(high_size));
    std::size_t size = high_size + five.size();
    while (size > 0 && product[size - 1] == 0) --size;
    // Times 2^L: whole limbs, then bits. high * 10^L is below 10^(19 m),
    // so it fits the m limbs with its shift.
    const std::size_t shift = 19 * low_n;
    const std::size_t limbs = shift / GMP_LIMB_BITS;
    const auto bits = static_cast<unsigned>(shift % GMP_LIMB_BITS);
    if (bits) {
        const mp_limb_t out = mpn_lshift(product, product, static_cast<mp_size_t>(size), bits);
        if (out) product[size++] = out;
    }
    // Added to low, which r holds and which may reach past those limbs.
    if (low_size < limbs) std::memset(r + low_size, 0, (limbs - low_size) * sizeof(mp_limb_t));
    const std::size_t low_above = low_size > limbs ? low_size - limbs : 0;
    mp_limb_t carry = 0;
    std::size_t total;
    if (size >= low_above) {
        if (low_above)
            carry = mpn_add(r + limbs, product, static_cast<mp_size_t>(size), r + limbs, static_cast<mp_size_t>(low_above));
        else
            std::memcpy(r + limbs, product, size * sizeof(mp_limb_t));
        total = limbs + size;
    } else {
        carry = mpn_add(r + limbs, r + limbs, static_cast<mp_size_t>(low_above), product, static_cast<mp_size_t>(size));
        total = limbs + low_above;
    }
    if (carry) r[total++] = carry;
    return total;
}

void long_decimal_to_limbs(std::string_view digits, mpz_class& out) {
    thread_local FivePowers powers;
    thread_local std::vector<std::uint64_t> chunks;
    thread_local std::vector<mp_limb_t> scratch;
    chunks.resize((digits.size() + 18) / 19);
    const std::size_t m = chunks_of(digits, chunks.data());
    scratch.resize(6 * m + 64);
    mp_limb_t* limbs = mpz_limbs_write(out.get_mpz_t(), static_cast<mp_size_t>(m));
    const std::size_t size = combine_limbs(chunks.data(), m, limbs, scratch.data(), powers);
    mpz_limbs_finish(out.get_mpz_t(), static_cast<mp_size_t>(size));
}

Value* integer_value(std::string_view digits, int base, Arena& arena, bool negative) {
    int bits = base == 16 ? 4 : base == 8 ? 3 : base == 2 ? 1 : 0;
    if (base == 10 && digits.size() <= 19) {
        // Nineteen digits can pass 2^63 - 1 only in the last step.
        const std::uint64_t v = digits_value(digits.data(), digits.size());
        if (v <= static_cast<std::uint64_t>(INT64_MAX)) {
            const auto i = static_cast<std::int64_t>(v);
            return arena.integer(negative ? -i : i);
        }
    } else if (base != 10 && digits.size() * static_cast<std::size_t>(bits) <= 63) {
        std::int64_t v = 0;
        for (char c : digits) v = v * base + digit_value(c);
        return arena.integer(negative ? -v : v);
    }
    mpz_class big;
    if (base == 10 && digits.size() <= kSchoolbookDigits) {
        decimal_to_limbs(digits, big);
    } else if (base == 10) {
        long_decimal_to_limbs(digits, big);
    } else {
        // GMP wants the digits NUL-terminated; the buffer is kept for the next one.
        thread_local std::string terminated;
        terminated.assign(digits);
        mpz_set_str(big.get_mpz_t(), terminated.c_str(), base);
    }
    if (negative) mpz_neg(big.get_mpz_t(), big.get_mpz_t());
    return arena.integer(std::move(big));
}

}  // namespace

double plain_float_value(std::string_view literal) { return decimal_to_double(literal); }

Value* plain_number_value(std::string_view literal, NumberForm form, Arena& arena, bool negative) {
    if (form == NumberForm::Float) {
        const double d = decimal_to_double(literal);
        return arena.floating(negative ? -d : d);
    }
    return integer_value(literal, 10, arena, negative);
}

std::size_t scan_number(const SourceText& src, std::size_t begin, NumberForm& form) {
    std::size_t p = begin;
    char c = src.at(p);
    if (c == '.') return scan_fraction(src, begin, p, form);
    if (c == '0') {
        char x = static_cast<char>(src.at(p + 1) | 0x20);
        if (x == 'x' || x == 'o' || x == 'b') return scan_prefixed(src, begin, form);
        ++p;
        for (;;) {
            while (src.at(p) == '0') ++p;
            if (src.at(p) != '_') break;
            ++p;
            if (!is_decimal_digit(src.at(p))) src.fail(begin, "invalid decimal literal");
        }
        bool nonzero = is_decimal_digit(src.at(p));
        if (nonzero) decimal_tail(src, begin, p);
        c = src.at(p);
        if (c == '.') return scan_fraction(src, begin, p, form);
        if (c == 'e' || c == 'E' || c == 'j' || c == 'J') return scan_exponent_and_imaginary(src, begin, p, form);
        if (nonzero)
            src.fail(begin,
                     "leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers");
        form = NumberForm::Decimal;
        verify_end(src, begin, p, "decimal");
        return p;
    }
    decimal_tail(src, begin, p);
    c = src.at(p);
    if (c == '.') return scan_fraction(src, begin, p, form);
    if (c == 'e' || c == 'E' || c == 'j' || c == 'J') return scan_exponent_and_imaginary(src, begin, p, form);
    form = NumberForm::Decimal;
    verify_end(src, begin, p, "decimal");
    return p;
}

Value* number_value(std::string_view literal, NumberForm form, Arena& arena, bool negative) {
    thread_local std::string buffer;
    auto signed_ = [negative](double d) { return negative ? -d : d; };
    switch (form) {
    case NumberForm::Decimal: return integer_value(without_underscores(literal, buffer), 10, arena, negative);
    case NumberForm::Hex: return integer_value(without_underscores(literal.substr(2), buffer), 16, arena, negative);
    case NumberForm::Octal: return integer_value(without_underscores(literal.substr(2), buffer), 8, arena, negative);
    case NumberForm::Binary: return integer_value(without_underscores(literal.substr(2), buffer), 2, arena, negative);
    case NumberForm::Float: return arena.floating(signed_(decimal_to_double(without_underscores(literal, buffer))));
    case NumberForm::Imaginary: {
        literal.remove_suffix(1);
        return arena.complex(signed_(0.0), signed_(decimal_to_double(without_underscores(literal, buffer))));
    }
    }
    return arena.none();
}

bool int_to_double(const Value& integer, double& out) {
    if (!integer.big) {
        out = static_cast<double>(integer.i);
        return true;
    }
    // Going through decimal text gives the nearest double, whereas GMP's own conversion truncates.
    std::string digits = integer.bigint->get_str(10);
    std::string_view s = digits;
    bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    double d = 0.0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
    // An integer can only leave the range by being too large, so no test for the side is needed
    // here. The output is left unset, and the parser reports the failure.
    if (ec == std::errc::result_out_of_range) return false;
    out = negative ? -d : d;
    return true;
}

}  // namespace lumeridge::core::literal
