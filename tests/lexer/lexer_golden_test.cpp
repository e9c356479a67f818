// Token types per token for small representative texts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/lexer/python_lexer.h"

namespace lumeridge::core {
namespace {

using Expected = std::vector<std::pair<std::string, std::string>>;  // short type name, text

// Drops the six characters of "Token.", so "Token.Text.Whitespace" becomes "Text.Whitespace". The
// root type is plain "Token", five characters long, and substr(6) would throw on it, so it is kept
// whole.
std::string short_name(TokenType type) {
    std::string name(token_type_name(type));
    return name.substr(std::string("Token.").size() <= name.size() ? 6 : 0);
}

// Tokens are positions in the text, so t.text must be given the same text that was lexed. Copying
// each piece lets the result be compared and printed on its own.
Expected lexed(std::string_view text) {
    Expected out;
    for (const Token& t : lex_python(text)) out.emplace_back(short_name(t.type), std::string(t.text(text)));
    return out;
}

// The tokens list must account for the whole text, whitespace included, because the vectors are
// compared for full equality.
struct GoldenCase {
    const char* label;
    std::string text;
    Expected tokens;
};

// The rows fix where one token ends and the next begins. A minus sign is an operator apart from
// its number, and a string prefix is apart from its quotes. A run of whitespace such as "\n  " is
// one token. A bad number is one error up to its last letter or digit, so "7abc" does not become 7
// and a name. "00" is a valid integer but "012" is not, as in Python. Two stray characters in a
// row, "$?", also share one error.
const std::vector<GoldenCase>& golden_cases() {
    static const std::vector<GoldenCase> cases = {
        {"pretty printed mapping",
         "{ 'a': [1, -2.5],\n  'b': (None, True, b'\\x00'),\n  3: {1j, frozenset()}}",
         {{"Punctuation", "{"}, {"Text.Whitespace", " "}, {"Literal.String.Single", "'a'"},
          {"Punctuation", ":"}, {"Text.Whitespace", " "}, {"Punctuation", "["},
          {"Literal.Number.Integer", "1"}, {"Punctuation", ","}, {"Text.Whitespace", " "},
          {"Operator", "-"}, {"Literal.Number.Float", "2.5"}, {"Punctuation", "]"},
          {"Punctuation", ","}, {"Text.Whitespace", "\n  "}, {"Literal.String.Single", "'b'"},
          {"Punctuation", ":"}, {"Text.Whitespace", " "}, {"Punctuation", "("},
          {"Keyword.Constant", "None"}, {"Punctuation", ","}, {"Text.Whitespace", " "},
          {"Keyword.Constant", "True"}, {"Punctuation", ","}, {"Text.Whitespace", " "},
          {"Literal.String.Affix", "b"}, {"Literal.String.Single", "'"},
          {"Literal.String.Escape", "\\x00"}, {"Literal.String.Single", "'"},
          {"Punctuation", ")"}, {"Punctuation", ","}, {"Text.Whitespace", "\n  "},
          {"Literal.Number.Integer", "3"}, {"Punctuation", ":"}, {"Text.Whitespace", " "},
          {"Punctuation", "{"}, {"Literal.Number.Imaginary", "1j"}, {"Punctuation", ","},
          {"Text.Whitespace", " "}, {"Name.Builtin", "frozenset"}, {"Punctuation", "("},
          {"Punctuation", ")"}, {"Punctuation", "}"}, {"Punctuation", "}"}}},
        {"numbers",
         "0x1_F 0o17 0B1 1_000 1. .5 1e-3 1.5E+2j 00 1e",
         {{"Literal.Number.Hex", "0x1_F"}, {"Text.Whitespace", " "}, {"Literal.Number.Oct", "0o17"},
          {"Text.Whitespace", " "}, {"Literal.Number.Bin", "0B1"}, {"Text.Whitespace", " "},
          {"Literal.Number.Integer", "1_000"}, {"Text.Whitespace", " "}, {"Literal.Number.Float", "1."},
          {"Text.Whitespace", " "}, {"Literal.Number.Float", ".5"}, {"Text.Whitespace", " "},
          {"Literal.Number.Float", "1e-3"}, {"Text.Whitespace", " "},
          {"Literal.Number.Imaginary", "1.5E+2j"}, {"Text.Whitespace", " "},
          {"Literal.Number.Integer", "00"}, {"Text.Whitespace", " "}, {"Error", "1e"}}},
        {"malformed numbers are one error each",
         "012 0x 1__0 7abc",
         {{"Error", "012"}, {"Text.Whitespace", " "}, {"Error", "0x"}, {"Text.Whitespace", " "},
          {"Error", "1__0"}, {"Text.Whitespace", " "}, {"Error", "7abc"}}},
        {"string prefixes, quotes and escapes",
         "Rb\"\\d\" u'\\N{EM DASH}\\u00e9\\q' \"it's\" '\\x4' b'\\u1234'",
         {{"Literal.String.Affix", "Rb"}, {"Literal.String.Double", "\"\\d\""}, {"Text.Whitespace", " "},
          {"Literal.String.Affix", "u"}, {"Literal.String.Single", "'"},
          {"Literal.String.Escape", "\\N{EM DASH}"}, {"Literal.String.Escape", "\\u00e9"},
          {"Literal.String.Single", "\\q'"}, {"Text.Whitespace", " "},
          {"Literal.String.Double", "\"it's\""}, {"Text.Whitespace", " "},
          {"Literal.String.Single", "'"}, {"Error", "\\x4"}, {"Literal.String.Single", "'"},
          {"Text.Whitespace", " "}, {"Literal.String.Affix", "b"}, {"Literal.String.Single", "'\\u1234'"}}},
        {"f-string fields",
         "f'{x!r:>{w}} {{}} }'",
         {{"Literal.String.Affix", "f"}, {"Literal.String.Single", "'"},
          {"Literal.String.Interpol", "{x!r:>{w}}"}, {"Literal.String.Single", " "},
          {"Literal.String.Escape", "{{"}, {"Literal.String.Escape", "}}"},
          {"Literal.String.Single", " "}, {"Error", "}"}, {"Literal.String.Single", "'"}}},
        {"string over lines with a line continuation",
         "'''a\nb''' 'x\\\ny'",
         {{"Literal.String.Doc", "'''a\nb'''"}, {"Text.Whitespace", " "}, {"Literal.String.Single", "'x"},
          {"Literal.String.Escape", "\\\n"}, {"Literal.String.Single", "y'"}}},
        {"unterminated strings flag only the opening quote",
         "'abc\n\"\"\"x",
         {{"Error", "'"}, {"Name", "abc"}, {"Text.Whitespace", "\n"}, {"Error", "\"\"\""}, {"Name", "x"}}},
        {"code structure",
         "@app.route\ndef f(a):\n    \"\"\"Doc.\"\"\"\n    return a.set is not set  # c\n",
         {{"Name.Decorator", "@app.route"}, {"Text.Whitespace", "\n"}, {"Keyword", "def"},
          {"Text.Whitespace", " "}, {"Name.Function", "f"}, {"Punctuation", "("}, {"Name", "a"},
          {"Punctuation", ")"}, {"Punctuation", ":"}, {"Text.Whitespace", "\n    "},
          {"Literal.String.Doc", "\"\"\"Doc.\"\"\""}, {"Text.Whitespace", "\n    "}, {"Keyword", "return"},
          {"Text.Whitespace", " "}, {"Name", "a"}, {"Operator", "."}, {"Name", "set"},
          {"Text.Whitespace", " "}, {"Operator.Word", "is"}, {"Text.Whitespace", " "},
          {"Operator.Word", "not"}, {"Text.Whitespace", " "}, {"Name.Builtin", "set"},
          {"Text.Whitespace", "  "}, {"Comment.Single", "# c"}, {"Text.Whitespace", "\n"}}},
        {"operators, continuation and stray characters",
         "x **= 2 // 3 -> y := ... \\\n$? é→",
         {{"Name", "x"}, {"Text.Whitespace", " "}, {"Operator", "**="}, {"Text.Whitespace", " "},
          {"Literal.Number.Integer", "2"}, {"Text.Whitespace", " "}, {"Operator", "//"},
          {"Text.Whitespace", " "}, {"Literal.Number.Integer", "3"}, {"Text.Whitespace", " "},
          {"Operator", "->"}, {"Text.Whitespace", " "}, {"Name", "y"}, {"Text.Whitespace", " "},
          {"Operator", ":="}, {"Text.Whitespace", " "}, {"Keyword.Constant", "..."},
          {"Text.Whitespace", " "}, {"Text", "\\\n"}, {"Error", "$?"}, {"Text.Whitespace", " "},
          {"Name", "é"}, {"Error", "→"}}},
        {"a triple-quoted string inside brackets is no docstring",
         "(\n'''x''')",
         {{"Punctuation", "("}, {"Text.Whitespace", "\n"}, {"Literal.String.Single", "'''x'''"},
          {"Punctuation", ")"}}},
    };
    // The table is built on the first call and lives until the program ends, so handing out a
    // reference is fine.
    return cases;
}

// Several rows depend on context, not on spelling. The name after def is a function name, and set
// is a plain name after a dot but a builtin elsewhere. A triple-quoted string is a docstring where
// a statement starts and an ordinary string inside brackets. A backslash before a line break is an
// escape within a string and plain Text outside one.
TEST(LexerGolden, TypesPerToken) {
    for (const auto& c : golden_cases()) {
        // Names the row in a failure message, since all rows share the one comparison below.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(lexed(c.text), c.tokens);
    }
}

// Empty input must give an empty list, not one token of length zero.
TEST(LexerGolden, EmptyTextHasNoTokens) { EXPECT_TRUE(lex_python("").empty()); }

TEST(LexerGolden, SingleSpacesAndLineBreaksStandAlone) {
    // The colouring passes over tokens that are exactly " " or "\n", so
    // those must not be merged into neighbouring tokens.
    const std::string text = "[1, 2]\n[3]";
    auto tokens = lex_python(text);
    std::vector<std::string> texts;
    for (const auto& t : tokens) texts.emplace_back(t.text(text));
    // The break after the first "]" stands alone because no further whitespace follows it; with an
    // indented second line it would be one longer token, as in the table above.
    EXPECT_EQ(texts, (std::vector<std::string>{"[", "1", ",", " ", "2", "]", "\n", "[", "3", "]"}));
}

}  // namespace
}  // namespace lumeridge::core
