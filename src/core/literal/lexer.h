#pragma once
// Splits the text into the tokens of Python's grammar that a literal can use.
// White space, comments, backslash continuations and line breaks inside
// brackets are skipped; a line break outside brackets after a token is one
// Newline token, and blank lines make none.
//
// Reading objects' notations as well, names may be dotted and hold any
// non-ASCII character, and `=`, `...` and angle forms (`<class 'int'>`) are
// tokens of their own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/literal/number_literal.h"
#include "core/literal/source_text.h"
#include "core/literal/string_literal.h"

namespace lumeridge::core::literal {

enum class TokenType : std::uint8_t {
    End,
    Newline,
    Open,      // ( [ {
    Close,     // ) ] }
    Comma,
    Colon,
    Plus,
    Minus,
    Operator,  // any other operator or delimiter of Python: never part of a literal
    Number,
    String,
    Name,
    // Only when reading objects' notations:
    Equals,    // a lone =
    Ellipsis,  // ...
    Angle,     // <...> on one line, quotes and nested angles inside
};

// number_form is set for a Number token, body, plain and decoded for a
// String token; otherwise they are left as they were.
struct Token {
    TokenType type = TokenType::End;
    std::size_t begin = 0;
    std::size_t end = 0;
    NumberForm number_form = NumberForm::Decimal;
    StringBody body{};
    bool plain = false;  // String: the body is the value byte for byte (no escape, no CR)
    bool decoded = false;  // String: its value is in the lexer's decoded() until the next token
};

class Lexer {
public:
    explicit Lexer(const SourceText& src, bool objects = false) : src_(src), objects_(objects) {}

    // Stores the next token in `out`. In place: a token returned by value
    // and then copied is read back wider than it was stored, which stalls
    // the processor once per token.
    void next(Token& out);

    // The value of the last String token marked `decoded`; it stays valid
    // until the second such token after it.
    std::string_view decoded() const { return {buffers_[last_].data.get(), buffers_[last_].size}; }

private:
    Token& next_token();
    Token& make(TokenType type, std::size_t begin, std::size_t end);
    Token& string_token(std::size_t begin, std::size_t quote, bool bytes, bool raw);
    Token& name_token(std::size_t begin);
    Token& angle_token(std::size_t begin);
    std::size_t name_char_length(std::size_t pos) const;
    std::size_t decode_bytes_body(std::size_t p, char q, bool& escaped);
    void skip_comment();
    [[noreturn]] void invalid_character(std::size_t pos);

    const SourceText& src_;
    Token* out_ = nullptr;  // where next() stores the token
    bool objects_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    bool line_has_token_ = false;
    struct Buffer {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
        std::size_t capacity = 0;
    };
    Buffer buffers_[2];
    int last_ = 0;
};

}  // namespace lumeridge::core::literal
