#include "color.h"

#include <unistd.h>

#include <array>
#include <cstdlib>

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

ColorWriter::ColorWriter(const core::Style& style, std::string& out) : out_(out), lexer_(*this) {
    // Worked out once per type rather than once per token: a big pickle has
    // millions of tokens and a few dozen types.
    for (const core::StyleRule& rule : style.walk()) sgr_[static_cast<std::size_t>(rule.type)] = sgr_for(rule.entry);
}

void ColorWriter::write(std::string_view part) { lexer_.feed(part); }

void ColorWriter::finish() {
    lexer_.finish();
    if (!current_.empty()) out_ += kSgrReset;
    current_ = {};
}

void ColorWriter::token(std::string_view text, core::TokenType type) {
    // The escape in force; a run of tokens of one look shares one escape.
    const std::string_view look = sgr_[static_cast<std::size_t>(type)];
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        const std::string_view piece = rest.substr(0, nl);
        if (!piece.empty() && look != current_) {
            if (!current_.empty()) out_ += kSgrReset;
            out_ += look;
            current_ = look;
        }
        out_ += piece;
        if (nl == std::string_view::npos) break;
        // Also where nothing is in force: a pager that starts a screen
        // mid-text, or a line cut out with grep, then starts plain.
        out_ += kSgrReset;
        current_ = {};
        out_ += '\n';
        rest.remove_prefix(nl + 1);
    }
}

void append_colored(std::string_view text, const core::Style& style, std::string& out) {
    out.reserve(out.size() + text.size() + text.size() / 2);
    ColorWriter writer(style, out);
    writer.write(text);
    writer.finish();
}

}  // namespace lumeridge::cli
