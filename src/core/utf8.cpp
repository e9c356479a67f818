/*
 * Decodes one UTF-8 sequence strictly, taking its length and smallest legal value from the lead
 * byte, and sets code_point only on success.
 */
#include "core/utf8.h"

namespace lumeridge::core {

std::size_t utf8_sequence(std::string_view text, std::size_t pos, char32_t& code_point) {
    // Past the end this gives 0, which is no continuation byte, so a sequence cut short fails in
    // the loop below.
    auto byte = [&](std::size_t k) -> unsigned { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    unsigned b0 = byte(pos);
    if (b0 < 0x80) {
        code_point = b0;
        return 1;
    }
    std::size_t len;
    char32_t cp;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        unsigned b = byte(pos + k);
        if (!is_continuation(static_cast<unsigned char>(b))) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // ED A0 80 decodes to U+D800 and is refused here.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    code_point = cp;
    return len;
}

}  // namespace lumeridge::core
