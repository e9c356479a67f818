#include "core/lexer/style.h"

namespace lumeridge::core {
namespace {

using T = TokenType;

// Colours are dark enough to read on white (contrast 4.5:1 or more); data
// texts are mostly strings, numbers and punctuation, so those three differ
// most in hue, while punctuation stays quiet.
constexpr StyleRule default_rules[] = {
    {T::Error, {"c4000d", false, false}},
    {T::Keyword, {"7d1fa0", true, false}},
    {T::KeywordConstant, {"0e58a6", true, false}},
    {T::NameBuiltin, {"2a7420", false, false}},
    {T::NameException, {"a8360a", true, false}},
    {T::NameFunction, {"1f4fbf", false, false}},
    {T::NameClass, {"1f4fbf", true, false}},
    {T::NameDecorator, {"855400", false, false}},
    {T::String, {"a3300e", false, false}},
    {T::StringAffix, {"7d1fa0", false, false}},
    {T::StringEscape, {"8a4b00", true, false}},
    {T::StringDoc, {"5c6623", false, true}},
    {T::StringInterpol, {"9b2f96", true, false}},
    {T::Number, {"00707b", false, false}},
    {T::Operator, {"555555", false, false}},
    {T::OperatorWord, {"7d1fa0", true, false}},
    {T::Punctuation, {"4a4a4a", false, false}},
    {T::Comment, {"676c73", false, true}},
};

constexpr Style default_style_instance{"default", default_rules};

}  // namespace

const Style& default_style() { return default_style_instance; }

}  // namespace lumeridge::core
