#pragma once
// Colour on a terminal: when to use it, and the panel text with the escape
// codes of the window's own style.

#include <optional>
#include <string>
#include <string_view>

#include "core/lexer/style.h"
#include "core/lexer/token_type.h"

namespace lumeridge::cli {

enum class ColorWhen { Auto, Always, Never };

// "auto", "always" or "never"; nothing for anything else.
std::optional<ColorWhen> parse_color_when(std::string_view word);

// Whether output to `fd` gets colour. Always and Never are the user's word
// on the command line and win over the environment. For Auto, in this
// order: NO_COLOR set and non-empty turns colour off, CLICOLOR_FORCE set to
// anything but "" or "0" turns it on, TERM=dumb turns it off, and otherwise
// only a terminal gets colour.
bool use_color(ColorWhen when, int fd);

// Appends `text` with 24-bit SGR escapes from `style` around its Python
// tokens, as the window colours them. Only escapes are added, so removing
// them gives back `text`. Every line break is preceded by a reset, so each
// line stands alone in a pager.
void append_colored(std::string_view text, const core::Style& style, std::string& out);

// The SGR escape that starts text of this look ("" when the style
// gives it none): bold, italic, then the colour.
std::string sgr_for(const core::StyleEntry& entry);

inline constexpr std::string_view kSgrReset = "\x1b[0m";

}  // namespace lumeridge::cli
