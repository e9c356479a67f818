/*
 * Turns version text into a double in stages: a regular expression decides whether the text is a
 * number at all, the words for infinity and NaN are settled by comparison, and from_chars converts
 * the rest. The sign and the underscores are taken out first, because from_chars accepts neither a
 * leading plus nor underscores.
 */
#include "update/version_number.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace lumeridge::update {

namespace {

// Python's float() literal, ASCII digits only.
const QRegularExpression& floatSyntax() {
    // An underscore needs a digit on both sides: "1_0" matches, "1__0" and "_1" don't.
    static const QRegularExpression syntax(QStringLiteral(
        R"(^[+-]?(?:(?:\d(?:_?\d)*(?:\.(?:\d(?:_?\d)*)?)?|\.\d(?:_?\d)*)(?:[eE][+-]?\d(?:_?\d)*)?)"
        R"(|inf|infinity|nan)$)"),
        QRegularExpression::CaseInsensitiveOption);
    return syntax;
}

// from_chars gives no value when a number is beyond double's range; Python
// gives an infinity or zero then. The decimal exponent of the first
// significant digit tells which.
double outOfRange(const std::string& digits, bool negative) {
    const auto ePos = digits.find_first_of("eE");
    const std::string mantissa = digits.substr(0, ePos);
    long long exponent = 0;
    if (ePos != std::string::npos) {
        // Clamped: only the sign of the sum below matters.
        const std::string e = digits.substr(ePos + 1);
        const bool minus = !e.empty() && e[0] == '-';
        // The cap is applied after each digit, so the multiplication by ten can't overflow however
        // long the exponent is.
        for (char c : e)
            if (c >= '0' && c <= '9')
                exponent = std::min<long long>(exponent * 10 + (c - '0'), 1LL << 40);
        if (minus)
            exponent = -exponent;
    }
    const auto point = mantissa.find('.');
    const long long beforePoint = point == std::string::npos ? (long long)mantissa.size() : (long long)point;
    long long firstSignificant = 0;
    for (char c : mantissa) {
        if (c == '.')
            continue;
        if (c != '0')
            break;
        ++firstSignificant;
    }
    // For "1e400" the sum is 1 - 0 - 1 + 400 = 400, so infinity. For "0.001e-400" three zeros are
    // skipped and it is 1 - 3 - 1 - 400 = -403, so zero.
    const double magnitude =
        beforePoint - firstSignificant - 1 + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

}  // namespace

std::optional<double> parseVersionNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    if (!floatSyntax().match(trimmed).hasMatch())
        return std::nullopt;
    std::string digits = trimmed.toStdString();
    std::erase(digits, '_');
    bool negative = false;
    // The syntax matched, so there is at least one character to look at.
    if (digits[0] == '+' || digits[0] == '-') {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    const QString word = QString::fromStdString(digits).toLower();
    if (word == QLatin1String("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (word == QLatin1String("inf") || word == QLatin1String("infinity"))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range)
        return outOfRange(digits, negative);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return negative ? -value : value;
}

}  // namespace lumeridge::update
