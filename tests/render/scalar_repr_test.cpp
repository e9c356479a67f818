// Python's repr of scalars, and the character classes behind str repr and
// text cutting, checked against CPython where it is present.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "core/render/float_digits.h"
#include "core/render/render.h"
#include "core/render/scalar_repr.h"
#include "core/render/unicode.h"
#include "value_notation.h"
#include "../python_oracle.h"

namespace lumeridge::core {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ScalarRepr, FloatUsesShortestDigitsAndPythonsExponentRule) {
    const std::pair<double, const char*> cases[] = {
        {1.0, "1.0"},           {-0.0, "-0.0"},        {0.1, "0.1"},
        {1e16, "1e+16"},        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},    {123456789012345678.0, "1.2345678901234568e+17"},
        {0.0001, "0.0001"},     {1e-05, "1e-05"},      {1.5e-07, "1.5e-07"},
        {5e-324, "5e-324"},     {1.7976931348623157e308, "1.7976931348623157e+308"},
        {kInf, "inf"},          {-kInf, "-inf"},       {kNaN, "nan"},
        {-kNaN, "nan"},         {123.456, "123.456"},  {-2.5e-300, "-2.5e-300"},
        // Every place the point can stand, from three zeros after it to
        // sixteen digits before it, with few digits and with seventeen.
        {0.001234, "0.001234"}, {-0.00123, "-0.00123"}, {0.5, "0.5"},
        {0.1234567890123456, "0.1234567890123456"},     {1.5, "1.5"},
        {1234.5678901234567, "1234.5678901234567"},     {123456789012345.67, "123456789012345.67"},
        {1234567890123456.8, "1234567890123456.8"},     {1000000000000000.5, "1000000000000000.5"},
        {7.0, "7.0"},           {100.0, "100.0"},      {9.5e-05, "9.5e-05"},
        {1.2345678901234568e+16, "1.2345678901234568e+16"}, {3e+16, "3e+16"},
        {1.23e-298, "1.23e-298"}, {1.25e+100, "1.25e+100"}, {2.5e-10, "2.5e-10"},
    };
    for (auto [value, text] : cases) EXPECT_EQ(py_repr_float(value), text) << text;
}

// Small integers at each count of digits, where the text moves from one
// block of eight digits to the next, and at the ends of int64.
TEST(ScalarRepr, SmallIntegersMatchTheirDecimalText) {
    std::vector<std::int64_t> values = {0, std::numeric_limits<std::int64_t>::max(),
                                        std::numeric_limits<std::int64_t>::min()};
    for (std::int64_t p = 1; p <= std::numeric_limits<std::int64_t>::max() / 10; p *= 10)
        values.insert(values.end(), {p - 1, p, p + 1, 10 * p - 1, 7 * p + 3});
    Arena arena;
    for (std::int64_t magnitude : values) {
        const bool negatable = magnitude != std::numeric_limits<std::int64_t>::min();
        for (std::int64_t v : {magnitude, negatable ? -magnitude : magnitude}) {
            std::string text;
            render::append_int(text, *arena.integer(v));
            EXPECT_EQ(text, std::to_string(v));
        }
    }
}

// The shortest digits as the standard library's shortest scientific form
// has them, over random bit patterns and the values at the edges of each
// binary exponent (where the interval below is half as wide), subnormals
// and whole numbers included.
TEST(ScalarRepr, ShortestFloatDigitsAgreeWithToChars) {
    auto check = [](double d) {
        char buffer[64];
        const char* end = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific).ptr;
        const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
        const std::size_t e = text.find('e');
        std::string digits(text.substr(0, 1));
        if (e > 1) digits += text.substr(2, e - 2);
        int exponent = std::stoi(std::string(text.substr(e + 1))) - static_cast<int>(digits.size() - 1);
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back(), ++exponent;
        const render::FloatDigits got = render::shortest_digits(d);
        ASSERT_EQ(std::to_string(got.digits) + "e" + std::to_string(got.exponent),
                  digits + "e" + std::to_string(exponent))
            << text;
    };
    std::mt19937_64 rng(17);
    for (int k = 0; k < 300000; ++k) {
        double d = std::bit_cast<double>(rng() >> 1);
        if (std::isfinite(d) && d > 0) check(d);
    }
    for (std::uint64_t exponent = 0; exponent < 2047; ++exponent)
        for (std::uint64_t fraction : {0ull, 1ull, 2ull, 3ull, 1ull << 51, (1ull << 52) - 2, (1ull << 52) - 1})
            if (exponent || fraction) check(std::bit_cast<double>(exponent << 52 | fraction));
    for (double d = 1; d < 1e5; d += 1) {
        check(d);
        check(d / 1000);
        check(d * 1e-7);
        check(d * 1e20);
    }
}

