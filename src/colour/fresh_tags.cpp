#include "colour/fresh_tags.h"

#include "colour/retag.h"

namespace lumeridge {

namespace {

struct MissingTag {};

}  // namespace

std::optional<std::vector<ChunkPtr>> freshTags(std::string_view text, std::shared_ptr<MaskTable> masks,
                                               const TagBits& bits) {
    // The untagged lines go as each chunk is replaced, once nothing else
    // holds them: for a large text they are tens of megabytes.
    std::vector<ChunkPtr> chunks;
    {
        TagLines untagged;
        untagged.assignLengths(utf16LineLengths(text));
        chunks = untagged.chunks();
    }
    const TagBitOf bitOf = [&bits](core::TokenType type) -> TagMask {
        const auto& bit = bits[std::size_t(type)];
        if (!bit)
            throw MissingTag{};
        return *bit;
    };
    try {
        retagTokens(text, {chunks, masks}, bitOf, [&chunks](std::size_t index, const TagChunk*, ChunkPtr to) {
            chunks[index] = std::move(to);
        });
    } catch (...) {
        return std::nullopt;
    }
    return chunks;
}

}  // namespace lumeridge
