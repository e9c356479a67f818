/*
 * Splits UTF-8 text into code points with ICU's U8_NEXT and builds trimming, indentation, quoting
 * and validation on that. space_at() is the base of the stripping functions and of indent_width():
 * it gives a length rather than a yes or no, so that they can step over spaces of several bytes.
 * No state is kept between calls, and the stripping functions return views into the caller's text,
 * which must outlive them.
 */
#include "core/ini/py_text.h"

#include <cstdint>
#include <cstdio>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>
#include <unicode/utf8.h>

#include "core/utf8.h"

namespace lumeridge::core::py_text {
namespace {

struct Decoded {
    UChar32 cp;  // negative when invalid
    std::size_t length;
};

// Looks at no more than four bytes, the longest UTF-8 sequence, so the 32-bit index fits whatever
// the text's size. pos must lie inside the text. An invalid sequence still gives a length of at
// least 1, which keeps the callers' loops moving.
Decoded decode(std::string_view text, std::size_t pos) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data() + pos);
    const std::size_t left = text.size() - pos;
    const auto limit = static_cast<std::int32_t>(left < 4 ? left : 4);
    std::int32_t i = 0;
    UChar32 cp;
    U8_NEXT(s, i, limit, cp);
    return {cp, static_cast<std::size_t>(i)};
}

// str.isspace(): the characters with bidirectional class WS, B or S, or in
// category Zs.
bool is_space(UChar32 c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x1C: case 0x1D: case 0x1E:
        case 0x1F: case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// str.isprintable() for one character.
bool is_printable(UChar32 c) {
    if (c == ' ') return true;
    switch (u_charType(c)) {
        case U_CONTROL_CHAR: case U_FORMAT_CHAR: case U_SURROGATE: case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED: case U_LINE_SEPARATOR: case U_PARAGRAPH_SEPARATOR: case U_SPACE_SEPARATOR:
            return false;
        default:
            return true;
    }
}

}  // namespace

std::size_t space_at(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    const auto c = static_cast<unsigned char>(text[pos]);
    // A byte below 0x80 is a whole character, so the common case needs no decoding.
    if (c < 0x80) return is_space(c) ? 1 : 0;
    const Decoded d = decode(text, pos);
    return d.cp >= 0 && is_space(d.cp) ? d.length : 0;
}

std::string_view lstrip(std::string_view text) {
    std::size_t pos = 0;
    while (std::size_t n = space_at(text, pos)) pos += n;
    return text.substr(pos);
}

std::string_view rstrip(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t start = code_point_start(text, end - 1);  // the last character's start
        // The white space found must reach exactly to end. Anything else gives 0, which never
        // equals end - start, and stops the loop.
        if (space_at(text, start) != end - start) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view strip(std::string_view text) { return rstrip(lstrip(text)); }

std::size_t indent_width(std::string_view text) {
    std::size_t pos = 0;
    std::size_t width = 0;
    while (std::size_t n = space_at(text, pos)) {
        pos += n;
        // One per character, whatever its bytes: a tab and a three-byte U+3000 each add 1.
        ++width;
    }
    return width;
}

std::string lower(std::string_view text) {
    bool ascii = true;
    for (char c : text) ascii &= static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::string repr(std::string_view text) {
    const bool has_single = text.find('\'') != std::string_view::npos;
    const bool has_double = text.find('"') != std::string_view::npos;
    // Double quotes are used only when that saves escaping: it's becomes "it's", while text with
    // both kinds gets single quotes and \' inside.
    const char quote = has_single && !has_double ? '"' : '\'';
    std::string out(1, quote);
    char buf[16];
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decode(text, pos);
        pos += d.length;
        // Invalid bytes show as U+FFFD instead of failing.
        const UChar32 c = d.cp < 0 ? 0xFFFD : d.cp;
        if (c == quote || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
            out += buf;
        } else if (c < 0x7F) {
            out += static_cast<char>(c);
        } else if (!is_printable(c)) {
            const char* form = c <= 0xFF ? "\\x%02x" : c <= 0xFFFF ? "\\u%04x" : "\\U%08x";
            std::snprintf(buf, sizeof buf, form, static_cast<unsigned>(c));
            out += buf;
        } else {
            icu::UnicodeString(c).toUTF8String(out);
        }
    }
    out += quote;
    return out;
}

std::string utf8_error(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const Decoded d = decode(text, pos);
        if (d.cp >= 0) {
            pos += d.length;
            continue;
        }
        char buf[160];
        const auto byte = static_cast<unsigned>(static_cast<unsigned char>(text[pos]));
        const bool start_ok = byte >= 0xC2 && byte <= 0xF4;
        // Here the text stops in the middle of a sequence that was good so far: the bytes a, 0xE2,
        // 0x82 fail at position 1 with length 2, reported as 1-2. The start byte is checked
        // because a lone 0xFF at the end is wrong whatever might follow.
        if (start_ok && pos + d.length == text.size()) {
            if (d.length == 1)
                std::snprintf(buf, sizeof buf, "'utf-8' codec can't decode byte 0x%02x in position %zu: unexpected end of data",
                              byte, pos);
            else
                std::snprintf(buf, sizeof buf, "'utf-8' codec can't decode bytes in position %zu-%zu: unexpected end of data",
                              pos, pos + d.length - 1);
        } else {
            std::snprintf(buf, sizeof buf, "'utf-8' codec can't decode byte 0x%02x in position %zu: %s", byte, pos,
                          start_ok ? "invalid continuation byte" : "invalid start byte");
        }
        return buf;
    }
    return {};
}

}  // namespace lumeridge::core::py_text
