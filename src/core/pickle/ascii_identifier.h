#pragma once
// Python identifiers as its grammar spells them in ASCII: a letter or _
// first, then letters, digits and _. Names rebuilt from a pickle (keyword
// arguments, attributes) are written back into the panel's text as they
// are, so anything else there would make that text mean something else.
// Keywords pass, as Python passes them in those places (f(**{'if': 1})).

#include <string_view>

namespace lumeridge::core {

constexpr bool is_ascii_name_char(char32_t c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

constexpr bool is_ascii_identifier(std::string_view text) {
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
    for (char c : text)
        if (!is_ascii_name_char(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace lumeridge::core
