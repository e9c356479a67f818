#include "views/colouring.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "colour/retag.h"
#include "core/lexer/style.h"
#include "core/lexer/token_type.h"
#include "runtime/dispatcher.h"
#include "runtime/log.h"
#include "views/colouring_ahead.h"
#include "widgets/text_panel.h"

namespace lumeridge {

namespace {

// Chunks of new tags per hand-over to the GUI thread. Putting one in place
// is a pointer swap, so a batch takes the GUI thread microseconds.
constexpr std::size_t kChunksPerBatch = 256;

struct Retagged {
    std::size_t index;
    const TagChunk* from;
    ChunkPtr to;
};

}  // namespace

QString tokenTagName(core::TokenType type) {
    const std::string_view name = core::token_type_name(type);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

void Colouring::create_tags() {
    TagStore& store = TagStore::of(&T);
    const QFont base = T.font();
    store.boldFont = base;
    store.boldFont.setWeight(QFont::Bold);
    store.italicFont = base;
    store.italicFont.setItalic(true);
    store.boldItalicFont = store.boldFont;
    store.boldItalicFont.setItalic(true);

    for (const core::StyleRule& rule : core::default_style().walk()) {
        TagStore::Options options;
        if (rule.entry.bold && rule.entry.italic)
            options.font = store.boldItalicFont;
        else if (rule.entry.bold)
            options.font = store.boldFont;
        else if (rule.entry.italic)
            options.font = store.italicFont;
        if (!rule.entry.color.empty())
            options.foreground = QLatin1Char('#') + QString::fromLatin1(rule.entry.color.data(),
                                                                        qsizetype(rule.entry.color.size()));
        store.configure(tokenTagName(rule.type), options);
    }
}

void Colouring::recolorize() {
    // The text and the tags as they are at this one moment; the lexing and
    // the working out of new tags run on the calling thread.
    struct Start {
        PanelText text;
        TagStore::Snapshot tags;
        std::uint64_t revision;
    };
    std::optional<Start> start =
        callOnGui([this] { return Start{T.snapshot(), TagStore::of(&T).snapshot(), T.revision()}; });
    if (!start)
        return;
    // The lexer reads one string. An edited text's pieces are joined into
    // one, which the panel then keeps in place of the pieces unless it was
    // edited again meanwhile: the text stays held once, and the next
    // reader takes it as it is.
    std::shared_ptr<const std::string> joined;
    std::string_view source;
    if (const std::string* utf8 = start->text.utf8()) {
        source = *utf8;
    } else {
        auto made = std::make_shared<std::string>();
        start->text.appendUtf8(*made);
        start->text = PanelText();
        joined = std::move(made);
        source = *joined;
        const std::vector<PanelContent::Run> runs = PanelContent::runsOf(source);
        if (!runOnGui([this, &joined, &runs, revision = start->revision] { T.adoptJoinedUtf8(revision, joined, runs); }))
            return;
    }

    // A tag that doesn't exist yet is created where tags live.
    const TagBitOf bitOf = [this](core::TokenType type) -> TagMask {
        const auto id = callOnGui([this, type] { return TagStore::of(&T).tag(tokenTagName(type)); });
        return id ? TagStore::bit(*id) : 0;
    };

    if (isGuiThread()) {
        // An open may have had the tags worked out while it placed the text.
        if (ahead.finishColouringAhead(start->text.utf8()))
            return;
        TagStore& store = TagStore::of(&T);
        retagTokens(source, start->tags, bitOf,
                    [&store](std::size_t index, const TagChunk* from, ChunkPtr to) {
                        store.replaceChunk(index, from, std::move(to));
                    });
        return;
    }

    // A worker hands its new chunks over in batches, so the GUI thread
    // serves its events in between. A chunk whose lines the user edited
    // meanwhile is left as it is; the next colouring covers it.
    std::vector<Retagged> batch;
    bool served = true;
    auto handOver = [&] {
        if (batch.empty() || !served)
            return;
        served = runOnGui([this, &batch] {
            TagStore& store = TagStore::of(&T);
            for (Retagged& r : batch)
                store.replaceChunk(r.index, r.from, std::move(r.to));
        });
        batch.clear();
    };
    retagTokens(source, start->tags, bitOf, [&](std::size_t index, const TagChunk* from, ChunkPtr to) {
        batch.push_back({index, from, std::move(to)});
        if (batch.size() >= kChunksPerBatch)
            handOver();
    });
    handOver();
}

void Colouring::colouringAtStartup() {
    log("Creating color-tags...");
    create_tags();
    log("Testing coloring...");
    recolorize();
}

QStringList Colouring::panelTagNamesAt(PanelPos at) const { return TagStore::of(&T).namesAt(at); }

}  // namespace lumeridge
