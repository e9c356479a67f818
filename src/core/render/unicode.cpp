#include "core/render/unicode.h"

#include <array>
#include <memory>

#include <unicode/uchar.h>

namespace lumeridge::core::render {
namespace {

// ICU may know a newer Unicode than CPython 3.11: whatever it assigned later
// is unassigned (Cn) to Python.
constexpr UVersionInfo kPythonUnicode = {14, 0, 0, 0};

bool printable_by_icu(char32_t c) {
    UVersionInfo age;
    u_charAge(static_cast<UChar32>(c), age);
    for (int k = 0; k < U_MAX_VERSION_LENGTH; ++k) {
        if (age[k] != kPythonUnicode[k]) {
            if (age[k] > kPythonUnicode[k]) return false;
            break;
        }
    }
    switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
        return false;
    default:
        return true;
    }
}

// Beyond ASCII, the few spaces and line breaks Python knows.
bool non_ascii_space(char32_t c) {
    switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool non_ascii_line_break(char32_t c) { return c == 0x85 || c == 0x2028 || c == 0x2029; }

}  // namespace

// Every non-ASCII character of every text is looked up, so the Basic
// Multilingual Plane gets a table built once.
const std::uint8_t* bmp_classes() {
    static const std::unique_ptr<std::array<std::uint8_t, 0x10000>> table = [] {
        auto t = std::make_unique<std::array<std::uint8_t, 0x10000>>();
        for (char32_t c = 0; c < 0x80; ++c) (*t)[c] = ascii_classes(static_cast<unsigned char>(c));
        for (char32_t c = 0x80; c < 0x10000; ++c)
            (*t)[c] = (printable_by_icu(c) ? kPrintable : 0) | (non_ascii_space(c) ? kSpace : 0) |
                      (non_ascii_line_break(c) ? kLineBreak : 0);
        return t;
    }();
    return table->data();
}

bool is_printable(char32_t c) {
    if (c < 0x10000) return bmp_classes()[c] & kPrintable;
    return c <= 0x10FFFF && printable_by_icu(c);
}

bool is_space(char32_t c) { return c < 0x10000 && (bmp_classes()[c] & kSpace); }

bool is_line_break(char32_t c) { return c < 0x10000 && (bmp_classes()[c] & kLineBreak); }

}  // namespace lumeridge::core::render
