// Texts the parser must refuse, each with its whole failure text. Where
// CPython is present, the table's claim about CPython's literal_eval is
// checked too: most of these it refuses as well, and the rest are where this
// parser is deliberately stricter.

#include <gtest/gtest.h>

#include <string>

#include "core/literal/parser.h"
#include "core/pickle/literal_pack.h"
#include "literal_test_support.h"
#include "../python_oracle.h"

using namespace lumeridge::core;

namespace {

enum class CPython { Refuses, Accepts, NotComparable };

struct Refusal {
    std::string text;
    std::string failure;
    CPython cpython;
};

const std::string kLongInt = "1" + std::string(400, '0');

const Refusal kRefusals[] = {
    // Nothing, or something that is no literal.
    {"", "line 1, column 0: expected a value, got end of text", CPython::Refuses},
    {"\n# only a comment\n\n", "line 4, column 0: expected a value, got end of text", CPython::Refuses},
    {"inf", "line 1, column 0: name 'inf' is not allowed", CPython::Refuses},
    {"-nan", "line 1, column 1: name 'nan' is not allowed", CPython::Refuses},
    {"set()", "line 1, column 0: name 'set' is not allowed", CPython::Accepts},
    {"[1, Ellipsis]", "line 1, column 4: name 'Ellipsis' is not allowed", CPython::Refuses},
    {"...", "line 1, column 0: expected a value, got '...'", CPython::Accepts},
    {"ur'x'", "line 1, column 0: name 'ur' is not allowed", CPython::Refuses},
    {"None()", "line 1, column 4: expected ',' or end of text, got '('", CPython::Refuses},
    {"[1, 2][0]", "line 1, column 6: expected ',' or end of text, got '['", CPython::Refuses},
    {"{**{}}", "line 1, column 1: expected a value, got '**'", CPython::Refuses},
    {"1 if True else 2", "line 1, column 2: expected ',' or end of text, got 'if'", CPython::Refuses},
    // Where the expression starts.
    {" 1", "line 1, column 1: the expression must start at the beginning of its line", CPython::Accepts},
    {"\t[1]", "line 1, column 1: the expression must start at the beginning of its line", CPython::Accepts},
    {"# note\n  {}", "line 2, column 2: the expression must start at the beginning of its line", CPython::Refuses},
    // Operators beyond one sign and real +/- imaginary.
    {"1 + 2", "line 1, column 4: expected an imaginary number after '+', got '2'", CPython::Refuses},
    {"1+-2j", "line 1, column 2: expected an imaginary number after '+', got '-'", CPython::Refuses},
    {"1j + 2j", "line 1, column 3: operator '+' may only join a real and an imaginary number", CPython::Refuses},
    {"True+1j", "line 1, column 4: operator '+' may only join a real and an imaginary number", CPython::Refuses},
    {"1+2j-3j", "line 1, column 4: operator '-' may only join a real and an imaginary number", CPython::Refuses},
    {"'a' + 'b'", "line 1, column 4: operator '+' may only join a real and an imaginary number", CPython::Refuses},
    {"--1", "line 1, column 1: expected a number after '-', got '-'", CPython::Refuses},
    {"-True", "line 1, column 1: expected a number after '-', got a value of type 'bool'", CPython::Refuses},
    {"+[1]", "line 1, column 1: expected a number after '+', got a value of type 'list'", CPython::Refuses},
    {"-(1+2j)", "line 1, column 2: expected a number after '-', got a sum", CPython::Refuses},
    {"2 * 3", "line 1, column 2: operator '*' is not allowed", CPython::Refuses},
    {"[1, 2 // 3]", "line 1, column 6: operator '//' is not allowed", CPython::Refuses},
    {kLongInt + "+1j", "line 1, column 0: int too large to convert to float", CPython::Refuses},
    // Brackets and separators.
    {"[1 2]", "line 1, column 3: expected ',' or ']', got '2'", CPython::Refuses},
    {"(1, 2]", "line 1, column 5: expected ',' or ')', got ']'", CPython::Refuses},
    {"(1: 2)", "line 1, column 2: expected ',' or ')', got ':'", CPython::Refuses},
    {"{1: 2, 3}", "line 1, column 8: expected ':', got '}'", CPython::Refuses},
    {"{1, 2: 3}", "line 1, column 5: expected ',' or '}', got ':'", CPython::Refuses},
    {"{1: 2: 3}", "line 1, column 5: expected ',' or '}', got ':'", CPython::Refuses},
    {"{1 2}", "line 1, column 3: expected ':', ',' or '}', got '2'", CPython::Refuses},
    {"[1,,2]", "line 1, column 3: expected a value, got ','", CPython::Refuses},
    {"(,)", "line 1, column 1: expected a value, got ','", CPython::Refuses},
    {"[1, 2", "line 1, column 5: expected ',' or ']', got end of text", CPython::Refuses},
    {"1 2", "line 1, column 2: expected ',' or end of text, got '2'", CPython::Refuses},
    {"1\n2", "line 2, column 0: expected end of text, got '2'", CPython::Refuses},
    {"[1]\n  ,", "line 2, column 2: expected end of text, got ','", CPython::Refuses},
    {"1,\n2", "line 2, column 0: expected end of text, got '2'", CPython::Refuses},
    {"]", "line 1, column 0: expected a value, got ']'", CPython::Refuses},
    // Keys and elements that can't be hashed.
    {"{[1]: 2}", "line 1, column 1: unhashable type: 'list'", CPython::Refuses},
    {"{'a': 1, {}: 2}", "line 1, column 9: unhashable type: 'dict'", CPython::Refuses},
    {"{1, (2, {3})}", "line 1, column 4: unhashable type: 'set'", CPython::Refuses},
    {"{0: 1, (1, ((2,), [3]), {}): 0}", "line 1, column 7: unhashable type: 'list'", CPython::Refuses},
    // Strings.
    {"'abc", "line 1, column 0: unterminated string literal", CPython::Refuses},
    {"[\n'ab\ncd']", "line 2, column 0: unterminated string literal", CPython::Refuses},
    {"'''abc\n", "line 1, column 0: unterminated triple-quoted string literal", CPython::Refuses},
    {"'abc\\", "line 1, column 0: unterminated string literal", CPython::Refuses},
    {"b'caf\u00e9'", "line 1, column 5: bytes can only contain ASCII literal characters", CPython::Refuses},
    {"'a' b'b'", "line 1, column 4: cannot mix bytes and nonbytes literals", CPython::Refuses},
    {"f'x'", "line 1, column 0: f-strings are not allowed", CPython::Refuses},
    {"['a', Rf'x']", "line 1, column 6: f-strings are not allowed", CPython::Refuses},
    {"'\\x4'", "line 1, column 1: truncated \\xXX escape", CPython::Refuses},
    {"b'ab\\xg0'", "line 1, column 4: truncated \\xXX escape", CPython::Refuses},
    {"'\\u12'", "line 1, column 1: truncated \\uXXXX escape", CPython::Refuses},
    {"'\\U0010fff'", "line 1, column 1: truncated \\UXXXXXXXX escape", CPython::Refuses},
    {"'\\U00110000'", "line 1, column 1: illegal Unicode character", CPython::Refuses},
    {"'\\N{NO SUCH CHARACTER NAME}'", "line 1, column 1: unknown Unicode character name", CPython::Refuses},
    {"'\\N{<control-000A>}'", "line 1, column 1: unknown Unicode character name", CPython::Refuses},
    {"'\\N{}'", "line 1, column 1: malformed \\N character escape", CPython::Refuses},
    {"'\\N'", "line 1, column 1: malformed \\N character escape", CPython::Refuses},
    {"'\\N{LATIN SMALL LETTER A'", "line 1, column 1: malformed \\N character escape", CPython::Refuses},
    // Numbers.
    {"0777", "line 1, column 0: leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers", CPython::Refuses},
    {"[0_7]", "line 1, column 1: leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers", CPython::Refuses},
    {"1__0", "line 1, column 0: invalid decimal literal", CPython::Refuses},
    {"1_", "line 1, column 0: invalid decimal literal", CPython::Refuses},
    {"1._5", "line 1, column 0: invalid decimal literal", CPython::Refuses},
    {"1e", "line 1, column 0: invalid decimal literal", CPython::Refuses},
    {"1e+", "line 1, column 0: invalid decimal literal", CPython::Refuses},
    {"1abc", "line 1, column 0: invalid decimal literal", CPython::Refuses},
    {"[1, 2.5e+]", "line 1, column 4: invalid decimal literal", CPython::Refuses},
    {"{'k': 7.5x}", "line 1, column 6: invalid decimal literal", CPython::Refuses},
    {"[0, 1.5e1_]", "line 1, column 4: invalid decimal literal", CPython::Refuses},
    {"[1, 2 3]", "line 1, column 6: expected ',' or ']', got '3'", CPython::Refuses},
    {"{'a': 1 'b': 2}", "line 1, column 8: expected ',' or '}', got a string", CPython::Refuses},
    {"{'a' 1}", "line 1, column 5: expected ':', ',' or '}', got '1'", CPython::Refuses},
    {"{'a': 1, 'b' 2}", "line 1, column 13: expected ':', got '2'", CPython::Refuses},
    {"0x", "line 1, column 0: invalid hexadecimal literal", CPython::Refuses},
    {"0xfg", "line 1, column 0: invalid hexadecimal literal", CPython::Refuses},
    {"0x1__2", "line 1, column 0: invalid hexadecimal literal", CPython::Refuses},
    {"0b102", "line 1, column 0: invalid digit '2' in binary literal", CPython::Refuses},
    {"0o8", "line 1, column 0: invalid digit '8' in octal literal", CPython::Refuses},
    {"0B", "line 1, column 0: invalid binary literal", CPython::Refuses},
    {"1jj", "line 1, column 0: invalid imaginary literal", CPython::Refuses},
    {"0xffj", "line 1, column 0: invalid hexadecimal literal", CPython::Refuses},
    // Characters.
    {std::string("1\0", 2), "line 1, column 1: the text holds a NUL character", CPython::NotComparable},
    {std::string("# \0\n1", 5), "line 1, column 2: the text holds a NUL character", CPython::NotComparable},
    {"1 \\ 2", "line 1, column 2: unexpected character after line continuation character", CPython::Refuses},
    {"[1, $]", "line 1, column 4: invalid character U+0024", CPython::Refuses},
    {"[\u00e9]", "line 1, column 1: invalid character U+00E9", CPython::Refuses},
    {"['\u00e9\u4e00', x]", "line 1, column 7: name 'x' is not allowed", CPython::Refuses},
    {"[1,\r\n x]", "line 2, column 1: name 'x' is not allowed", CPython::Refuses},
    {"[1,\r x]", "line 2, column 1: name 'x' is not allowed", CPython::Refuses},
    {"b'\\t\\t\\t\\t\\t\\t\\t\\t\\t\\t\\x4g'", "line 1, column 22: truncated \\xXX escape", CPython::Refuses},
    {"[b'\\x00\\xff\u00e9']", "line 1, column 11: bytes can only contain ASCII literal characters", CPython::Refuses},
    {"'\xff'", "line 1, column 1: invalid UTF-8", CPython::NotComparable},
    {"# \xed\xa0\x80\n1", "line 1, column 2: invalid UTF-8", CPython::NotComparable},
};

std::string failure_of(const std::string& text) {
    Arena arena;
    try {
        parse_literal(text, arena);
    } catch (const ParseError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "line " + std::to_string(e.line()) + ", column " + std::to_string(e.column()) + ": " + e.message());
        return e.what();
    } catch (const std::exception& e) {
        return std::string("not a ParseError: ") + e.what();
    }
    return "accepted";
}

