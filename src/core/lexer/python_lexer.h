#pragma once
// A Python 3 lexer for colouring. It takes any text (broken syntax, stray
// bytes, invalid UTF-8) and cuts all of it into typed tokens that follow one
// another without gaps, so that the tokens joined give back the text. It
// never throws.

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/lexer/token_type.h"

namespace lumeridge::core {

struct Token {
    std::size_t offset = 0;  // in bytes, from the start of the text
    std::size_t length = 0;  // in bytes, never 0
    TokenType type = TokenType::Text;

    std::string_view text(std::string_view source) const { return source.substr(offset, length); }
    bool operator==(const Token&) const = default;
};

class PythonLexer {
public:
    explicit PythonLexer(std::string_view text) : text_(text) {}

    // Stores the next token and returns true, or returns false at the end.
    bool next(Token& token);

private:
    enum class After : unsigned char { Other, Dot, Def, Class };

    struct StringState {
        std::size_t end = 0;        // one past the closing quote(s)
        std::size_t body_end = 0;   // where the closing quote(s) start
        TokenType type = TokenType::StringSingle;
        bool raw = false;
        bool bytes = false;
        bool format = false;
        bool plain = false;  // nothing inside needs a token of its own
    };

    Token lex_code();
    Token lex_string_part();
    Token lex_word(std::size_t start);
    Token lex_number(std::size_t start);
    Token lex_operator(std::size_t start);
    Token lex_error_run(std::size_t start);
    Token start_string(std::size_t start, unsigned prefix);
    Token lex_escape(std::size_t start);
    Token lex_replacement_field(std::size_t start);
    unsigned char at(std::size_t pos) const {
        return pos < text_.size() ? static_cast<unsigned char>(text_[pos]) : 0;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t bracket_depth_ = 0;
    bool line_start_ = true;     // nothing but blanks and comments since the last logical line
    bool in_string_ = false;
    unsigned pending_prefix_ = 0;  // string prefix flags just emitted as an affix
    bool pending_at_line_start_ = false;
    After after_ = After::Other;
    StringState str_;
};

// All tokens of `text`, in order; `out` is cleared first and its capacity
// reused.
void lex_python(std::string_view text, std::vector<Token>& out);
std::vector<Token> lex_python(std::string_view text);

}  // namespace lumeridge::core