TEST(ScalarRepr, ComplexShowsSignedZerosAndBareImaginaryParts) {
    // A real part of positive zero is left out together with the parentheses, so (0.0, 1.0) gives
    // 1j. Negative zero is kept, which needs a test of the sign bit because -0.0 == 0.0. The parts
    // carry no ".0", unlike a float on its own.
    struct Case {
        double re, im;
        const char* text;
    } const cases[] = {
        {0.0, 1.0, "1j"},           {0.0, -0.0, "-0j"},          {-0.0, -0.0, "(-0-0j)"},
        {-0.0, 1.0, "(-0+1j)"},     {2.0, 0.0, "(2+0j)"},        {1.5, -2.5, "(1.5-2.5j)"},
        {kNaN, kNaN, "(nan+nanj)"}, {1.0, -kNaN, "(1+nanj)"},    {0.0, kNaN, "nanj"},
        {-kInf, -kInf, "(-inf-infj)"}, {1e16, 1e-05, "(1e+16+1e-05j)"},
    };
    for (const Case& c : cases) EXPECT_EQ(py_repr_complex(c.re, c.im), c.text) << c.text;
}

TEST(ScalarRepr, StrChoosesQuotesAndEscapesWhatIsNotPrintable) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "''"},
        {"it's", "\"it's\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"both ' and \"", "'both \\' and \"'"},
        {"tab\tnew\nret\r back\\", "'tab\\tnew\\nret\\r back\\\\'"},
        {"\x01\x7f", "'\\x01\\x7f'"},
        {"\xc2\x85\xc2\xa0\xc2\xad\xc3\xa9", "'\\x85\\xa0\\xadé'"},
        {"\xe2\x80\xa8\xe2\x80\x8b\xe3\x80\x80", "'\\u2028\\u200b\\u3000'"},
        {"\xed\xa0\x80", "'\\ud800'"},                 // lone surrogate
        {"\xf3\xa0\x80\x81\xf0\x9f\x98\x80", "'\\U000e0001😀'"},
        {"\xf0\x9f\xab\xa8", "'\\U0001fae8'"},         // assigned only in Unicode 15
    };
    for (const auto& [text, repr] : cases) EXPECT_EQ(py_repr_str(text), repr) << repr;
}

TEST(ScalarRepr, BytesEscapeEverythingOutsidePrintableAscii) {
    EXPECT_EQ(py_repr_bytes(""), "b''");
    EXPECT_EQ(py_repr_bytes("it's"), "b\"it's\"");
    // The length of 7 is given because the literal starts with a zero byte, at which a plain C
    // string would end.
    EXPECT_EQ(py_repr_bytes(std::string("\0\t\\'\"\x7f\xff", 7)), "b'\\x00\\t\\\\\\'\"\\x7f\\xff'");
}

