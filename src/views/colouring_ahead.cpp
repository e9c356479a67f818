#include "views/colouring_ahead.h"

#include <array>
#include <chrono>
#include <exception>
#include <future>
#include <optional>
#include <string_view>
#include <vector>

#include "colour/fresh_tags.h"
#include "colour/retag.h"
#include "views/colouring.h"
#include "views/tag_store.h"
#include "widgets/text_panel.h"

namespace lumeridge {

struct ColouringAhead::Ahead {
    std::shared_ptr<const std::string> utf8;
    // Empty when the work failed or met a token without a tag.
    std::future<std::optional<std::vector<ChunkPtr>>> chunks;
};

ColouringAhead::ColouringAhead(TextPanel& panel) : T(panel) {}

ColouringAhead::~ColouringAhead() = default;

void ColouringAhead::startColouringAhead(std::shared_ptr<const std::string> utf8) {
    ahead_.reset();
    offered_.reset();
    TagStore& store = TagStore::of(&T);
    // The tags' bits, looked up here: tags live on the GUI thread, and a
    // colouring creates a missing one only when its token type occurs.
    TagBits bits{};
    const QStringList names = store.tagNames();
    for (std::size_t t = 0; t < bits.size(); ++t) {
        const QString name = tokenTagName(core::TokenType(t));
        if (names.contains(name))
            bits[t] = TagStore::bit(store.tag(name));
    }
    std::shared_ptr<MaskTable> masks = store.snapshot().masks;
    auto work = [utf8, masks, bits] { return freshTags(*utf8, masks, bits); };
    try {
        ahead_ = std::make_unique<Ahead>(Ahead{utf8, std::async(std::launch::async, std::move(work))});
    } catch (const std::system_error&) {
        // No thread to be had: the colouring works it out itself.
    }
}

bool ColouringAhead::offerAhead() {
    if (!ahead_)
        return false;
    if (ahead_->chunks.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    std::unique_ptr<Ahead> a = std::move(ahead_);
    std::optional<std::vector<ChunkPtr>> chunks;
    try {
        chunks = a->chunks.get();
    } catch (const std::exception&) {
        return false;
    }
    if (!chunks)
        return false;
    TagStore::of(&T).expectWholeText(std::move(*chunks));
    offered_ = std::move(a->utf8);
    return true;
}

bool ColouringAhead::finishColouringAhead(const std::string* utf8) {
    if (std::shared_ptr<const std::string> offered = std::move(offered_))
        return offered.get() == utf8 && TagStore::of(&T).tookExpected();
    std::unique_ptr<Ahead> a = std::move(ahead_);
    if (!a || a->utf8.get() != utf8)
        return false;
    std::optional<std::vector<ChunkPtr>> chunks;
    try {
        chunks = a->chunks.get();
    } catch (const std::exception&) {
        return false;  // out of memory, say: the colouring tries itself
    }
    return chunks && TagStore::of(&T).adoptFreshChunks(std::move(*chunks));
}

}  // namespace lumeridge
