#pragma once
// Splits the text into the tokens of Python's grammar that a literal can use.
// White space, comments, backslash continuations and line breaks inside
// brackets are skipped; a line break outside brackets after a token is one
// Newline token, and blank lines make none.

#include <cstddef>
#include <cstdint>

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
};

struct Token {
    TokenType type = TokenType::End;
    std::size_t begin = 0;
    std::size_t end = 0;
    NumberForm number_form = NumberForm::Decimal;
    StringBody body{};
    bool plain = false;  // String: the body is the value byte for byte (no escape, no CR)
};

class Lexer {
public:
    explicit Lexer(const SourceText& src) : src_(src) {}

    Token next();

private:
    Token make(TokenType type, std::size_t begin, std::size_t end);
    Token string_token(std::size_t begin, std::size_t quote, bool bytes, bool raw);
    Token name_token(std::size_t begin);
    void skip_comment();
    [[noreturn]] void invalid_character(std::size_t pos);

    const SourceText& src_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    bool line_has_token_ = false;
};

}  // namespace lumeridge::core::literal
