#pragma once
// Positions in text as the text panel counts them: lines from 1, columns
// from 0 in characters. Tokens carry byte offsets; these helpers turn runs
// of UTF-8 into character counts. An invalid UTF-8 sequence counts as one
// character per maximal invalid part, as a decoder that replaces it with
// U+FFFD would see it.

#include <cstddef>
#include <string_view>

namespace lumeridge::core {

struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 0;
    bool operator==(const TextPosition&) const = default;
};

// Code points in `text`.
std::size_t count_code_points(std::string_view text);
// UTF-16 code units in `text` (characters outside the BMP count twice), the
// unit Qt's text positions use.
std::size_t count_utf16_units(std::string_view text);
// The position after `text` when it starts at `from`: each "\n" starts a new
// line, and the column counts code points after the last line break.
TextPosition advance_position(TextPosition from, std::string_view text);

}  // namespace lumeridge::core
