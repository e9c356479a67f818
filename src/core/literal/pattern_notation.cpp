#include "core/literal/pattern_notation.h"

#include "core/pickle/pattern_value.h"

namespace lumeridge::core::literal {

namespace {

bool is_start(char c) { return c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
char at(std::string_view t, std::size_t p) { return p < t.size() ? t[p] : '\0'; }

// The end of a dotted ASCII name from p (re's flags are `re.NAME`), or p
// when there is none with a dot in it.
std::size_t dotted_name_end(std::string_view t, std::size_t p) {
    std::size_t end = p;
    bool dotted = false;
    for (;;) {
        if (!is_start(at(t, end))) return p;
        while (is_start(at(t, end)) || is_digit(at(t, end))) ++end;
        if (at(t, end) != '.') return dotted ? end : p;
        dotted = true;
        ++end;
    }
}

std::size_t integer_end(std::string_view t, std::size_t p) {
    if (at(t, p) == '0' && (at(t, p + 1) | 0x20) == 'x' && is_hex(at(t, p + 2))) {
        p += 2;
        while (is_hex(at(t, p))) ++p;
        return p;
    }
    while (is_digit(at(t, p))) ++p;
    return p;
}

}  // namespace

std::size_t flag_union_end(std::string_view text, std::size_t begin, std::size_t name_end) {
    if (dotted_name_end(text, begin) != name_end) return name_end;
    std::size_t end = name_end;
    while (at(text, end) == '|') {
        const std::size_t part = end + 1;
        std::size_t part_end = dotted_name_end(text, part);
        if (part_end == part) part_end = integer_end(text, part);
        // A name or digit run that goes on is some other text.
        if (part_end == part || is_start(at(text, part_end)) || is_digit(at(text, part_end))) break;
        end = part_end;
    }
    return end;
}

std::size_t cut_pattern_end(std::string_view text, std::size_t p) {
    std::size_t count = 0;  // code points so far
    if (at(text, p) == 'b') {
        ++p;
        ++count;
    }
    const char quote = at(text, p);
    if (quote != '\'' && quote != '"') return 0;
    ++p;
    ++count;
    bool escaped = false;
    for (; count < pickle_names::kPatternReprChars; ++count) {
        const char c = at(text, p);
        if (p >= text.size() || c == '\n' || c == '\r' || (c == quote && !escaped)) return 0;
        escaped = c == '\\' && !escaped;
        // One code point: a lead byte and its continuation bytes.
        ++p;
        while (p < text.size() && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) ++p;
    }
    return p;
}

bool is_pattern_notation(std::string_view text) {
    if (cut_pattern_end(text, 0) == text.size() && !text.empty()) return true;
    const std::size_t name_end = dotted_name_end(text, 0);
    return name_end != 0 && name_end != text.size() && flag_union_end(text, 0, name_end) == text.size();
}

}  // namespace lumeridge::core::literal
