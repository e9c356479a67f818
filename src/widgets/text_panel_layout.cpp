#include "widgets/text_panel_layout.h"

#include "widgets/text_panel_lines.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <climits>

namespace lumeridge {

TextPanelLayout::TextPanelLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document), blockCount_(document->blockCount()) {}

QRectF TextPanelLayout::blockBoundingRect(const QTextBlock& block) const {
    if (block.isValid() && block.layout()->lineCount() == 0)
        const_cast<TextPanelLayout*>(this)->layOut(block, Notify::Later);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void TextPanelLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    QTextDocument* doc = document();
    const int blocks = doc->blockCount();
    const QTextBlock first = doc->findBlock(from);
    // Where the changed text now ends. (Qt's layout adds the removed and
    // added counts, which for a change of formats reaches into the
    // following lines.)
    const QTextBlock last = doc->findBlock(std::max(from, from + charsAdded - 1));
    if (blocks == blockCount_ && first.isValid() && first == last) {
        // A text of one block is always counted, so that a text placed part
        // by part into an empty document is counted from its first part.
        if (blocks == 1)
            joinedLines_.assign(1, joinedLinesOf(first));
        else if (joinedLines_.size() == std::size_t(blocks))
            joinedLines_[std::size_t(first.blockNumber())] = joinedLinesOf(first);
        if (first.layout()->lineCount() > 0)
            layOut(first, Notify::Now);
        else
            Q_EMIT updateBlock(first);  // laid out when it is first measured
        return;
    }
    // Blocks added end where the text after the change starts: a line break
    // typed splits a block, and the block after the break is new as well.
    QTextBlock end = last;
    if (blocks != blockCount_) {
        if (const QTextBlock after = doc->findBlock(from + charsAdded); after.isValid() && after.blockNumber() > end.blockNumber())
            end = after;
        spliceJoinedLines(first.blockNumber(), end.blockNumber(), blocks - blockCount_);
        recountNext_ = 0;  // the blocks a recount under way had done moved
    }
    blockCount_ = blocks;
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    if (!countingDeferred_)
        countJoinedLines(first, end);
}

void TextPanelLayout::countJoinedLines(std::span<const std::uint32_t> lineLengths) {
    QTextDocument* doc = document();
    if (!linesSpanDocument(lineLengths, *doc)) {
        countJoinedLines(doc->begin(), doc->lastBlock());
        return;
    }
    // The lines each block holds, from the lengths, in block order.
    std::size_t line = 0;
    std::uint64_t lineStart = 0;
    setLineCounts(doc->begin(), doc->lastBlock(), [&](const QTextBlock& block) {
        const std::uint64_t end = std::uint64_t(block.position() + block.length() - 1);
        int lines = 0;
        for (; line < lineLengths.size() && lineStart <= end; ++line, ++lines)
            lineStart += std::uint64_t(lineLengths[line]) + 1;
        return lines;
    });
}

void TextPanelLayout::spliceJoinedLines(int first, int last, int added) {
    // The blocks before the change keep their numbers and counts, those
    // after it move by the blocks added; the changed ones are counted next
    // (or with the whole text, when counting is deferred).
    const int oldLast = last - added;
    if (blockCount_ == 1 && joinedLines_.empty())
        joinedLines_.assign(1, 1);  // an empty document's
    if (joinedLines_.size() != std::size_t(blockCount_) || first < 0 || oldLast < first - 1 ||
        oldLast >= blockCount_) {
        joinedLines_.clear();
        return;
    }
    const auto at = joinedLines_.begin() + first;
    joinedLines_.erase(at, at + (oldLast - first + 1));
    joinedLines_.insert(joinedLines_.begin() + first, std::size_t(last - first + 1), 1);
}

int TextPanelLayout::joinedLinesOf(const QTextBlock& block) const {
    return int(block.text().count(QChar::LineSeparator)) + 1;
}

void TextPanelLayout::countJoinedLines(QTextBlock block, const QTextBlock& last) {
    setLineCounts(std::move(block), last, [this](const QTextBlock& b) { return joinedLinesOf(b); });
}

