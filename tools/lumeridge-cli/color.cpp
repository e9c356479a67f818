#include "color.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "core/lexer/python_lexer.h"

namespace lumeridge::cli {

std::optional<ColorWhen> parse_color_when(std::string_view word) {
    if (word == "auto") return ColorWhen::Auto;
    if (word == "always") return ColorWhen::Always;
    if (word == "never") return ColorWhen::Never;
    return std::nullopt;
}

bool use_color(ColorWhen when, int fd) {
    if (when != ColorWhen::Auto) return when == ColorWhen::Always;
    auto env = [](const char* name) -> std::string_view {
        const char* value = std::getenv(name);
        return value ? value : "";
    };
    if (!env("NO_COLOR").empty()) return false;
    if (std::string_view force = env("CLICOLOR_FORCE"); !force.empty() && force != "0") return true;
    if (env("TERM") == "dumb") return false;
    return ::isatty(fd) == 1;
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

}  // namespace

std::string sgr_for(const core::StyleEntry& entry) {
    std::string sgr;
    if (entry.bold) sgr += "\x1b[1m";
    if (entry.italic) sgr += "\x1b[3m";
    if (entry.color.size() == 6) {
        sgr += "\x1b[38;2";
        for (std::size_t i = 0; i < 6; i += 2)
            sgr += ';' + std::to_string(hex_digit(entry.color[i]) * 16 + hex_digit(entry.color[i + 1]));
        sgr += 'm';
    }
    return sgr;
}

void append_colored(std::string_view text, const core::Style& style, std::string& out) {
    // Worked out once per type rather than once per token: a big pickle has
    // millions of tokens and a few dozen types.
    std::array<std::string, core::token_type_count> sgr;
    for (const core::StyleRule& rule : style.walk()) sgr[static_cast<std::size_t>(rule.type)] = sgr_for(rule.entry);

    std::vector<core::Token> tokens;
    core::lex_python(text, tokens);
    out.reserve(out.size() + text.size() + text.size() / 2);
    // The escape in force; a run of tokens of one look shares one escape.
    std::string_view current;
    for (const core::Token& token : tokens) {
        const std::string_view look = sgr[static_cast<std::size_t>(token.type)];
        std::string_view rest = token.text(text);
        while (!rest.empty()) {
            const std::size_t nl = rest.find('\n');
            const std::string_view piece = rest.substr(0, nl);
            if (!piece.empty() && look != current) {
                if (!current.empty()) out += kSgrReset;
                out += look;
                current = look;
            }
            out += piece;
            if (nl == std::string_view::npos) break;
            // Also where nothing is in force: a pager that starts a screen
            // mid-text, or a line cut out with grep, then starts plain.
            out += kSgrReset;
            current = {};
            out += '\n';
            rest.remove_prefix(nl + 1);
        }
    }
    if (!current.empty()) out += kSgrReset;
}

}  // namespace lumeridge::cli
