#pragma once
// Colour on a terminal: when to use it, and the panel text with the escape
// codes of the window's own style.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/lexer/stream_lexer.h"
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

// The same for a text that comes in parts: what append_colored makes of the
// parts joined is appended to `out` as the parts' tokens are settled, so
// only a part's worth of the text is held. `out` may be emptied between
// calls (once written).
class ColorWriter : core::StreamLexer::Sink {
public:
    ColorWriter(const core::Style& style, std::string& out);
    // The lexer hands its tokens to this very object.
    ColorWriter(const ColorWriter&) = delete;
    ColorWriter& operator=(const ColorWriter&) = delete;
    void write(std::string_view part);
    // The text has ended.
    void finish();

private:
    void token(std::string_view text, core::TokenType type) override;

    std::string& out_;
    std::array<std::string, core::token_type_count> sgr_;
    std::string_view current_;  // the escape in force, one of sgr_
    core::StreamLexer lexer_;
};

// The SGR escape that starts text of this look ("" when the style
// gives it none): bold, italic, then the colour.
std::string sgr_for(const core::StyleEntry& entry);

inline constexpr std::string_view kSgrReset = "\x1b[0m";

}  // namespace lumeridge::cli
