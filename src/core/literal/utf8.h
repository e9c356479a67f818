#pragma once
// The UTF-8 the parser needs: checking a sequence in the source as Python's
// decoder does (no overlong forms, no surrogates, nothing past U+10FFFF), and
// writing a code point into a text value, where surrogates from \u escapes
// are kept as their 3-byte form like the rest of the value model does.

#include "core/utf8.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace lumeridge::core::literal {

// Length of the valid sequence starting at text[pos] (1 to 4), or 0 when it is
// invalid. Sets code_point when valid.
std::size_t utf8_sequence(std::string_view text, std::size_t pos, char32_t& code_point);

}  // namespace lumeridge::core::literal
