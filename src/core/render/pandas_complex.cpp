#include "core/render/pandas_complex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/render/pandas_column.h"

namespace lumeridge::core::render::pandas_text {

namespace {

constexpr int kDigits = 6;

// One part as Python's format() writes it with the given sign flag ('+'
// for the imaginary part, ' ' or none for the real part) and style.
std::string part_text(double v, char sign, char style) {
    if (std::isinf(v)) return std::string(v < 0 ? "-" : (sign ? std::string(1, sign) : "")) + "inf";
    char fmt[8];
    if (sign) std::snprintf(fmt, sizeof fmt, "%%%c.%d%c", sign, kDigits, style);
    else std::snprintf(fmt, sizeof fmt, "%%.%d%c", kDigits, style);
    char buf[400];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// re.split(r"([j+-])", s): the pieces between the separators, the
// separators kept as pieces of their own.
std::vector<std::string> split_parts(const std::string& s) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == 'j' || c == '+' || c == '-') {
            out.emplace_back(1, c);
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

std::string trimmed(const std::string& s) {
    std::vector<std::string> parts = split_parts(s);
    trim_zeros(parts);
    std::string out;
    for (const std::string& p : parts) out += p;
    return out;
}

// The padding pandas applies to a text of length k (k > 0) to reach the
// longest, with Python's slices taken literally: the split points assume
// the two parts are as long as each other.
std::string padded(const std::string& s, std::size_t longest) {
    std::size_t k = s.size();
    std::size_t a = (k - 1) / 2;
    std::string zeros((longest - k) / 2, '0');
    std::string real = s.substr(0, k - a - 1);
    std::string sign = a == 0 ? std::string() : s.substr(k - a - 1, 1);
    std::string imag = a == 0 ? s.substr(0, k - 1) : s.substr(k - a, a - 1);
    return real + zeros + sign + imag + zeros + s.substr(k - 1);
}

std::vector<std::string> format_with(const std::vector<std::complex<double>>& values, bool leading_space, bool left,
                                     char style) {
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const std::complex<double>& v : values) {
        if (std::isnan(v.real()) || std::isnan(v.imag())) {
            out.push_back(left ? " NaN" : "NaN");
            continue;
        }
        out.push_back(trimmed(part_text(v.real(), leading_space ? ' ' : 0, style) + part_text(v.imag(), '+', style) +
                              "j"));
    }
    std::size_t longest = 0;
    for (const std::string& s : out) longest = std::max(longest, s.size());
    for (std::string& s : out) s = padded(s, longest);
    return out;
}

}  // namespace

std::vector<std::string> format_complex_values(const std::vector<std::complex<double>>& values, bool leading_space,
                                               bool left, bool single) {
    std::vector<std::string> out = format_with(values, leading_space, left, 'f');
    std::size_t maxlen = 0;
    for (const std::string& s : out) maxlen = std::max(maxlen, s.size());
    // The switch to the exponent form looks at each value's modulus.
    bool large = false, small = false;
    for (const std::complex<double>& v : values) {
        if (single) {
            float a = std::hypot(static_cast<float>(v.real()), static_cast<float>(v.imag()));
            large = large || a > 1e6f;
            small = small || (a < 1e-6f && a > 0);
        } else {
            double a = std::abs(v);
            large = large || a > 1e6;
            small = small || (a < 1e-6 && a > 0);
        }
    }
    if (small || (maxlen > static_cast<std::size_t>(kDigits + 6) && large)) out = format_with(values, leading_space, left, 'e');
    return out;
}

}  // namespace lumeridge::core::render::pandas_text
