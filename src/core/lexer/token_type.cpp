/*
 * Answers questions about token types from one compile-time table whose rows sit at the index of
 * the enum value. Name and parent lookups go straight to a row, the ancestor test climbs from
 * parent to parent until it meets the root, and the lookup by name scans the rows in order.
 * Compile-time checks tie the table to the enum, so a new type needs an enumerator and a row at
 * the same position.
 */
#include "core/lexer/token_type.h"

#include <array>

namespace lumeridge::core {
namespace {

struct TypeInfo {
    TokenType type;
    TokenType parent;  // the root names itself
    std::string_view name;
};

using T = TokenType;

// Indexed by the enum's value.
constexpr std::array<TypeInfo, token_type_count> type_table{{
    {T::Token, T::Token, "Token"},
    {T::Text, T::Token, "Token.Text"},
    {T::Whitespace, T::Text, "Token.Text.Whitespace"},
    {T::Error, T::Token, "Token.Error"},
    {T::Keyword, T::Token, "Token.Keyword"},
    {T::KeywordConstant, T::Keyword, "Token.Keyword.Constant"},
    {T::Name, T::Token, "Token.Name"},
    {T::NameBuiltin, T::Name, "Token.Name.Builtin"},
    {T::NameException, T::Name, "Token.Name.Exception"},
    {T::NameFunction, T::Name, "Token.Name.Function"},
    {T::NameClass, T::Name, "Token.Name.Class"},
    {T::NameDecorator, T::Name, "Token.Name.Decorator"},
    {T::Literal, T::Token, "Token.Literal"},
    {T::String, T::Literal, "Token.Literal.String"},
    {T::StringSingle, T::String, "Token.Literal.String.Single"},
    {T::StringDouble, T::String, "Token.Literal.String.Double"},
    {T::StringAffix, T::String, "Token.Literal.String.Affix"},
    {T::StringEscape, T::String, "Token.Literal.String.Escape"},
    {T::StringDoc, T::String, "Token.Literal.String.Doc"},
    {T::StringInterpol, T::String, "Token.Literal.String.Interpol"},
    {T::Number, T::Literal, "Token.Literal.Number"},
    {T::NumberInteger, T::Number, "Token.Literal.Number.Integer"},
    {T::NumberFloat, T::Number, "Token.Literal.Number.Float"},
    {T::NumberHex, T::Number, "Token.Literal.Number.Hex"},
    {T::NumberOct, T::Number, "Token.Literal.Number.Oct"},
    {T::NumberBin, T::Number, "Token.Literal.Number.Bin"},
    {T::NumberImaginary, T::Number, "Token.Literal.Number.Imaginary"},
    {T::Operator, T::Token, "Token.Operator"},
    {T::OperatorWord, T::Operator, "Token.Operator.Word"},
    {T::Punctuation, T::Token, "Token.Punctuation"},
    {T::Comment, T::Token, "Token.Comment"},
    {T::CommentSingle, T::Comment, "Token.Comment.Single"},
}};

// A missing last row would be zero-filled and so read as Token, which fails the index test below;
// a swapped pair of rows fails it too.
constexpr bool table_is_consistent() {
    for (std::size_t i = 0; i < type_table.size(); ++i) {
        if (static_cast<std::size_t>(type_table[i].type) != i) return false;
        // Parents come first, so a walk in enum order meets parents first.
        if (i != 0 && static_cast<std::size_t>(type_table[i].parent) >= i) return false;
    }
    return true;
}
static_assert(table_is_consistent());

constexpr std::array<TokenType, token_type_count> all_types = [] {
    std::array<TokenType, token_type_count> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<TokenType>(i);
    return out;
}();

// A value outside the enum gets the root's row instead of a read past the table.
const TypeInfo& info(TokenType type) {
    auto index = static_cast<std::size_t>(type);
    return type_table[index < type_table.size() ? index : 0];
}

}  // namespace

std::string_view token_type_name(TokenType type) { return info(type).name; }

std::optional<TokenType> token_type_parent(TokenType type) {
    if (type == TokenType::Token) return std::nullopt;
    return info(type).parent;
}

// StringSingle against Literal climbs to String, then Literal, and gives true; against Name it
// goes on to Token and gives false. The root has to be tested before climbing, because it is its
// own parent and the loop would never end.
bool token_type_is_a(TokenType type, TokenType ancestor) {
    for (;;) {
        if (type == ancestor) return true;
        if (type == TokenType::Token) return false;
        type = info(type).parent;
    }
}

// The match is exact and needs the full path: "Token.Text" is found, "Text" is not.
std::optional<TokenType> token_type_from_name(std::string_view name) {
    for (const auto& entry : type_table)
        if (entry.name == name) return entry.type;
    return std::nullopt;
}

std::span<const TokenType> all_token_types() { return all_types; }

}  // namespace lumeridge::core
