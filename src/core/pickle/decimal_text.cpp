/*
 * Rewrites the text of a decimal number in the form Python's Decimal prints, working on the digits
 * as text so that no precision is lost. The sign is taken off first, then infinities and NaNs are
 * tried, and what remains must be a plain number with an optional exponent. That number becomes a
 * digit string and a power of ten, from which the output is laid out. Text that doesn't fit gives
 * nullopt.
 */
#include "core/pickle/decimal_text.h"

#include <cstdint>

namespace lumeridge::core::pickle_names {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only s is folded, so lower_word must already be in lower case.
bool equals_folded(std::string_view s, std::string_view lower_word) {
    if (s.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (lower(s[i]) != lower_word[i]) return false;
    return true;
}

std::string_view strip(std::string_view s) {
    const char* ws = " \t\n\r\v\f";
    auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Never returns an empty string: no digits, or only zeros, give "0".
std::string without_leading_zeros(std::string_view digits) {
    auto first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string("0") : std::string(digits.substr(first));
}

// Exponents beyond this many digits are refused rather than overflowing;
// no Decimal context reaches them.
constexpr std::size_t kMaxExponentDigits = 17;

}  // namespace

std::optional<std::string> decimal_str(std::string_view text) {
    std::string_view s = strip(text);
    std::string sign;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        if (s[0] == '-') sign = "-";
        s.remove_prefix(1);
    }
    if (equals_folded(s, "inf") || equals_folded(s, "infinity")) return sign + "Infinity";
    bool signalling = !s.empty() && lower(s[0]) == 's';
    std::string_view nan = signalling ? s.substr(1) : s;
    if (nan.size() >= 3 && equals_folded(nan.substr(0, 3), "nan")) {
        std::string_view diag = nan.substr(3);
        for (char c : diag)
            if (!is_digit(c)) return std::nullopt;
        std::string payload = without_leading_zeros(diag);
        // A zero payload is dropped: NaN000 gives "NaN", sNaN007 gives "sNaN7".
        return sign + (signalling ? "sNaN" : "NaN") + (payload == "0" ? "" : payload);
    }

    std::size_t k = 0;
    std::size_t int_begin = k;
    while (k < s.size() && is_digit(s[k])) ++k;
    std::string_view int_part = s.substr(int_begin, k - int_begin);
    std::string_view frac_part;
    if (k < s.size() && s[k] == '.') {
        std::size_t frac_begin = ++k;
        while (k < s.size() && is_digit(s[k])) ++k;
        frac_part = s.substr(frac_begin, k - frac_begin);
    }
    // One side of the point may be empty, as in "5." or ".5", but not both.
    if (int_part.empty() && frac_part.empty()) return std::nullopt;
    std::int64_t exp = 0;
    if (k < s.size() && lower(s[k]) == 'e') {
        ++k;
        bool negative = false;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) negative = s[k++] == '-';
        std::size_t exp_begin = k;
        while (k < s.size() && is_digit(s[k])) ++k;
        std::string exp_digits = without_leading_zeros(s.substr(exp_begin, k - exp_begin));
        // Leading zeros don't count towards the limit, and 17 digits fit in 64 bits, so stoll
        // can't throw. The test for no digits is needed because "1e" would otherwise read as
        // exponent 0.
        if (k == exp_begin || exp_digits.size() > kMaxExponentDigits) return std::nullopt;
        exp = std::stoll(exp_digits);
        if (negative) exp = -exp;
    }
    if (k != s.size()) return std::nullopt;

    // As Decimal.__str__ writes it: plain notation while the exponent is at
    // most 0 and the value has more than -6 digits before the point.
    std::string digits = without_leading_zeros(std::string(int_part) + std::string(frac_part));
    // The value is now digits times ten to the exp: "1.50" is 150 with exp -2, which keeps its
    // trailing zero.
    exp -= static_cast<std::int64_t>(frac_part.size());
    auto n = static_cast<std::int64_t>(digits.size());
    std::int64_t left = exp + n;
    // left is where the point falls in plain notation, dot where it is written. For "1.5e10",
    // digits are 15, exp is 9 and left is 11, so dot is 1.
    std::int64_t dot = exp <= 0 && left > -6 ? left : 1;
    std::string out = sign;
    // For "0.001", dot is -2, so two zeros go between the point and the 1.
    if (dot <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-dot), '0');
        out += digits;
    } else if (dot >= n) {
        out += digits;
        out.append(static_cast<std::size_t>(dot - n), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(dot));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(dot));
    }
    // The exponent makes up for moving the point: "1e-7" has left -6 and dot 1, which gives
    // "1E-7".
    if (left != dot) {
        std::int64_t e = left - dot;
        out += e < 0 ? "E-" : "E+";
        out += std::to_string(e < 0 ? -e : e);
    }
    return out;
}

}  // namespace lumeridge::core::pickle_names
