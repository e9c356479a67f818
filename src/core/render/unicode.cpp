#include "core/render/unicode.h"

#include <bitset>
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

// The Basic Multilingual Plane is looked up so often (every non-ASCII
// character of every string) that it gets a table built once.
const std::bitset<0x10000>& bmp_printable() {
    static const std::unique_ptr<std::bitset<0x10000>> table = [] {
        auto t = std::make_unique<std::bitset<0x10000>>();
        for (char32_t c = 0; c < 0x10000; ++c) (*t)[c] = c == U' ' || (c > 0x20 && printable_by_icu(c));
        return t;
    }();
    return *table;
}

}  // namespace

bool is_printable(char32_t c) {
    if (c < 0x80) return c >= 0x20 && c < 0x7F;
    if (c < 0x10000) return bmp_printable()[c];
    return c <= 0x10FFFF && printable_by_icu(c);
}

bool is_space(char32_t c) {
    if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
    switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool is_line_break(char32_t c) {
    switch (c) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x1C: case 0x1D: case 0x1E: case 0x85:
    case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

}  // namespace lumeridge::core::render
