#pragma once
// Text that a file chose, made safe to print on a terminal or in a window:
// nothing in it may move the cursor, clear a line, hide text or turn the
// text that follows it around. Python's repr is the model for the escapes.

#include <string>
#include <string_view>

namespace lumeridge::core {

// The control characters of text escaped as Python's repr escapes them:
// C0 (\t, \n and \r by name, the others \xNN), DEL, C1 (\x80-\x9f), the
// bidirectional marks, embeddings, overrides and isolates (U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069, as \u....), and each byte that is not part
// of valid UTF-8 (\xNN). Everything else, the backslash included, stays, so
// text that was escaped already comes out the same.
std::string escape_controls(std::string_view text);

// Whether escape_controls would change text.
bool has_controls(std::string_view text);

// The length of the valid UTF-8 sequence at text[at] (surrogates allowed)
// and its code point, or 0 when the byte there starts none.
std::size_t utf8_sequence_at(std::string_view text, std::size_t at, char32_t& cp);

}  // namespace lumeridge::core
