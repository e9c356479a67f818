#pragma once
// Python literal text straight to a protocol-3 pickle, without the value in
// between: what saving a text needs, at the speed of reading it. The pickle
// rebuilds the value that parse_literal makes of the text, type for type.
// Sharing can't occur in a literal, so nothing is memoized; a dict's or
// set's repeated keys are all written, and the reader keeps them as Python
// does for a literal (the first key, the last value).

#include <ostream>
#include <string>
#include <string_view>

namespace lumeridge::core {

// Throws ParseError as parse_literal does, and Error for a value that
// protocol 3 can't hold.
std::string pack_literal(std::string_view text);
// Streams the pickle into out as it is made; after a failure, what reached
// out is an incomplete pickle. Throws Error when out fails.
void pack_literal(std::string_view text, std::ostream& out);

}  // namespace lumeridge::core
