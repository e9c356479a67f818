// The lexer declares a member named like Qt's `emit` macro, so it comes
// before any Qt header.
#include "core/lexer/token_type.h"

#include "views/colouring_ahead.h"

#include <array>
#include <bit>
#include <exception>
#include <future>
#include <optional>
#include <string_view>
#include <vector>

#include "app/globals.h"
#include "views/colouring.h"
#include "views/retag.h"
#include "views/tag_store.h"
#include "widgets/text_panel.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lumeridge {

namespace {

struct Ahead {
    std::shared_ptr<const std::string> utf8;
    // Empty when the work failed or met a token without a tag.
    std::future<std::optional<std::vector<ChunkPtr>>> chunks;
};

std::optional<Ahead>& ahead() {
    static std::optional<Ahead> a;
    return a;
}

// The first byte from `p` that is not ASCII or is a line feed: most of a
// panel's text is plain ASCII, taken 16 bytes at a time.
const char* skipPlainAscii(const char* p, const char* end) {
#ifdef __SSE2__
    const __m128i lineFeed = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned special = unsigned(_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, lineFeed))));
        if (special != 0)
            return p + std::countr_zero(special);
    }
#endif
    while (p < end && *p != '\n' && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    return p;
}

// Each line's length in UTF-16 units, as the panel counts them.
std::vector<std::uint32_t> utf16LineLengths(std::string_view text) {
    std::vector<std::uint32_t> lengths;
    std::uint32_t units = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (true) {
        const char* const plain = skipPlainAscii(p, end);
        units += std::uint32_t(plain - p);
        if (plain == end)
            break;
        const auto b = static_cast<unsigned char>(*plain);
        p = plain + 1;
        if (b == '\n') {
            lengths.push_back(units);
            units = 0;
            continue;
        }
        units += (b & 0xC0) != 0x80;  // not a continuation byte
        units += b >= 0xF0;           // a four-byte sequence: a surrogate pair
    }
    lengths.push_back(units);
    return lengths;
}

struct MissingTag {};

std::optional<std::vector<ChunkPtr>> workOut(std::string_view text, std::shared_ptr<MaskTable> masks,
                                             std::array<std::optional<TagMask>, core::token_type_count> bits) {
    TagLines untagged;
    untagged.assignLengths(utf16LineLengths(text));
    std::vector<ChunkPtr> chunks = untagged.chunks();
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


}  // namespace

void startColouringAhead(std::shared_ptr<const std::string> utf8) {
    ahead().reset();
    TagStore& store = TagStore::of(G.T);
    // The tags' bits, looked up here: tags live on the GUI thread, and a
    // colouring creates a missing one only when its token type occurs.
    std::array<std::optional<TagMask>, core::token_type_count> bits{};
    const QStringList names = store.tagNames();
    for (std::size_t t = 0; t < bits.size(); ++t) {
        const QString name = tokenTagName(core::TokenType(t));
        if (names.contains(name))
            bits[t] = TagStore::bit(store.tag(name));
    }
    std::shared_ptr<MaskTable> masks = store.snapshot().masks;
    auto work = [utf8, masks, bits] { return workOut(*utf8, masks, bits); };
    try {
        ahead() = Ahead{utf8, std::async(std::launch::async, std::move(work))};
    } catch (const std::system_error&) {
        // No thread to be had: the colouring works it out itself.
    }
}

bool finishColouringAhead(const std::string* utf8) {
    std::optional<Ahead> a = std::move(ahead());
    ahead().reset();
    if (!a || a->utf8.get() != utf8)
        return false;
    std::optional<std::vector<ChunkPtr>> chunks;
    try {
        chunks = a->chunks.get();
    } catch (const std::exception&) {
        return false;  // out of memory, say: the colouring tries itself
    }
    return chunks && TagStore::of(G.T).adoptFreshChunks(std::move(*chunks));
}

}  // namespace lumeridge
