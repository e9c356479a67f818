#pragma once
// What a colouring does to the panel's tags, worked out from a snapshot of
// them rather than tag operation by tag operation on the panel.
//
// For every token of the text that is not exactly one space or one line
// break, the colouring removes the tags present at the token's first
// character from the token's range and adds the tag of the token's type. As
// tokens never overlap, the tags at a token's first character are those the
// snapshot holds there, so the result for each line follows from the
// snapshot's line and the tokens on it, in one pass and on any thread. Only
// chunks in which some line comes out different are made anew and handed
// on; on the next colouring of an unchanged text, nothing is.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "colour/tag_lines.h"
#include "core/lexer/token_type.h"

namespace lumeridge {

// The tag bit of a token type's tag; 0 when the store refused the tag.
using TagBitOf = std::function<TagMask(core::TokenType)>;
// A chunk of the snapshot, by its index, and its replacement.
using RetaggedChunk = std::function<void(std::size_t index, const TagChunk* from, ChunkPtr to)>;

// Lexes `text` (the panel text the snapshot's lines hold, as UTF-8) and
// reports each chunk whose tags the colouring changes, in order. Lines past
// the end of the text keep their tags; text past the snapshot's last line
// is not tagged.
void retagTokens(std::string_view text, const TagSnapshot& before, const TagBitOf& bitOf,
                 const RetaggedChunk& retagged);

// The length of each line of `text` (valid UTF-8) in the columns the
// colouring counts: UTF-16 units, as the panel counts them.
std::vector<std::uint32_t> utf16LineLengths(std::string_view text);

}  // namespace lumeridge
