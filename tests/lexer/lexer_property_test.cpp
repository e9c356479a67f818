// Whatever the input, tokens cover it exactly, in order, without empty ones.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "core/lexer/python_lexer.h"
#include "core/lexer/text_position.h"
#include "../python_oracle.h"

namespace lumeridge::core {
namespace {

// Checks the cover in two ways: each token must start where the one before it ended, and the
// joined token texts must give the input. A failed ASSERT leaves this function only, so the
// calling test goes on with its next text.
void expect_exact_cover(const std::string& text) {
    std::size_t expected_offset = 0;
    std::size_t code_points = 0;
    std::string joined;
    for (const Token& t : lex_python(text)) {
        ASSERT_EQ(t.offset, expected_offset);
        // An empty token would pass both the offset check and the joined comparison, so it needs a
        // check of its own.
        ASSERT_GT(t.length, 0u);
        joined += t.text(text);
        code_points += count_code_points(t.text(text));
        expected_offset += t.length;
    }
    // Catches a lexer that stops early: the tokens it gave would pass the checks in the loop, but
    // the tail would be missing.
    EXPECT_EQ(joined, text);
    // No token splits a character, so per-token counts add up.
    EXPECT_EQ(code_points, count_code_points(text));
}

TEST(LexerProperty, RandomBytesJoinBack) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 63, so the empty text is tried too, and the bytes take any value,
        // NUL and invalid UTF-8 included.
        std::string text(rng() % 64, '\0');
        for (char& c : text) c = static_cast<char>(rng() & 0xFF);
        SCOPED_TRACE(round);
        expect_exact_cover(text);
    }
}

TEST(LexerProperty, RandomPythonFragmentsJoinBack) {
    // Pieces chosen to reach the string, number and f-string paths, cut and
    // glued at random so that most results are broken Python.
    static const std::array<std::string, 34> pieces = {
        "'", "\"", "'''", "\"\"\"", "\\", "\\\n", "\n", " ", "{", "}", "{{", "(", ")", "[", "]",
        "f", "rb", "b", "0x", "1_", "1.5e", "j", "#", "\\N{", "\\x", "\\U0011FFFF", "é", "\xff",
        "\xe2\x82", "@", "def ", "class ", "\r\n", "!",
    };
    std::mt19937 rng(99);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int n = rng() % 20; n > 0; --n) text += pieces[rng() % pieces.size()];
        SCOPED_TRACE(text);
        expect_exact_cover(text);
    }
}

std::string python_stdlib_dir() {
    // The shell starts even where python3 is missing, so popen still succeeds then; the empty
    // output is what tells the caller.
    FILE* pipe = popen("python3 -c 'import os; print(os.path.dirname(os.__file__))' 2>/dev/null", "r");
    if (!pipe) return {};
    std::array<char, 4096> buf{};
    std::string out;
    while (fgets(buf.data(), buf.size(), pipe)) out += buf.data();
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST(LexerProperty, ValidStandardLibrarySourceHasNoErrors) {
    const std::string dir = python_stdlib_dir();
    if (dir.empty()) LUMERIDGE_NO_PYTHON("python3 not available");
    for (const char* name : {"configparser.py", "pprint.py", "ast.py", "tokenize.py", "pickle.py", "string.py"}) {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        // A module that is not found in this Python's library directory is passed over.
        if (!in) continue;
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string text = ss.str();
        SCOPED_TRACE(name);
        expect_exact_cover(text);
        for (const Token& t : lex_python(text)) {
            if (t.type == TokenType::Error) {
                ADD_FAILURE() << "error token " << t.text(text) << " at byte " << t.offset;
                // Stops at the first error token, so a file adds at most one such failure.
                break;
            }
        }
    }
}

TEST(TextPosition, CountsCharactersAndLines) {
    // The three characters take 1, 2 and 4 bytes. The last lies beyond U+FFFF and needs two UTF-16
    // units, hence 3 code points but 4 units.
    EXPECT_EQ(count_code_points("a\xc3\xa9\xf0\x9f\x98\x80"), 3u);
    EXPECT_EQ(count_utf16_units("a\xc3\xa9\xf0\x9f\x98\x80"), 4u);
    EXPECT_EQ(count_code_points("\xff\xe2\x82z"), 3u);  // two invalid parts and a letter
    EXPECT_EQ(advance_position({1, 0}, "ab"), (TextPosition{1, 2}));
    EXPECT_EQ(advance_position({2, 5}, "x\n\n\xc3\xa9z"), (TextPosition{4, 2}));
    EXPECT_EQ(advance_position({1, 3}, "\n"), (TextPosition{2, 0}));
}

}  // namespace
}  // namespace lumeridge::core
