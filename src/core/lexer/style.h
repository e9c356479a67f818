#pragma once
// Text styles per token type. A style names some token types; any other type
// takes the entry of its nearest named ancestor, so "Token.Literal.Number.Hex"
// shows like "Token.Literal.Number" unless the style says otherwise.

#include <span>
#include <string_view>
#include <vector>

#include "core/lexer/token_type.h"

namespace lumeridge::core {

struct StyleEntry {
    std::string_view color;  // six hex digits without "#", or empty for none
    bool bold = false;
    bool italic = false;
    bool operator==(const StyleEntry&) const = default;
};

struct StyleRule {
    TokenType type;
    StyleEntry entry;
};

class Style {
public:
    constexpr Style(std::string_view name, std::span<const StyleRule> rules) : name_(name), rules_(rules) {}

    std::string_view name() const { return name_; }
    // The types this style names itself, in its own order.
    std::span<const StyleRule> rules() const { return rules_; }
    // This style's own rule for `type`, or null.
    const StyleRule* find(TokenType type) const;
    // The entry of `type` or of its nearest named ancestor; the empty entry
    // when none is named.
    StyleEntry resolve(TokenType type) const;
    // Every token type, parents before children, each with its resolved
    // entry: what a colour-tag table is built from.
    std::vector<StyleRule> walk() const;

private:
    std::string_view name_;
    std::span<const StyleRule> rules_;
};

// Our palette for light backgrounds, named "default".
const Style& default_style();
// A style by name, or null.
const Style* find_style(std::string_view name);

}  // namespace lumeridge::core
