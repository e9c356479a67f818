#include "widgets/text_panel_layout.h"

#include "widgets/text_panel_lines.h"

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
        if (first.layout()->lineCount() > 0)
            layOut(first, Notify::Now);
        else
            Q_EMIT updateBlock(first);  // laid out when it is first measured
        return;
    }
    blockCount_ = blocks;
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    if (!countingDeferred_)
        countJoinedLines(first, last);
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

void TextPanelLayout::countJoinedLines(QTextBlock block, const QTextBlock& last) {
    setLineCounts(std::move(block), last,
                  [](const QTextBlock& b) { return int(b.text().count(QChar::LineSeparator)) + 1; });
}

void TextPanelLayout::setLineCounts(QTextBlock block, const QTextBlock& last,
                                    const std::function<int(const QTextBlock&)>& linesOf) {
    // Qt counts a block it has not laid out as one line; one that holds
    // several of the text's lines is counted as those, so that the view's
    // scrolling spans the whole text before every block has been laid out.
    // `linesOf` sees every block from the first to the last, in order.
    QTextDocument* doc = document();
    const int linesBefore = doc->lineCount();
    for (; block.isValid(); block = block.next()) {
        const int lines = linesOf(block);
        if (block.isVisible() && block.layout()->lineCount() == 0)
            block.setLineCount(std::max(lines, 1));
        if (block == last)
            break;
    }
    if (doc->lineCount() != linesBefore)
        Q_EMIT documentSizeChanged(documentSize());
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
