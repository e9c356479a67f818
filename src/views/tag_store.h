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
// Positions past the text are clamped to its end. GUI thread only.

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <cstdint>
#include <optional>
#include <vector>

class QPlainTextEdit;
class QTextDocument;

namespace lumeridge {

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
    using Mask = std::uint64_t;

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

    int lineCount() const { return int(lines_.size()); }
    // The layout formats that line `line` (from 1) shows.
    QList<QTextLayout::FormatRange> lineFormats(int line) const;
    // Brings the formats of the visible lines up to date; runs before every
    // paint of the panel.
    void applyVisibleFormats();

    // The derived fonts, made once by the colouring.
    QFont boldFont, italicFont, boldItalicFont;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Segment {
        std::uint32_t start;
        Mask mask;
    };
    // Segments cover the line from column 0 to its line break; none means no
    // tags. Neighbouring segments differ in their masks.
    struct Line {
        std::vector<Segment> segments;
        std::uint32_t length = 0;  // characters before the line break
        bool stale = true;         // layout formats not yet brought up to date
    };

    explicit TagStore(QPlainTextEdit* panel);
    void onContentsChange(int position, int removed, int added);
    void resync();
    PanelPos clamp(PanelPos at) const;
    static Mask maskIn(const Line& line, std::uint32_t column);
    static void changeLine(Line& line, std::uint32_t from, std::uint32_t to, Mask remove, Mask add);
    void scheduleRepaint();

    QPlainTextEdit* panel_;
    QTextDocument* document_;
    std::vector<Line> lines_;
    std::vector<QString> names_;
    std::vector<Options> options_;
    bool applying_ = false;
    bool repaintScheduled_ = false;
};

}  // namespace lumeridge
