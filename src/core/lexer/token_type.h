#pragma once
// Token types of the Python lexer. They form a tree under `Token`; a type is
// known to the outside (colour tags, style tables) by its full dotted name,
// e.g. "Token.Literal.String.Single".

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace lumeridge::core {

enum class TokenType : std::uint8_t {
    Token,
    Text,
    Whitespace,  // Token.Text.Whitespace
    Error,
    Keyword,
    KeywordConstant,  // True, False, None
    Name,
    NameBuiltin,
    NameException,
    NameFunction,
    NameClass,
    NameDecorator,
    Literal,
    String,
    StringSingle,
    StringDouble,
    StringAffix,  // prefixes such as b, r, f, rb
    StringEscape,
    StringDoc,
    StringInterpol,  // {...} replacement fields of f-strings
    Number,
    NumberInteger,
    NumberFloat,
    NumberHex,
    NumberOct,
    NumberBin,
    NumberImaginary,
    Operator,
    OperatorWord,  // and, or, not, in, is
    Punctuation,
    Comment,
    CommentSingle,
};

inline constexpr std::size_t token_type_count = static_cast<std::size_t>(TokenType::CommentSingle) + 1;

// Full dotted name, from the root down.
std::string_view token_type_name(TokenType type);
// Nothing for the root.
std::optional<TokenType> token_type_parent(TokenType type);
// True when `type` is `ancestor` or lies below it.
bool token_type_is_a(TokenType type, TokenType ancestor);
// The inverse of token_type_name.
std::optional<TokenType> token_type_from_name(std::string_view name);
// Every type, parents before their children.
std::span<const TokenType> all_token_types();

}  // namespace lumeridge::core
