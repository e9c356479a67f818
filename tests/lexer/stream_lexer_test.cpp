// A text lexed as it arrives in parts gives the tokens of the whole text,
// wherever the parts are cut.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/lexer/python_lexer.h"
#include "core/lexer/stream_lexer.h"

namespace lumeridge::core {
namespace {

using Tokens = std::vector<std::pair<std::string, TokenType>>;

struct Collect : StreamLexer::Sink {
    Tokens tokens;
    void token(std::string_view text, TokenType type) override { tokens.emplace_back(text, type); }
};

Tokens whole(const std::string& text) {
    Tokens out;
    for (const Token& t : lex_python(text)) out.emplace_back(t.text(text), t.type);
    return out;
}

// Fed in parts of the given sizes (cycled), gathered to `gather` bytes.
Tokens streamed(const std::string& text, const std::vector<std::size_t>& cuts, std::size_t gather) {
    Collect sink;
    StreamLexer lexer(sink, gather);
    std::size_t at = 0;
    for (std::size_t i = 0; at < text.size(); ++i) {
        const std::size_t n = std::min(cuts[i % cuts.size()], text.size() - at);
        lexer.feed(std::string_view(text).substr(at, n));
        at += n;
    }
    lexer.finish();
    return sink.tokens;
}

TEST(StreamLexer, CutsEverywhereInTexts) {
    // Strings, brackets, comments and prefixes that span lines, so that a
    // cut falls inside each of them; one opening quote never closes.
    const std::vector<std::string> texts = {
        "{ 'a': [1, 2.5e+10, 0x_1f],\n  'b': ('one'\n        'two'),\n  'c': {None: True}}",
        "x = '''first\nsecond ''' + \"\"\"third\n\"\"\" # note\n@deco.name\ndef f(): ...\n",
        "rb'\\x00\\n' f'{a!r:>{w}}' '\\N{BULLET}' 'esc\\\nline' \\\n  1_000j >>= 2\n",
        "[ 'it\\'s', \"q\\\"\", '''never closed\n  {1: 2}\n  [3]\n",
        "class C:\n    '''doc'''\n    def g(self): return self.x ** -1.\n",
        "('unterminated\n 'next'\n '\xc3\xa9\xe2\x82\xac', \xe2\x82, \xff)\n",
    };
    for (const std::string& text : texts) {
        const Tokens expected = whole(text);
        for (std::size_t gather = 1; gather <= text.size() + 1; ++gather)
            for (std::size_t cut : {std::size_t{1}, std::size_t{3}, std::size_t{7}, text.size()}) {
                SCOPED_TRACE(text + " gather " + std::to_string(gather) + " cut " + std::to_string(cut));
                ASSERT_EQ(streamed(text, {cut}, gather), expected);
            }
    }
}

TEST(StreamLexer, RandomFragmentsAndCuts) {
    static const std::array<std::string, 36> pieces = {
        "'", "\"", "'''", "\"\"\"", "\\", "\\\n", "\n", " ", "{", "}", "{{", "(", ")", "[", "]",
        "f", "rb", "b", "0x", "1_", "1.5e", "j", "#", "\\N{", "\\x", "\\U0011FFFF", "\xc3\xa9", "\xff",
        "\xe2\x82", "@", "def ", "class ", "\r\n", "!", "word", "...",
    };
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int n = rng() % 40; n > 0; --n) text += pieces[rng() % pieces.size()];
        std::vector<std::size_t> cuts;
        for (int n = 1 + rng() % 4; n > 0; --n) cuts.push_back(1 + rng() % 12);
        const std::size_t gather = 1 + rng() % 24;
        SCOPED_TRACE(text);
        ASSERT_EQ(streamed(text, cuts, gather), whole(text));
    }
}

TEST(StreamLexer, HoldsOnlyAPartOfALongText) {
    // Many short lines: the text handed over keeps up with the text fed,
    // so what is held stays near the gathering size.
    std::string line = "  'key': [1, 2, 3, 'text', None],\n";
    Collect sink;
    StreamLexer lexer(sink, 256);
    std::size_t fed = 0, received = 0, counted = 0;
    auto count = [&] {
        for (; counted < sink.tokens.size(); ++counted) received += sink.tokens[counted].first.size();
    };
    for (int i = 0; i < 2000; ++i) {
        lexer.feed(line);
        fed += line.size();
        count();
        ASSERT_LE(fed - received, 2 * 256 + line.size());
    }
    lexer.finish();
    count();
    EXPECT_EQ(received, fed);
}

}  // namespace
}  // namespace lumeridge::core
