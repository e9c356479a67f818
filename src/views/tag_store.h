#pragma once
// Named text tags on the text panel: which tags cover which characters.
//
// The store, not the document's character formats, is what the tags are:
// tagging never enters the undo history and never changes the text. The
// store follows every edit of the panel (the tags move with their text, and
// inserted text takes the tags present on both sides of it), answers which
// tags are present at a position, and turns its tags into layout formats
// only for the lines about to be painted, so tagging a large document costs
// no layout work for the lines nobody looks at.
//
// Positions are line and column: lines from 1, columns from 0 in UTF-16
// units, as Qt counts text. Each line also holds its line break (the column
// after its last character), which carries tags like any other character.
// Lines are the text's lines: a document block may hold several, joined by
// Qt's line separator.
// Positions past the text are clamped to its end. GUI thread only, except
// for what a snapshot hands out.

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextLayout>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "colour/tag_lines.h"

class QPlainTextEdit;
class QTextBlock;
class QTextBlock;
class QTextDocument;
class QWidget;

namespace lumeridge {

class TextPanel;

struct PanelPos {
    int line = 1;
    int column = 0;
    bool operator==(const PanelPos&) const = default;
};

class TagStore : public QObject {
    Q_OBJECT
public:
    // More than the lexer's token types; tags past this are refused.
    static constexpr int kMaxTags = 64;
    using Mask = TagMask;

    // A tag's options; an empty foreground and no font mean "not set".
    struct Options {
        QString foreground;
        std::optional<QFont> font;
    };

    // The store of `panel`, made on first use.
    static TagStore& of(QPlainTextEdit* panel);

    // The id of the tag `name`, creating it without options when it is new;
    // -1 when the store is full. Later tags win where tags overlap.
    int tag(const QString& name);
    void configure(const QString& name, const Options& options);
    // Null for a tag that doesn't exist.
    const Options* options(const QString& name) const;
    QStringList tagNames() const;
    static Mask bit(int tag) { return tag < 0 ? 0 : Mask{1} << tag; }

    Mask maskAt(PanelPos at) const;
    QStringList namesAt(PanelPos at) const;
    // From `from` up to, not including, `to`: clears the tags of `remove`,
    // then sets those of `add`.
    void change(PanelPos from, PanelPos to, Mask remove, Mask add);
    void add(const QString& name, PanelPos from, PanelPos to) { change(from, to, 0, bit(tag(name))); }
    void remove(const QString& name, PanelPos from, PanelPos to) { change(from, to, bit(tag(name)), 0); }

    int lineCount() const { return lines_.lineCount(); }
    // The layout formats that line `line` (from 1) shows.
    QList<QTextLayout::FormatRange> lineFormats(int line) const;
    // Those from column `from` up to `to` alone, as columns from `from`: a
    // long line is shown a block of it at a time.
    QList<QTextLayout::FormatRange> lineFormats(int line, std::uint32_t from, std::uint32_t to) const;
    // Those of all lines a document block holds, as the block counts columns.
    QList<QTextLayout::FormatRange> blockFormats(const QTextBlock& block) const;
    // Brings the formats of the visible lines up to date; runs before every
    // paint of the panel.
    void applyVisibleFormats();

    // All lines' tags as they are now, for a worker to read.
    using Snapshot = TagSnapshot;
    Snapshot snapshot() const { return {lines_.chunks(), masks_}; }
    // Puts `replacement`, worked out from a snapshot, in place of chunk
    // `index` if that is still `from`; false when its lines have been
    // edited since.
    bool replaceChunk(std::size_t index, const TagChunk* from, ChunkPtr replacement);
    // Puts `chunks`, worked out for the text as it is, in place of all
    // chunks if no line has tags yet; false, changing nothing, otherwise.
    bool adoptFreshChunks(std::vector<ChunkPtr> chunks);
    // Tags worked out for a whole new text that the panel is about to
    // report: that report takes them as the lines, instead of laying out
    // every line untagged first, if they fit the text. tookExpected() tells
    // whether the last whole new text did.
    void expectWholeText(std::vector<ChunkPtr> chunks);
    bool tookExpected() const { return tookExpected_; }

    // The derived fonts, made once by the colouring.
    QFont boldFont, italicFont, boldItalicFont;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Format {
        QTextCharFormat format;
        bool shows = false;  // sets a colour or a font
    };

    explicit TagStore(QPlainTextEdit* panel);
    void onContentsChange(int position, int removed, int added);
    void resync();
    // The panel's text length and a document position in it; a TextPanel's
    // positions leave its cuts of long lines out.
    std::uint64_t textSize() const;
    std::uint64_t textPosition(int documentPosition) const;
    PanelPos clamp(PanelPos at) const;
    Mask maskIn(std::span<const TagSegment> segments, std::uint32_t column) const;
    const Format& formatOf(MaskCode code) const;
    void scheduleRepaint();
    template <class F>
    void forEachLineOf(const QTextBlock& block, F&& f) const;
    // Changes whenever the tags of one of the block's lines may have.
    int blockRevision(const QTextBlock& block) const;

    QPlainTextEdit* panel_;
    TextPanel* textPanel_;  // the panel, when it is one
    // The panel's viewport, kept: it still sends events while the panel is
    // being destroyed, when the panel can no longer be asked for it.
    QWidget* viewport_;
    QTextDocument* document_;
    std::shared_ptr<MaskTable> masks_;
    TagLines lines_;
    std::vector<QString> names_;
    std::vector<Options> options_;
    mutable std::unordered_map<MaskCode, Format> formats_;
    bool applying_ = false;
    bool repaintScheduled_ = false;
    std::optional<std::vector<ChunkPtr>> expected_;
    bool tookExpected_ = false;
};

}  // namespace lumeridge
