#pragma once
// decimal.Decimal's text: a pickle stores a Decimal as the text it was made
// from; the value shown is that text as Decimal's str() writes it.

#include <optional>
#include <string>
#include <string_view>

namespace lumeridge::core::pickle_names {

// str(Decimal(text)), or nothing when Decimal() would refuse the text.
std::optional<std::string> decimal_str(std::string_view text);

}  // namespace lumeridge::core::pickle_names
