#include "core/literal/number_literal.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumeridge::core::literal {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

[[gnu::always_inline]] inline bool is_identifier_char(char c) {
    auto u = static_cast<unsigned char>(c);
    return is_digit(c) || c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || u >= 0x80;
}

int digit_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// A number may not run straight into a name: "1abc", "0x1g", "1jj".
[[gnu::always_inline]] inline void verify_end(const SourceText& src, std::size_t begin, std::size_t pos, const char* kind) {
    if (is_identifier_char(src.at(pos))) src.fail(begin, std::string("invalid ") + kind + " literal");
}

// The end of the run of decimal digits from p, 16 bytes at a time: numbers'
// lengths vary, and a byte loop's exit is a mispredicted branch per number.
[[gnu::always_inline]] inline std::size_t skip_digits(std::string_view t, std::size_t p) {
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8('0' - 1);
    const __m128i above = _mm_set1_epi8('9' + 1);
    while (p + 16 <= t.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + p));
        // Signed compares: bytes from 0x80 up are below '0'.
        const __m128i digits = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(digits));
        if (mask != 0xFFFF) return p + static_cast<unsigned>(__builtin_ctz(~mask));
        p += 16;
    }
#endif
    while (p < t.size() && is_digit(t[p])) ++p;
    return p;
}

// digit (["_"] digit)*, starting at a digit.
[[gnu::always_inline]] inline void decimal_tail(const SourceText& src, std::size_t begin, std::size_t& p) {
    for (;;) {
        p = skip_digits(src.text(), p);
        if (src.at(p) != '_') return;
        ++p;
        if (!is_digit(src.at(p))) src.fail(begin, "invalid decimal literal");
    }
}

std::size_t scan_prefixed(const SourceText& src, std::size_t begin, NumberForm& form) {
    char x = static_cast<char>(src.at(begin + 1) | 0x20);
    int base = x == 'x' ? 16 : x == 'o' ? 8 : 2;
    const char* kind = base == 16 ? "hexadecimal" : base == 8 ? "octal" : "binary";
    form = base == 16 ? NumberForm::Hex : base == 8 ? NumberForm::Octal : NumberForm::Binary;
    auto in_base = [&](char c) { return base == 16 ? is_hex_digit(c) : is_digit(c) && c - '0' < base; };
    auto bad_digit = [&](char c) {
        if (base != 16 && is_digit(c))
            src.fail(begin, std::string("invalid digit '") + c + "' in " + kind + " literal");
        src.fail(begin, std::string("invalid ") + kind + " literal");
    };
    std::size_t p = begin + 2;
    do {
        if (src.at(p) == '_') ++p;
        if (!in_base(src.at(p))) bad_digit(src.at(p));
        while (in_base(src.at(p))) ++p;
    } while (src.at(p) == '_');
    if (is_digit(src.at(p))) bad_digit(src.at(p));
    verify_end(src, begin, p, kind);
    return p;
}

