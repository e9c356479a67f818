/*
 * Recognises pandas output by its outline alone, with no cell parsed: whole-text signs are tried
 * first, then the lines are walked until one reads as a size note or a series footer.
 */
#include "core/literal/shown_table.h"

namespace lumeridge::core::literal {

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool is_dimensions(std::string_view line) {
    // "[N rows x M columns]"
    if (!starts_with(line, "[") || line.size() < 2 || line.back() != ']') return false;
    return line.find(" rows x ") != std::string_view::npos && line.find(" columns]") != std::string_view::npos;
}

bool is_series_footer(std::string_view line) {
    if (starts_with(line, "dtype: ")) return true;
    if (starts_with(line, "Categories (")) return true;
    // These labels count only with a dtype on the same line: `Name: a, dtype: int64` passes,
    // `Name: a` does not.
    bool led = starts_with(line, "Name: ") || starts_with(line, "Length: ") || starts_with(line, "Freq: ");
    return led && line.find("dtype: ") != std::string_view::npos;
}

}  // namespace

bool is_shown_table(std::string_view text) {
    if (starts_with(text, "Empty DataFrame\n")) return true;
    std::size_t first_end = text.find('\n');
    // A single line is not taken for a table, even `dtype: int64`. Past this test the text is
    // non-empty, so text[0] exists.
    if (first_end == std::string_view::npos) return false;
    // A frame's header row is right-aligned over its columns; a literal
    // never starts with a space.
    if (text[0] == ' ') return true;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // The CR of a CR LF would otherwise hide the closing bracket that is_dimensions() expects
        // last.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (is_dimensions(line) || is_series_footer(line)) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace lumeridge::core::literal
