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
    enum class After : unsigned char { Other, Dot, Def, Class };

public:
    // What one token hands on to the next outside a string: enough to lex
    // the rest of a text as its own text and get the tokens the whole would.
    class State {
        friend class PythonLexer;
        std::size_t bracket_depth = 0;
        unsigned pending_prefix = 0;  // string prefix flags just emitted as an affix
        bool line_start = true;       // nothing but blanks and comments since the last logical line
        bool pending_at_line_start = false;
        After after = After::Other;
    };

    explicit PythonLexer(std::string_view text) : text_(text) {}
    // Goes on from `state`, taken where `text` starts in the whole.
    PythonLexer(std::string_view text, const State& state) : text_(text), state_(state) {}

    // Stores the next token and returns true, or returns false at the end.
    bool next(Token& token);

    // Between two tokens of code (not inside a string), where state() is
    // all that carries on.
    bool in_string() const { return in_string_; }
    State state() const { return state_; }
    // Whether the last token is a string's opening quote that found no
    // closing one before the text's end: text after the end could close it.
    bool open_at_end() const { return open_at_end_; }

private:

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
    State state_;  // all that carries on from token to token outside a string
    bool in_string_ = false;
    bool open_at_end_ = false;
    StringState str_;
};

// All tokens of `text`, in order; `out` is cleared first and its capacity
// reused.
void lex_python(std::string_view text, std::vector<Token>& out);
std::vector<Token> lex_python(std::string_view text);

}  // namespace lumeridge::core