// The counts that decide where texts are cut and how much room their reprs
// take must agree with the reprs written, whatever the length (block
// boundaries of the bulk counting at 16 and 4080 bytes) and content.
TEST(ScalarRepr, CountsAgreeWithTheReprsWritten) {
    std::mt19937 rng(5);
    const std::string pieces[] = {"a", " ", "'", "\"", "\\", "\t", "\n", "\r", "\x01", "\x7f", "\xc3\xa9",
                                  "\xc2\x85", "\xe2\x80\xa8", "\xe6\x9d\xb1", "\xf0\x9f\x98\x80", "\xed\xa0\x80"};
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 100u, 4079u, 4080u, 4081u, 9000u}) {
        for (int variant = 0; variant < 4; ++variant) {
            std::string raw(length, '\0'), text;
            for (char& b : raw) b = static_cast<char>(variant == 0 ? rng() : variant == 1 ? 'q' : rng() % 128);
            while (text.size() < length) text += variant == 1 ? pieces[0] : pieces[rng() % std::size(pieces)];
            render::ReprCounts bytes = render::bytes_counts(raw);
            EXPECT_EQ(bytes.width() + 1, py_repr_bytes(raw).size()) << length << " bytes, variant " << variant;
            std::string repr = py_repr_str(text);
            EXPECT_EQ(render::str_counts(text).width(), core::count_code_points(repr.data(), repr.size()))
                << length << " bytes of text, variant " << variant;
        }
    }
}

// Integers of every size up to past GMP's own range, with the digit runs
// (all nines, long zeros) where a digit carried from a fraction would slip,
// agree with GMP's decimal text.
TEST(ScalarRepr, BigIntegersMatchGmpsDecimalText) {
    gmp_randclass random(gmp_randinit_default);
    random.seed(3);
    std::vector<mpz_class> values;
    for (unsigned long digits = 19; digits < 700; digits += digits < 200 ? 1 : 37) {
        mpz_class ten;
        mpz_ui_pow_ui(ten.get_mpz_t(), 10, digits);
        values.insert(values.end(), {ten - 1, ten, ten + 1, ten * ten - 1, ten * 7 + 3});
        values.push_back(random.get_z_bits(static_cast<mp_bitcnt_t>(digits * 10 / 3)));
    }
    for (unsigned long digits : {1000ul, 2431ul, 2432ul, 4000ul, 9728ul, 19500ul, 20000ul, 45000ul}) {
        mpz_class ten;
        mpz_ui_pow_ui(ten.get_mpz_t(), 10, digits);
        values.insert(values.end(), {ten - 1, ten + 1, ten * ten - 1});
        values.push_back(random.get_z_bits(static_cast<mp_bitcnt_t>(digits * 10 / 3)));
    }
    Arena arena;
    for (const mpz_class& magnitude : values) {
        for (const mpz_class& v : {magnitude, mpz_class(-magnitude)}) {
            const Value* value = arena.integer(v);
            std::string text;
            render::append_int(text, *value);
            ASSERT_EQ(text, v.get_str(10)) << "an integer of " << v.get_str(10).size() << " characters";
        }
    }
}

// One character per code point: bit 0 printable, bit 1 space, bit 2 line break.
std::string python_classes() {
    bool ok = false;
    // Each class set is one digit from 0 to 7. A space is printable and a space, so it gives 3,
    // while a newline is a space and a line break and gives 6. Only digits are written, so
    // surrogates, which cannot be encoded, cause no error. A line break is recognised by its
    // splitting 'a' from 'a'.
    std::string out = testing::run_command(
        "python3 -c \"import sys; sys.stdout.write(''.join(chr(48 + (chr(c).isprintable()"
        " | chr(c).isspace() << 1 | (len(('a' + chr(c) + 'a').splitlines()) > 1) << 2))"
        " for c in range(0x110000)))\"",
        ok);
    return ok ? out : std::string();
}

TEST(UnicodeClasses, AgreeWithCPythonForEveryCodePoint) {
    if (!testing::python3_available()) LUMERIDGE_NO_PYTHON("python3 (3.11 or later) not found");
    bool ok = false;
    std::string version = testing::run_command("python3 -c \"import unicodedata; print(unicodedata.unidata_version)\"", ok);
    if (version != "14.0.0\n") GTEST_SKIP() << "python3 uses Unicode " << version << ", this build follows 14.0";
    std::string expected = python_classes();
    ASSERT_EQ(expected.size(), 0x110000u);
    int mismatches = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        int bits = expected[c] - '0';
        int ours = render::is_printable(c) | render::is_space(c) << 1 | render::is_line_break(c) << 2;
        if (bits != ours && ++mismatches <= 10)
            ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c) << ": CPython " << bits << ", ours "
                          << ours;
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace lumeridge::core
