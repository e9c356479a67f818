#pragma once
// The tags a colouring gives a text that has none yet, as a freshly placed
// text has: worked out on any thread, from the text and the tags' bits alone.

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "colour/tag_lines.h"
#include "core/lexer/token_type.h"

namespace lumeridge {

// The bit of each token type's tag; empty for a type whose tag doesn't exist.
using TagBits = std::array<std::optional<TagMask>, core::token_type_count>;

// The chunks of every line of `text` (UTF-8) as a colouring of the untagged
// text makes them; empty when a token of the text has no tag in `bits`, or
// the work fails (out of memory, say), and the caller colours as usual.
std::optional<std::vector<ChunkPtr>> freshTags(std::string_view text, std::shared_ptr<MaskTable> masks,
                                               const TagBits& bits);

}  // namespace lumeridge
