// The lexer declares a member named like Qt's `emit` macro, so it comes
// before any Qt header.
#include "core/lexer/python_lexer.h"

#include "views/colouring.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/dispatcher.h"
#include "app/globals.h"
#include "app/log.h"
#include "core/lexer/style.h"
#include "core/lexer/text_position.h"
#include "core/lexer/token_type.h"
#include "widgets/text_panel.h"

namespace lumeridge {

namespace {

// Tokens lexed per hand-over to the GUI thread.
constexpr std::size_t kTokensPerBatch = 16384;
// The longest the GUI thread tags on a worker's behalf before it goes back to
// its events; well under a frame.
constexpr qint64 kSliceMilliseconds = 8;

struct TagStep {
    PanelPos from;
    PanelPos to;
    core::TokenType type;
};

PanelPos advance(PanelPos at, std::string_view text) {
    const auto lastBreak = text.rfind('\n');
    if (lastBreak == std::string_view::npos) {
        at.column += int(core::count_utf16_units(text));
        return at;
    }
    at.line += int(std::count(text.begin(), text.begin() + std::ptrdiff_t(lastBreak) + 1, '\n'));
    at.column = int(core::count_utf16_units(text.substr(lastBreak + 1)));
    return at;
}

QString tagName(core::TokenType type) {
    const std::string_view name = core::token_type_name(type);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// Steps 4.2.1 to 4.2.3 for each token, in order. A worker's share is cut
// into slices; returns how many steps were done.
std::size_t applySteps(std::span<const TagStep> steps, bool sliced) {
    TagStore& store = TagStore::of(G.T);
    // Adding a tag creates it; only the types that occur are looked up.
    std::array<std::optional<TagStore::Mask>, core::token_type_count> tagBits{};
    auto bitOf = [&](core::TokenType type) {
        auto& b = tagBits[std::size_t(type)];
        if (!b)
            b = TagStore::bit(store.tag(tagName(type)));
        return *b;
    };
    QElapsedTimer clock;
    clock.start();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const TagStep& step = steps[i];
        store.change(step.from, step.to, store.maskAt(step.from), bitOf(step.type));
        if (sliced && (i & 1023) == 1023 && clock.elapsed() >= kSliceMilliseconds)
            return i + 1;
    }
    return steps.size();
}

}  // namespace

void create_tags() {
    TagStore& store = TagStore::of(G.T);
    const QFont base = G.T->font();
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
        store.configure(tagName(rule.type), options);
    }
}

void recolorize() {
    std::optional<QString> text = callOnGui([] { return G.T->content(); });
    if (!text)
        return;
    const QByteArray utf8 = text->toUtf8();
    text.reset();
    const std::string_view source(utf8.constData(), std::size_t(utf8.size()));
    const bool sliced = !isGuiThread();

    std::vector<TagStep> steps;
    steps.reserve(std::min<std::size_t>(kTokensPerBatch, source.size() + 1));
    // Hands the steps gathered so far to the GUI thread; false once it no
    // longer serves us (the main loop has ended).
    auto handOver = [&]() -> bool {
        std::size_t done = 0;
        while (done < steps.size()) {
            const auto n = callOnGui([&] { return applySteps(std::span(steps).subspan(done), sliced); });
            if (!n)
                return false;
            done += *n;
        }
        steps.clear();
        return true;
    };

    core::PythonLexer lexer(source);
    core::Token token;
    PanelPos start{1, 0};
    while (lexer.next(token)) {
        const std::string_view value = token.text(source);
        const PanelPos end = advance(start, value);
        if (value != " " && value != "\n")
            steps.push_back({start, end, token.type});
        start = end;
        if (steps.size() >= kTokensPerBatch && !handOver())
            return;
    }
    handOver();
}

void colouringAtStartup() {
    log("Creating color-tags...");
    create_tags();
    log("Testing coloring...");
    recolorize();
}

QStringList panelTagNamesAt(PanelPos at) { return TagStore::of(G.T).namesAt(at); }

}  // namespace lumeridge