std::size_t scan_exponent_and_imaginary(const SourceText& src, std::size_t begin, std::size_t p, NumberForm& form) {
    form = NumberForm::Float;
    char c = src.at(p);
    if (c == 'e' || c == 'E') {
        ++p;
        if (src.at(p) == '+' || src.at(p) == '-') ++p;
        if (!is_digit(src.at(p))) src.fail(begin, "invalid decimal literal");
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
    if (is_digit(src.at(p))) decimal_tail(src, begin, p);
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
// limbs beats GMP's mpz_set_str, which converts the text once more and
// from a few hundred digits on works out a table of powers of ten for
// every number.
constexpr std::size_t kSchoolbookDigits = 1500;

static_assert(GMP_LIMB_BITS == 64, "nineteen decimal digits go into one limb");

void decimal_to_limbs(std::string_view digits, mpz_class& out) {
    static constexpr std::uint64_t kPowers[20] = {1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL,
                                                  10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL,
                                                  100000000000ULL, 1000000000000ULL, 10000000000000ULL,
                                                  100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL,
                                                  100000000000000000ULL, 1000000000000000000ULL,
                                                  10000000000000000000ULL};
    const std::size_t most = digits.size() / 19 + 2;
    mp_limb_t* limbs = mpz_limbs_write(out.get_mpz_t(), static_cast<mp_size_t>(most));
    mp_size_t size = 0;
    std::size_t at = 0;
    std::size_t len = digits.size() % 19 ? digits.size() % 19 : 19;
    while (at < digits.size()) {
        const std::uint64_t chunk = digits_value(digits.data() + at, len);
        if (size == 0) {
            limbs[0] = chunk;
            size = chunk ? 1 : 0;
        } else {
            const mp_limb_t high = mpn_mul_1(limbs, limbs, size, kPowers[len]);
            limbs[size] = high + mpn_add_1(limbs, limbs, size, chunk);  // no overflow: high < 10^19
            if (limbs[size]) ++size;
        }
        at += len;
        len = 19;
    }
    mpz_limbs_finish(out.get_mpz_t(), size);
}

// Past that, GMP's subquadratic conversion, given the digits' values:
// mpz_set_str would copy and check the text byte by byte first, a fifth of
// its time at these sizes.
void long_decimal_to_limbs(std::string_view digits, mpz_class& out) {
    thread_local std::unique_ptr<unsigned char[]> values;
    thread_local std::size_t capacity = 0;
    if (capacity < digits.size()) {
        capacity = std::max(digits.size(), 2 * capacity);
        values = std::make_unique_for_overwrite<unsigned char[]>(capacity);
    }
    for (std::size_t k = 0; k < digits.size(); ++k) values[k] = static_cast<unsigned char>(digits[k] - '0');
    // Nineteen digits fit a limb, and GMP asks for one more than the most
    // the digits can need.
    const auto most = static_cast<mp_size_t>(digits.size() / 19 + 2);
    mp_limb_t* limbs = mpz_limbs_write(out.get_mpz_t(), most);
    mp_size_t size = static_cast<mp_size_t>(mpn_set_str(limbs, values.get(), digits.size(), 10));
    while (size > 0 && limbs[size - 1] == 0) --size;  // leading zeros give high zero limbs
    mpz_limbs_finish(out.get_mpz_t(), size);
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

std::size_t scan_plain_number(std::string_view t, std::size_t pos, PlainNumber& out) {
    const char* s = t.data();
    const std::size_t n = t.size();
    std::size_t p = pos;
    if (s[p] == '0') {
        ++p;
        if (p < n && (is_digit(s[p]) || s[p] == '_')) return 0;  // leading zeros, or 0_0
    } else {
        p = skip_digits(t, p);
    }
    const std::size_t int_end = p;
    std::size_t frac_end = p;
    bool is_float = false;
    if (p < n && s[p] == '.') {
        is_float = true;
        p = skip_digits(t, p + 1);
        frac_end = p;
    }
    int exponent = 0;
    bool exponent_small = true;
    if (p < n && (s[p] | 0x20) == 'e') {
        is_float = true;
        ++p;
        bool negative = false;
        if (p < n && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
        const std::size_t digits = p;
        p = skip_digits(t, p);
        if (p == digits) return 0;
        if (p - digits <= 4) exponent = static_cast<int>(digits_value(s + digits, p - digits));
        else exponent_small = false;
        if (negative) exponent = -exponent;
    }
    if (p < n && is_identifier_char(s[p])) return 0;  // underscores, j, or a name run on
    out.exact = false;
    if (!is_float) {
        out.form = NumberForm::Decimal;
        if (int_end - pos <= 19) {
            const std::uint64_t v = digits_value(s + pos, int_end - pos);
            if (v <= static_cast<std::uint64_t>(INT64_MAX)) {
                out.exact = true;
                out.bits = v;
            }
        }
        return p;
    }
    out.form = NumberForm::Float;
    // Clinger's fast path: a significand of at most 53 bits and a power of
    // ten of at most 22 are both exact doubles, so one multiply or divide
    // rounds correctly.
    const bool int_zero = int_end - pos == 1 && s[pos] == '0';
    const std::size_t int_digits = int_zero ? 0 : int_end - pos;
    const std::size_t frac_digits = frac_end > int_end ? frac_end - int_end - 1 : 0;
    if (!exponent_small || int_digits + frac_digits > 19) return p;
    std::uint64_t m = digits_value(s + pos, int_digits);
    if (frac_digits) {
        static constexpr std::uint64_t kTens[20] = {1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL,
                                                    10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL,
                                                    100000000000ULL, 1000000000000ULL, 10000000000000ULL,
                                                    100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL,
                                                    100000000000000000ULL, 1000000000000000000ULL,
                                                    10000000000000000000ULL};
        m = m * kTens[frac_digits] + digits_value(s + int_end + 1, frac_digits);
    }
    const int e = exponent - static_cast<int>(frac_digits);
    if (m > (std::uint64_t{1} << 53) || e < -22 || e > 22) return p;
    static constexpr double kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double d = static_cast<double>(m);
    out.bits = std::bit_cast<std::uint64_t>(e >= 0 ? d * kPowers[e] : d / kPowers[-e]);
    out.exact = true;
    return p;
}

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
            if (!is_digit(src.at(p))) src.fail(begin, "invalid decimal literal");
        }
        bool nonzero = is_digit(src.at(p));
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
    std::string digits = integer.bigint->get_str(10);
    std::string_view s = digits;
    bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    double d = 0.0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) return false;
    out = negative ? -d : d;
    return true;
}

}  // namespace lumeridge::core::literal
