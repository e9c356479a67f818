/*
 * Decodes text one UTF-8 sequence at a time and rewrites code points that could disturb a display
 * as backslash escapes. has_controls and escape_controls both step with utf8_sequence_at and test
 * with is_control, so they agree on what needs escaping. A byte that starts no valid sequence is
 * escaped alone, and decoding resumes at the very next byte.
 */
#include "core/shown_text.h"

#include <cstdint>

namespace lumeridge::core {

namespace {

constexpr const char* kHex = "0123456789abcdef";

}  // namespace

// `at` must be below text.size(), since text[at] is read unchecked. After a return of 0, cp may
// hold a partial value.
std::size_t utf8_sequence_at(std::string_view text, std::size_t at, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(text[at]);
    std::size_t len;
    char32_t least;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 < 0xE0) {
        len = 2, cp = b0 & 0x1F, least = 0x80;
    } else if (b0 >= 0xE0 && b0 < 0xF0) {
        len = 3, cp = b0 & 0x0F, least = 0x800;
    } else if (b0 >= 0xF0 && b0 < 0xF5) {
        len = 4, cp = b0 & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (at + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[at + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // `least` refuses overlong forms: E0 80 80 decodes to 0, below 0x800.
    return cp < least || cp > 0x10FFFF ? 0 : len;
}

namespace {

bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

void append_escape(std::string& out, char32_t c) {
    switch (c) {
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    default: break;
    }
    int digits = c < 0x100 ? 2 : 4;
    out += digits == 2 ? "\\x" : "\\u";
    for (int k = digits - 1; k >= 0; --k) out.push_back(kHex[(c >> (4 * k)) & 15]);
}

}  // namespace

bool has_controls(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        char32_t cp;
        std::size_t len = utf8_sequence_at(text, at, cp);
        if (len == 0 || is_control(cp)) return true;
        at += len;
    }
    return false;
}

std::string escape_controls(std::string_view text) {
    if (!has_controls(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t at = 0; at < text.size();) {
        char32_t cp;
        std::size_t len = utf8_sequence_at(text, at, cp);
        if (len == 0) {
            append_escape(out, static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        if (is_control(cp))
            append_escape(out, cp);
        else
            out.append(text, at, len);
        at += len;
    }
    return out;
}

}  // namespace lumeridge::core
