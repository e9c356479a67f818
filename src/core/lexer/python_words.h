#pragma once
// The reserved and predefined words of Python 3 and the token type each one
// gets when it stands alone (not after a ".").

#include <optional>
#include <string_view>

#include "core/lexer/token_type.h"

namespace lumeridge::core {

// Keyword, Keyword.Constant, Operator.Word, Name.Builtin or Name.Exception;
// nothing for any other word.
std::optional<TokenType> classify_python_word(std::string_view word);

}  // namespace lumeridge::core
