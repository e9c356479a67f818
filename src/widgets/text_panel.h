#pragma once
// The text panel. Its own key handlers run before its editing behaviour, and
// while it is read-only the program's insertions and deletions are ignored
// just like the user's (QPlainTextEdit alone would still accept edits made
// through a QTextCursor).
//
// The document may hold a long line cut into several blocks (see
// text_panel_lines.h). The panel's content, its change notices and its
// positions leave those cuts out: they are those of the text. Keys, copying
// and pasting step over a cut as over any place between two characters.

#include <QPlainTextEdit>
#include <QTextBlock>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "widgets/text_panel_content.h"

namespace lumeridge {

class TextPanel : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextPanel(QWidget* parent = nullptr);
    ~TextPanel() override;

    // Runs for every key press that reaches the panel except Tab, before the
    // key takes effect.
    std::function<void(QKeyEvent*)> keyHandler;
    // Runs for Tab instead of anything else; the key goes no further.
    std::function<void(QKeyEvent*)> tabHandler;
    // Runs, after the drag has ended, with a local file dropped on the panel.
    std::function<void(const QString&)> fileDropHandler;

    bool isEditable() const { return !isReadOnly(); }
    // Read-only, the panel still takes the keys that move the cursor and
    // select (Control+Home, Control+End, the arrows, Page Up and Down,
    // Control+A), as a viewer should.
    void setEditable(bool editable);

    // The content followed by the panel's own final line break.
    QString text() const { return content() + QLatin1Char('\n'); }
    // The content alone, as QTextDocument::toPlainText gives it.
    QString content() const;
    // The content as it is now, cheap to take and to hand to a worker.
    PanelText snapshot() const;
    // Grows with every change of the content (and every new text placed),
    // never with a change of how it looks: a worker that read a snapshot
    // tells from it whether the panel still holds that text.
    std::uint64_t revision() const { return revision_; }
    // The length of each line of the content as the panel keeps it, which
    // is as the document's lines are unless the text holds characters Qt
    // reads as line breaks of its own; empty when the copy must first be
    // read from the document again.
    const std::vector<std::uint32_t>& lineLengths() const;

    // Replaces the whole content with `text` as a fresh document: nothing to
    // undo, whether or not the panel is editable.
    void load(const QString& text);
    // The same for a text given as UTF-8, which readers of the text can then
    // take as it is.
    void loadUtf8(std::shared_ptr<const std::string> utf8);

    // Replaces the whole content with `utf8` as loadUtf8 does, a part at a
    // time: each placeMore() places about `bytes` more and returns, so that
    // the caller serves events in between. Until the last part is in, the
    // content reads as empty and the document's changes go unreported; then
    // listeners hear of the whole new text at once. Any other new content
    // or program edit ends the placing where it is (see stopPlacing).
    void beginLoadUtf8(std::shared_ptr<const std::string> utf8);
    // True once the whole text is in, or when nothing is being placed.
    bool placeMore(std::size_t bytes);
    bool placing() const { return placing_ != nullptr; }
    // The share of the text placed so far, from 0 to 1.
    double placedShare() const;
    // Ends a placing before its end, leaving the panel empty.
    void stopPlacing();

    // Takes `utf8`, the whole content at `revision` joined into one string
    // (in `runs`), in place of the content's pieces if the content is still
    // that of `revision`: the text is then held in that string alone, which
    // readers can take as it is. Returns whether it did.
    bool adoptJoinedUtf8(std::uint64_t revision, std::shared_ptr<const std::string> utf8,
                         const std::vector<PanelContent::Run>& runs);

    // Program edits; each returns false and changes nothing while read-only.
    bool insertAtCursor(const QString& text);
    bool insertAtStart(const QString& text);
    bool deleteAll();

    // A document position as a position in the content, which leaves the
    // blocks' cuts of long lines out; and back (to the start of a block
    // after a cut).
    int contentPosition(int documentPosition) const;
    int documentPosition(int contentPosition) const;
    qsizetype contentSize() const;
    // The content from `from` up to, not including, `to` (content positions).
    QString contentBetween(int from, int to) const;

    // The first and the last block in view.
    std::pair<QTextBlock, QTextBlock> visibleBlocks() const;

    // Runs `apply`, which changes only how text looks (layout formats), not
    // the text; the content copy then skips the change notices it causes.
    void changeFormatsOnly(const std::function<void()>& apply);

Q_SIGNALS:
    // The document's change notice in content positions and lengths: cuts
    // of long lines count for nothing. While a new text is placed the
    // removed count is the document's.
    void contentChange(int position, int removed, int added);

protected:
    bool event(QEvent* event) override;
    // Every paste (the keys, the context menu, a middle click, a drop of
    // text) comes through these two.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    // A copy leaves out the cuts of long lines.
    QMimeData* createMimeDataFromSelection() const override;
    // A dragged file is not text to insert: it goes to fileDropHandler.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void followChange(int position, int removed, int added);
    // Updates the content copy: `removed` characters at content position
    // `at` replaced by the document's `added` from `position`.
    void followContent(int at, int removed, int position, int added);
    // Brings the cuts up to date with a change of the document; returns
    // how many of them the removed text held.
    int followCuts(int position, int removed, int added);
    // Cuts before `documentPosition`.
    int cutsBefore(int documentPosition) const;
    // The document's text between two of its positions, cuts left out, as
    // plain text.
    QString plainBetween(int from, int to) const;
    // Before a key that moves or deletes by a character: puts the cursor
    // on the far side of a cut it stands at, so that the key passes a
    // character of the text rather than the cut.
    void stepOverCut(QKeyEvent* key);
    // A line break typed: at a cut, the cut becomes that break.
    void insertLineBreak();
    // Places a new text: `insert` fills the document at the cursor and
    // returns whether it keeps the text as it is, with the text's line
    // lengths; `keep` then makes the content copy.
    void place(const std::function<bool(QTextCursor&, std::vector<std::uint32_t>&)>& insert,
               const std::function<void()>& keep);
    // The text's line lengths for the layout's counting, when they line up
    // with the blocks; else empty, and the layout reads the blocks.
    std::span<const std::uint32_t> layoutLineLengths() const;
    // Selects the line at `point` if its block holds several, or a part of
    // one; else false.
    bool selectLineAt(QPoint point);
    const PanelContent& current() const;

    struct Placing;
    std::unique_ptr<Placing> placing_;
    mutable PanelContent content_;
    // The document positions of the separators of blocks that continue a
    // line, in order.
    std::vector<int> cuts_;
    // The copy no longer matches the document; rebuilt from it when next read.
    mutable bool contentStale_ = false;
    // The content's line lengths, kept once known until the content changes.
    mutable std::optional<std::vector<std::uint32_t>> lineLengths_;
    bool ignoreChanges_ = false;
    std::uint64_t revision_ = 0;
    // When the last double click was, for telling a triple click.
    qint64 doubleClickAt_ = -1;
    QPointF doubleClickPoint_;
};

}  // namespace lumeridge
