#pragma once
// Two texts that the repr of a compiled regular expression writes and that
// are no Python expression the literal notations cover, read when objects'
// notations are (display only): a union of flags, `re.IGNORECASE|re.DOTALL`
// (a hex number last for bits re has no name for), and the pattern's own
// repr cut at 200 code points, its closing quote and whatever followed
// left out, as in `re.compile('xxx...xx, re.IGNORECASE)`.

#include <cstddef>
#include <string_view>

namespace lumeridge::core::literal {

// With the dotted name text[begin, name_end) just read, the end of the flag
// union it starts: `|` and another dotted name or an integer, once or more.
// name_end itself when no `|` joins a further part.
std::size_t flag_union_end(std::string_view text, std::size_t begin, std::size_t name_end);

// Where a str or bytes repr starting at `at` ends when it stands cut at 200
// code points: no closing quote by then, on the same line. 0 when it closes
// in time (a whole literal) or is no repr at all.
std::size_t cut_pattern_end(std::string_view text, std::size_t at);

// Whether the whole text is one of the two: what a Global with no module
// that the parser made of them holds, which the renderer writes back as it
// stands.
bool is_pattern_notation(std::string_view text);

}  // namespace lumeridge::core::literal