void TextPanelLayout::setLineCounts(QTextBlock block, const QTextBlock& last,
                                    const std::function<int(const QTextBlock&)>& linesOf) {
    // Qt counts a block it has not laid out as one line; one that holds
    // several of the text's lines is counted as those, so that the view's
    // scrolling spans the whole text before every block has been laid out.
    // `linesOf` sees every block from the first to the last, in order.
    QTextDocument* doc = document();
    const int linesBefore = doc->lineCount();
    // Kept for a relayout, which counts every block as one line again.
    const bool whole = block == doc->begin() && last == doc->lastBlock();
    if (whole)
        joinedLines_.assign(std::size_t(doc->blockCount()), 1);
    const bool kept = joinedLines_.size() == std::size_t(doc->blockCount());
    for (; block.isValid(); block = block.next()) {
        const int lines = linesOf(block);
        if (kept)
            joinedLines_[std::size_t(block.blockNumber())] = lines;
        if (block.isVisible() && block.layout()->lineCount() == 0)
            block.setLineCount(std::max(lines, 1));
        if (block == last)
            break;
    }
    if (doc->lineCount() != linesBefore)
        Q_EMIT documentSizeChanged(documentSize());
}

void TextPanelLayout::recountAfterRelayout() {
    recountNext_ = 0;
    scheduleRecount(++recountPass_);
}

void TextPanelLayout::scheduleRecount(std::uint64_t pass) {
    QMetaObject::invokeMethod(
        this,
        [this, pass] {
            if (pass == recountPass_)
                recountSlice();
        },
        Qt::QueuedConnection);
}

void TextPanelLayout::recountSlice() {
    // About a millisecond of the GUI thread per turn of the event loop.
    constexpr qint64 kSliceNs = 1'000'000;
    QTextDocument* doc = document();
    QElapsedTimer clock;
    clock.start();
    const bool kept = joinedLines_.size() == std::size_t(doc->blockCount());
    QTextBlock block = doc->findBlockByNumber(recountNext_);
    for (int n = 0; block.isValid(); block = block.next(), ++n) {
        if ((n & 255) == 255 && clock.nsecsElapsed() > kSliceNs)
            break;
        if (!block.isVisible() || block.layout()->lineCount() > 0)
            continue;
        const int lines = kept ? joinedLines_[std::size_t(block.blockNumber())] : joinedLinesOf(block);
        if (block.lineCount() != lines)
            block.setLineCount(std::max(lines, 1));
    }
    if (!block.isValid()) {
        Q_EMIT documentSizeChanged(documentSize());
        return;
    }
    recountNext_ = block.blockNumber();
    scheduleRecount(recountPass_);
}

void TextPanelLayout::layOut(QTextBlock block, Notify notify) {
    QTextDocument* doc = document();
    QTextLayout* layout = block.layout();
    const qreal margin = doc->documentMargin();
    const qreal oldHeight = layout->lineCount() > 0 ? QPlainTextDocumentLayout::blockBoundingRect(block).height() : -1;

    // The width Qt's layout was given: the frame is as wide as that, or as
    // the widest line, which wrapping keeps within it.
    qreal width = QPlainTextDocumentLayout::frameBoundingRect(nullptr).width();
    if (width <= 0)
        width = qreal(INT_MAX);
    layout->setTextOption(doc->defaultTextOption());
    layout->beginLayout();
    qreal height = 0;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(width - 2 * margin);
        line.setPosition(QPointF(margin, height));
        height += line.height();
        if (line.leading() < 0)
            height += qCeil(line.leading());
    }
    layout->endLayout();

    const int linesBefore = doc->lineCount();
    block.setLineCount(block.isVisible() ? layout->lineCount() : 0);
    const bool sizeChanged = doc->lineCount() != linesBefore;
    if (notify == Notify::Later) {
        // Measuring happens while the view lays itself out; it hears of the
        // new size once that is done.
        if (sizeChanged)
            announceSizeLater();
        return;
    }
    if (sizeChanged)
        Q_EMIT documentSizeChanged(documentSize());
    if (QPlainTextDocumentLayout::blockBoundingRect(block).height() == oldHeight)
        Q_EMIT updateBlock(block);
    else
        Q_EMIT update(QRectF(0., -margin, 1e9, 1e9));
}

void TextPanelLayout::announceSizeLater() {
    if (sizeAnnounced_)
        return;
    sizeAnnounced_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            sizeAnnounced_ = false;
            Q_EMIT documentSizeChanged(documentSize());
        },
        Qt::QueuedConnection);
}

}  // namespace lumeridge
