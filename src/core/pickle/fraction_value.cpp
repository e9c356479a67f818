/*
 * Turns the arguments of a pickled Fraction call, which are one string or one or two integers,
 * into a numerator and denominator in lowest terms. build_fraction picks the route: text goes to
 * parse_text, which walks it with a single position that digits() moves on, and integers go
 * through integer_of. Both routes meet at the same zero check and reduction by the greatest common
 * divisor. Text left over after the scan, a zero denominator or arguments of another kind end in
 * an Error.
 */
#include "core/pickle/fraction_value.h"

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/pickle/call_refusal.h"
#include "core/pickle/text_codecs.h"

namespace lumeridge::core::pickle_names {

namespace {

// The most digits an exponent in Fraction's text may add: '1e999999999'
// is a few bytes of text for a number of a gigabyte.
constexpr long kMaxExponent = 10000;

[[noreturn]] void invalid_text(std::string_view text) {
    throw Error("fractions.Fraction: invalid literal for Fraction: '" + pickle_text::printable(text) + "'");
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Digits with single underscores between them, as int() reads them; moves
// `at` past them. Empty when there are none.
std::string digits(std::string_view text, std::size_t& at) {
    std::string out;
    while (at < text.size()) {
        if (is_digit(text[at])) {
            out += text[at++];
        } else if (text[at] == '_' && !out.empty() && at + 1 < text.size() && is_digit(text[at + 1])) {
            // An underscore is passed over only between two digits, so '1_000' gives "1000". In
            // '1__0' the scan stops at the first underscore, and the caller then meets text it
            // can't place.
            ++at;
        } else {
            break;
        }
    }
    return out;
}

mpz_class integer_of(const Value& v) {
    if (v.kind == Kind::Bool) return v.b ? 1 : 0;
    // The big flag says which member holds the number, so bigint is followed only when it is set.
    return v.big ? *v.bigint : mpz_class(static_cast<long>(v.i));
}

bool is_integer(const Value& v) { return v.kind == Kind::Int || v.kind == Kind::Bool; }

mpz_class power_of_ten(unsigned long n) {
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 10, n);
    return p;
}

// [sign] digits [/ digits | [. digits] [e [sign] digits]], with spaces
// around, as Fraction's own pattern reads it.
void parse_text(std::string_view text, mpz_class& num, mpz_class& den) {
    std::size_t at = 0;
    while (at < text.size() && is_space(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    // Lets '.5' start without a whole part but refuses a lone '.', so n below can be empty only
    // when a point and a digit follow.
    if (!(at < text.size() && (is_digit(text[at]) || (text[at] == '.' && at + 1 < text.size() && is_digit(text[at + 1])))))
        invalid_text(text);
    std::string n = digits(text, at);
    num = n.empty() ? mpz_class(0) : mpz_class(n);
    den = 1;
    if (at < text.size() && text[at] == '/') {
        ++at;
        std::string d = digits(text, at);
        if (d.empty()) invalid_text(text);
        den = mpz_class(d);
    } else {
        if (at < text.size() && text[at] == '.') {
            ++at;
            std::string d = digits(text, at);
            if (!d.empty()) {
                num = num * power_of_ten(d.size()) + mpz_class(d);
                den *= power_of_ten(d.size());
            }
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            ++at;
            bool minus = false;
            if (at < text.size() && (text[at] == '+' || text[at] == '-')) minus = text[at++] == '-';
            std::string e = digits(text, at);
            if (e.empty()) invalid_text(text);
            // The length is tested first: std::stol then sees at most six digits and can't
            // overflow. A minus sign doesn't lift the limit, since the power of ten would be as
            // large in the denominator.
            if (e.size() > 6 || std::stol(e) > kMaxExponent)
                throw Error("fractions.Fraction: an exponent past " + std::to_string(kMaxExponent) + " is not rebuilt");
            const auto exp = static_cast<unsigned long>(std::stol(e));
            if (minus)
                den *= power_of_ten(exp);
            else
                num *= power_of_ten(exp);
        }
    }
    while (at < text.size() && is_space(text[at])) ++at;
    if (at != text.size()) invalid_text(text);
    // The sign waits until here because the digits after the point are added to a magnitude:
    // '-1.25' has built 125 over 100 by now and becomes -125 over 100.
    if (negative) num = -num;
}

}  // namespace

Value* build_fraction(Value& type, const std::vector<Value*>& args, Arena& arena) {
    mpz_class num, den = 1;
    if (args.size() == 1 && args[0]->kind == Kind::Str) {
        parse_text(args[0]->str(), num, den);
    } else if ((args.size() == 1 || args.size() == 2) && is_integer(*args[0]) &&
               (args.size() == 1 || is_integer(*args[1]))) {
        num = integer_of(*args[0]);
        if (args.size() == 2) den = integer_of(*args[1]);
    } else {
        refuse_call(type, args);
    }
    // Must come before the reduction: for 0/0 the divisor would itself be 0.
    if (den == 0) throw Error("fractions.Fraction: Fraction(" + num.get_str() + ", 0)");
    mpz_class g;
    mpz_gcd(g.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
    // mpz_gcd gives no negative result, so a negated divisor moves the sign to the numerator: 6/-4
    // has the divisor 2, turned to -2, and ends as -3/2. A zero numerator ends as 0/1, because the
    // divisor is then the denominator's own size.
    if (den < 0) g = -g;
    num /= g;
    den /= g;
    Value* o = arena.object(&type, ObjectForm::Fraction);
    o->obj->args = arena.tuple({arena.integer(std::move(num)), arena.integer(std::move(den))});
    return o;
}

}  // namespace lumeridge::core::pickle_names
