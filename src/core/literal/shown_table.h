#pragma once
// Whether a text that failed to parse is a table the viewer showed for a
// pandas frame or series: such text stands for a value but is no literal,
// so a save refuses it with its own message.

#include <string_view>

namespace lumeridge::core::literal {

bool is_shown_table(std::string_view text);

inline constexpr std::string_view kShownTableMessage =
    "a pandas table is shown as pandas writes it, not as a literal, so it can't be saved";

}  // namespace lumeridge::core::literal