TEST(LiteralParserRefuses, EachTextWithItsFailure) {
    for (const Refusal& r : kRefusals) EXPECT_EQ(failure_of(r.text), r.failure) << "text: " << r.text;
}

// Packing a text straight to a pickle refuses the same texts the same way.
TEST(LiteralParserRefuses, PackingRefusesEachTextAlike) {
    for (const Refusal& r : kRefusals) {
        std::string failure = "accepted";
        try {
            pack_literal(r.text);
        } catch (const ParseError& e) {
            failure = e.what();
        } catch (const std::exception& e) {
            failure = std::string("not a ParseError: ") + e.what();
        }
        EXPECT_EQ(failure, r.failure) << "text: " << r.text;
    }
}

TEST(LiteralParserRefuses, CPythonAgreesExceptWhereWeAreStricter) {
    if (!lumeridge::test::python_available()) LUMERIDGE_NO_PYTHON("python3 3.11 not found");
    std::string input;
    std::vector<const Refusal*> compared;
    for (const Refusal& r : kRefusals) {
        if (r.cpython == CPython::NotComparable) continue;
        compared.push_back(&r);
        input += lumeridge::test::hex(r.text) + "\n";
    }
    auto lines = lumeridge::test::run_oracle("eval", input);
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), compared.size());
    for (std::size_t k = 0; k < compared.size(); ++k) {
        bool accepts = (*lines)[k].rfind("ok ", 0) == 0;
        EXPECT_EQ(accepts, compared[k]->cpython == CPython::Accepts) << "text: " << compared[k]->text;
    }
}

}  // namespace
