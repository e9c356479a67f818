/*
 * Looks up how a token type is shown, climbing from the type to its ancestors until a rule
 * matches.
 */
#include "core/lexer/style.h"

namespace lumeridge::core {

// With two rules for one type, the first wins.
const StyleRule* Style::find(TokenType type) const {
    for (const auto& rule : rules_)
        if (rule.type == type) return &rule;
    return nullptr;
}

StyleEntry Style::resolve(TokenType type) const {
    // The climb ends without a rule once a type has no parent.
    for (std::optional<TokenType> t = type; t; t = token_type_parent(*t))
        if (const auto* rule = find(*t)) return rule->entry;
    return {};
}

std::vector<StyleRule> Style::walk() const {
    std::vector<StyleRule> out;
    out.reserve(token_type_count);
    for (TokenType type : all_token_types()) out.push_back({type, resolve(type)});
    return out;
}

const Style* find_style(std::string_view name) {
    const Style& fallback = default_style();
    return name == fallback.name() ? &fallback : nullptr;
}

}  // namespace lumeridge::core
