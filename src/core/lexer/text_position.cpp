/*
 * Counts characters in UTF-8 text and moves a line and column position across it. Both counters
 * share one decoding loop and differ only in the weight of a code point.
 */
#include "core/lexer/text_position.h"

#include <cstdint>
#include <cstring>

#include <unicode/utf8.h>

namespace lumeridge::core {
namespace {

template <class PerCodePoint>
std::size_t count(std::string_view text, PerCodePoint weight) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    std::size_t total = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (s[i] < 0x80) {  // the common case, without the decoder
            ++total;
            ++i;
            continue;
        }
        const std::size_t left = n - i;
        // The four-byte window keeps the decoder's 32-bit index small however long the text is. An
        // invalid part yields a negative code point, which both weights count as 1.
        const auto limit = static_cast<std::int32_t>(left < 4 ? left : 4);
        std::int32_t k = 0;
        UChar32 cp;
        U8_NEXT(s + i, k, limit, cp);
        total += weight(cp);
        i += static_cast<std::size_t>(k);
    }
    return total;
}

}  // namespace

std::size_t count_code_points(std::string_view text) {
    return count(text, [](UChar32) { return 1; });
}

std::size_t count_utf16_units(std::string_view text) {
    return count(text, [](UChar32 cp) { return cp > 0xFFFF ? 2 : 1; });
}

TextPosition advance_position(TextPosition from, std::string_view text) {
    const auto last = text.rfind('\n');
    if (last == std::string_view::npos) {
        from.column += count_code_points(text);
        return from;
    }
    std::size_t lines = 0;
    for (char c : text.substr(0, last + 1)) lines += c == '\n';
    return {from.line + lines, count_code_points(text.substr(last + 1))};
}

}  // namespace lumeridge::core
