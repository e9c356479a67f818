#pragma once
// The text panel's document layout: Qt's plain-text layout, except that the
// lines are laid out here.
//
// Qt's layout remembers which line was the widest; when it lays that line
// out again narrower than before it measures every line of the document,
// making a text layout for each line that has none. On a document of
// hundreds of thousands of lines that is seconds and hundreds of megabytes,
// and typing into the widest line, or a line's tags taking effect, sets it
// off. With the panel wrapping lines at its width the widest line only
// sizes a horizontal scroll bar the panel never shows, so lines are laid out
// here the way Qt's layout lays them out, without that bookkeeping: an edit
// within a line lays that line out again, and a line without a layout gets
// one when it is first measured. Changes of the line count, and of the
// panel's width, still go through Qt's layout. A block that holds several
// of the text's lines (see text_panel_lines.h) counts as that many lines
// until it is laid out.

#include <QPlainTextDocumentLayout>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class QTextBlock;

namespace lumeridge {

class TextPanelLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit TextPanelLayout(QTextDocument* document);

    QRectF blockBoundingRect(const QTextBlock& block) const override;
    // Counts each block Qt has not laid out as the lines it holds; Qt's own
    // relayout (when the panel's width changes) counts them as one each.
    // From `lineLengths`, the lengths of all the text's lines, when they are
    // at hand: that is cheaper than reading every block's text.
    void countJoinedLines(std::span<const std::uint32_t> lineLengths = {});
    // While deferred, changes leave the counting to countJoinedLines.
    void setCountingDeferred(bool deferred) { countingDeferred_ = deferred; }
    // Qt's layout has just been given a new width and has counted every
    // block as one line. The blocks shown are laid out as they are painted;
    // the others get their lines back as counted before (or from their
    // text), a slice at a time on later turns of the event loop, so a
    // resize costs the GUI thread little more than Qt's own pass.
    void recountAfterRelayout();

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    enum class Notify { Now, Later };
    void layOut(QTextBlock block, Notify notify);
    void announceSizeLater();
    void countJoinedLines(QTextBlock block, const QTextBlock& last);
    void setLineCounts(QTextBlock block, const QTextBlock& last,
                       const std::function<int(const QTextBlock&)>& linesOf);

    void scheduleRecount(std::uint64_t pass);
    void recountSlice();
    int joinedLinesOf(const QTextBlock& block) const;
    // The kept counts follow a change that added `added` blocks (fewer
    // when negative), which now span blocks `first` to `last`.
    void spliceJoinedLines(int first, int last, int added);

    int blockCount_;
    bool countingDeferred_ = false;
    bool sizeAnnounced_ = false;
    // The lines each block holds, by block number, as last counted: valid
    // while it has one entry per block.
    std::vector<int> joinedLines_;
    // The recount after a relayout: the next block, and a number that a
    // newer relayout changes so that the older recount stops.
    int recountNext_ = 0;
    std::uint64_t recountPass_ = 0;
};

}  // namespace lumeridge
