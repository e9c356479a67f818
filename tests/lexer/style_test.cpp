/*
 * Checks that token types form a tree spelled out by their dotted names, and that the default
 * style gives each type an entry by climbing that tree. The name and parent functions are tested
 * first because the style tests build on them. A type with no rule of its own takes the entry of
 * its nearest ancestor that has one, and the empty entry if there is none. The last test measures
 * the rule colours against a white background.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "core/lexer/style.h"

namespace lumeridge::core {
namespace {

TEST(TokenTypes, NamesFollowTheTree) {
    std::set<std::string_view> seen;
    for (TokenType t : all_token_types()) {
        const auto name = token_type_name(t);
        EXPECT_TRUE(seen.insert(name).second) << name;
        EXPECT_EQ(token_type_from_name(name), t);
        if (auto parent = token_type_parent(t)) {
            // The compared prefix includes the dot, 11 characters for a child of "Token.Text", so
            // a name that merely starts with the same letters does not pass as a child.
            EXPECT_EQ(name.substr(0, token_type_name(*parent).size() + 1),
                      std::string(token_type_name(*parent)) + ".");
            EXPECT_TRUE(token_type_is_a(t, *parent));
            EXPECT_FALSE(token_type_is_a(*parent, t));
        } else {
            EXPECT_EQ(name, "Token");
        }
    }
    EXPECT_EQ(token_type_name(TokenType::StringSingle), "Token.Literal.String.Single");
    EXPECT_EQ(token_type_name(TokenType::Whitespace), "Token.Text.Whitespace");
    EXPECT_FALSE(token_type_from_name("Token.Literal.Nope"));
}

TEST(DefaultStyle, UnnamedTypesFallBackToTheNearestNamedAncestor) {
    const Style& style = default_style();
    EXPECT_EQ(style.name(), "default");
    // NumberHex must have no rule of its own, or the comparison below would no longer exercise the
    // fallback.
    ASSERT_EQ(style.find(TokenType::NumberHex), nullptr);
    ASSERT_NE(style.find(TokenType::Number), nullptr);
    EXPECT_EQ(style.resolve(TokenType::NumberHex), style.find(TokenType::Number)->entry);
    ASSERT_EQ(style.find(TokenType::StringSingle), nullptr);
    EXPECT_EQ(style.resolve(TokenType::StringSingle), style.resolve(TokenType::String));
    // A named child keeps its own entry rather than its parent's.
    ASSERT_NE(style.find(TokenType::StringEscape), nullptr);
    EXPECT_NE(style.resolve(TokenType::StringEscape), style.resolve(TokenType::String));
    // Nothing named up to the root: the empty entry.
    EXPECT_EQ(style.resolve(TokenType::Whitespace), StyleEntry{});
    EXPECT_EQ(find_style("default"), &style);
    EXPECT_EQ(find_style("monokai"), nullptr);
}

TEST(DefaultStyle, WalkGivesEveryTypeOnceWithParentsFirst) {
    const auto pairs = default_style().walk();
    ASSERT_EQ(pairs.size(), token_type_count);
    std::set<TokenType> seen;
    for (const auto& [type, entry] : pairs) {
        if (auto parent = token_type_parent(type)) {
            // Parents come first, so code that goes through the list in order can build each entry
            // on its parent's.
            EXPECT_TRUE(seen.count(*parent)) << token_type_name(type);
        }
        seen.insert(type);
        EXPECT_EQ(entry, default_style().resolve(type));
    }
}

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by how
// bright it looks. Black gives 0 and white gives 1. The input is six hex digits without a leading
// sign.
double luminance(std::string_view hex) {
    double channels[3];
    for (int i = 0; i < 3; ++i) {
        const double v = std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16) / 255.0;
        channels[i] = v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * channels[0] + 0.7152 * channels[1] + 0.0722 * channels[2];
}

TEST(DefaultStyle, ColoursAreSixHexDigitsReadableOnWhite) {
    for (const auto& rule : default_style().rules()) {
        const auto color = rule.entry.color;
        if (color.empty()) continue;
        SCOPED_TRACE(token_type_name(rule.type));
        // These two checks must stop the test before luminance runs, since it cuts out fixed digit
        // pairs and std::stoi throws on text that is no number.
        ASSERT_EQ(color.size(), 6u);
        ASSERT_EQ(color.find_first_not_of("0123456789abcdef"), std::string_view::npos);
        // White has luminance 1, so the upper term is 1 + 0.05. Black text would give 1.05 / 0.05
        // = 21; 4.5 is the WCAG AA minimum for normal text.
        const double contrast = 1.05 / (luminance(color) + 0.05);
        EXPECT_GE(contrast, 4.5);
    }
}

}  // namespace
}  // namespace lumeridge::core
