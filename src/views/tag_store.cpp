#include "views/tag_store.h"

#include <QEvent>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <tuple>

#include "widgets/text_panel.h"
#include "widgets/text_panel_lines.h"

namespace lumeridge {

TagStore& TagStore::of(QPlainTextEdit* panel) {
    if (auto* store = panel->findChild<TagStore*>(QString(), Qt::FindDirectChildrenOnly))
        return *store;
    return *new TagStore(panel);
}

TagStore::TagStore(QPlainTextEdit* panel)
    : QObject(panel), panel_(panel), textPanel_(qobject_cast<TextPanel*>(panel)), viewport_(panel->viewport()),
      document_(panel->document()), masks_(std::make_shared<MaskTable>()) {
    resync();
    if (textPanel_)
        connect(textPanel_, &TextPanel::contentChange, this, &TagStore::onContentsChange);
    else
        connect(document_, &QTextDocument::contentsChange, this, &TagStore::onContentsChange);
    viewport_->installEventFilter(this);
}

int TagStore::tag(const QString& name) {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name)
            return int(i);
    if (names_.size() >= std::size_t(kMaxTags))
        return -1;
    names_.push_back(name);
    options_.emplace_back();
    const int id = int(names_.size() - 1);
    masks_->code(bit(id));
    return id;
}

void TagStore::configure(const QString& name, const Options& options) {
    const int id = tag(name);
    if (id < 0)
        return;
    options_[std::size_t(id)] = options;
    formats_.clear();
    lines_.renewRevisions();
    scheduleRepaint();
}

const TagStore::Options* TagStore::options(const QString& name) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name)
            return &options_[i];
    return nullptr;
}

QStringList TagStore::tagNames() const { return QStringList(names_.begin(), names_.end()); }

PanelPos TagStore::clamp(PanelPos at) const {
    if (at.line < 1)
        return {1, 0};
    if (at.line > lineCount())
        return {lineCount(), int(lines_.length(lineCount() - 1))};
    const int length = int(lines_.length(at.line - 1));
    // The line break (column == length) is a character of its own.
    return {at.line, std::clamp(at.column, 0, length)};
}

TagStore::Mask TagStore::maskIn(std::span<const TagSegment> segments, std::uint32_t column) const {
    return masks_->mask(codeAt(segments, column));
}

TagStore::Mask TagStore::maskAt(PanelPos at) const {
    at = clamp(at);
    std::vector<TagSegment> buffer;
    return maskIn(lines_.segments(at.line - 1, buffer), std::uint32_t(at.column));
}

QStringList TagStore::namesAt(PanelPos at) const {
    QStringList names;
    const Mask mask = maskAt(at);
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (mask & bit(int(i)))
            names << names_[i];
    return names;
}

void TagStore::change(PanelPos from, PanelPos to, Mask remove, Mask add) {
    from = clamp(from);
    const bool pastEnd = to.line > lineCount() ||
                         (to.line == lineCount() && to.column > int(lines_.length(lineCount() - 1)));
    to = clamp(to);
    if (to.line < from.line || (to.line == from.line && to.column <= from.column && !pastEnd))
        return;
    // A range that runs past the text ends after its last line break.
    const std::uint32_t endColumn = std::uint32_t(to.column) + (pastEnd ? 1 : 0);
    LineRetagger retagger(*masks_);
    LineChange step;
    step.remove = remove;
    step.add = add;
    step.addCode = masks_->code(add);
    std::vector<LineTags> lines;
    std::vector<TagSegment> before;
    bool any = false;
    for (int l = from.line; l <= to.line; ++l) {
        LineTags line;
        line.length = lines_.length(l - 1);
        step.from = l == from.line ? std::uint32_t(from.column) : 0;
        step.to = l == to.line ? endColumn : line.length + 1;
        any = retagger.retag(lines_.segments(l - 1, before), line.length, std::span(&step, 1), line.segments) || any;
        lines.push_back(std::move(line));
    }
    if (!any)
        return;
    lines_.replace(from.line - 1, int(lines.size()), std::move(lines));
    scheduleRepaint();
}

bool TagStore::replaceChunk(std::size_t index, const TagChunk* from, ChunkPtr replacement) {
    if (!lines_.swapChunk(index, from, std::move(replacement)))
        return false;
    scheduleRepaint();
    return true;
}

void TagStore::expectWholeText(std::vector<ChunkPtr> chunks) {
    expected_ = std::move(chunks);
    tookExpected_ = false;
}

bool TagStore::adoptFreshChunks(std::vector<ChunkPtr> chunks) {
    if (!lines_.swapAllUntagged(std::move(chunks)))
        return false;
    scheduleRepaint();
    return true;
}

std::uint64_t TagStore::textSize() const {
    return std::uint64_t(textPanel_ ? textPanel_->contentSize() : document_->characterCount() - 1);
}

std::uint64_t TagStore::textPosition(int documentPosition) const {
    return std::uint64_t(textPanel_ ? textPanel_->contentPosition(documentPosition) : documentPosition);
}

void TagStore::resync() {
    // The panel knows its lines from its own copy of the text, faster than
    // going through the document's blocks; while Qt reports a new text in
    // steps, the copy may be ahead of the document. A TextPanel's copy is
    // the text (its document may hold long lines cut into blocks).
    if (textPanel_) {
        if (textPanel_->lineLengths().empty())
            textPanel_->content();
        lines_.assignLengths(textPanel_->lineLengths());
    } else {
        lines_.assignLengths(documentLineLengths(*document_));
    }
    scheduleRepaint();
}

void TagStore::onContentsChange(int position, int removed, int added) {
    if (applying_)
        return;
    // A whole new text (a file placed in the panel, or all of it deleted):
    // nothing is left to take tags from but the final line break.
    if (position == 0 && std::uint64_t(removed) >= lines_.characters() && std::uint64_t(added) >= textSize()) {
        const int last = lineCount() - 1;
        std::vector<TagSegment> buffer;
        const MaskCode finalBreak = codeAt(lines_.segments(last, buffer), lines_.length(last));
        std::optional<std::vector<ChunkPtr>> expected = std::move(expected_);
        expected_.reset();
        tookExpected_ = expected && finalBreak == 0 && lines_.assignChunks(std::move(*expected), textSize());
        if (tookExpected_) {
            scheduleRepaint();
            return;
        }
        resync();
        if (finalBreak != 0) {
            const int line = lineCount() - 1;
            LineTags kept{{{0, 0}, {lines_.length(line), finalBreak}}, lines_.length(line)};
            if (kept.length == 0)
                kept.segments = {{0, finalBreak}};
            lines_.replace(line, 1, {std::move(kept)});
        }
        return;
    }

    if (position < 0 || std::uint64_t(position) > lines_.characters()) {
        resync();
        return;
    }
    const auto [startLine, startColumn] = lines_.lineAt(std::uint64_t(position));

    // Where the removed text ended, by the lines as they were.
    int endLine = startLine;
    std::uint32_t endColumn = startColumn;
    for (int left = removed;;) {
        const std::uint32_t rest = lines_.length(endLine) - endColumn;
        if (std::uint32_t(left) <= rest) {
            endColumn += std::uint32_t(left);
            break;
        }
        if (endLine + 1 == lineCount()) {  // Qt counts the final separator too
            endColumn = lines_.length(endLine);
            break;
        }
        left -= int(rest) + 1;
        ++endLine;
        endColumn = 0;
    }

    // The inserted text's lines, from the text as it is now.
    const int insertedEnd = int(std::min<std::uint64_t>(std::uint64_t(position + added), textSize()));
    QString inserted;
    if (insertedEnd > position)
        inserted = textPanel_ ? textPanel_->contentBetween(position, insertedEnd)
                              : documentText(*document_, position, insertedEnd);
    const std::vector<std::uint32_t> pieces = lineLengthsOf(inserted);

    std::vector<TagSegment> headBuffer, tailBuffer, beforeBuffer;
    const std::span<const TagSegment> head = lines_.segments(startLine, headBuffer);
    const std::span<const TagSegment> tail = lines_.segments(endLine, tailBuffer);
    const std::uint32_t tailLength = lines_.length(endLine);
    // Inserted text takes the tags present both before and after it.
    Mask before = 0;
    if (startColumn > 0)
        before = maskIn(head, startColumn - 1);
    else if (startLine > 0)
        before = maskIn(lines_.segments(startLine - 1, beforeBuffer), lines_.length(startLine - 1));
    const MaskCode inherited = added > 0 ? masks_->code(before & maskIn(tail, endColumn)) : 0;

    std::vector<LineTags> made(pieces.size());
    auto& firstSegs = made.front().segments;
    for (const TagSegment& s : head)
        if (s.start < startColumn)
            pushSegment(firstSegs, s.start, s.code);
    if (startColumn > 0 && head.empty())
        pushSegment(firstSegs, 0, 0);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        LineTags& line = made[i];
        const std::uint32_t at = i == 0 ? startColumn : 0;
        if (i + 1 < pieces.size() || pieces[i] > 0)
            pushSegment(line.segments, at, inherited);
        line.length = at + pieces[i];
    }
    LineTags& last = made.back();
    const std::uint32_t shiftTo = last.length;
    last.length += tailLength - endColumn;
    pushSegment(last.segments, shiftTo, codeAt(tail, endColumn));
    for (const TagSegment& s : tail)
        if (s.start > endColumn)
            pushSegment(last.segments, shiftTo + (s.start - endColumn), s.code);
    for (LineTags& line : made) {
        auto& segs = line.segments;
        if (!segs.empty() && segs.front().start != 0) {
            if (segs.front().code == 0)
                segs.front().start = 0;
            else
                segs.insert(segs.begin(), TagSegment{0, 0});
        }
        if (segs.size() == 1 && segs[0].code == 0)
            segs.clear();
    }

    lines_.replace(startLine, endLine + 1 - startLine, std::move(made));

    // Qt reports some changes in broader terms than the edit; if our lines
    // no longer add up to its text, start over from the text as it is.
    if (lines_.characters() != textSize())
        resync();
    scheduleRepaint();
}

const TagStore::Format& TagStore::formatOf(MaskCode code) const {
    if (const auto it = formats_.find(code); it != formats_.end())
        return it->second;
    const Mask mask = masks_->mask(code);
    Format made;
    // Each option comes from the newest tag that sets it.
    bool fg = false, font = false;
    for (int t = int(names_.size()) - 1; t >= 0 && !(fg && font); --t) {
        if (!(mask & bit(t)))
            continue;
        const Options& o = options_[std::size_t(t)];
        if (!fg && !o.foreground.isEmpty()) {
            made.format.setForeground(QColor(o.foreground));
            fg = true;
        }
        if (!font && o.font) {
            made.format.setFontWeight(o.font->weight());
            made.format.setFontItalic(o.font->italic());
            font = true;
        }
    }
    made.shows = fg || font;
    return formats_.emplace(code, std::move(made)).first->second;
}

QList<QTextLayout::FormatRange> TagStore::lineFormats(int lineNumber) const {
    return lineFormats(lineNumber, 0, UINT32_MAX);
}

QList<QTextLayout::FormatRange> TagStore::lineFormats(int lineNumber, std::uint32_t from, std::uint32_t to) const {
    QList<QTextLayout::FormatRange> formats;
    if (lineNumber < 1 || lineNumber > lineCount())
        return formats;
    std::vector<TagSegment> buffer;
    const auto segments = lines_.segments(lineNumber - 1, buffer);
    const std::uint32_t length = std::min(lines_.length(lineNumber - 1), to);
    // From the segment `from` falls in: a long line may have many.
    auto first = std::upper_bound(segments.begin(), segments.end(), from,
                                  [](std::uint32_t at, const TagSegment& s) { return at < s.start; });
    if (first != segments.begin())
        --first;
    for (auto it = first; it != segments.end() && it->start < length; ++it) {
        const std::uint32_t start = std::max(it->start, from);
        const std::uint32_t end = std::min(it + 1 != segments.end() ? (it + 1)->start : length, length);
        if (it->code == 0 || start >= end)
            continue;
        const Format& f = formatOf(it->code);
        if (f.shows)
            formats.append({int(start - from), int(end - start), f.format});
    }
    return formats;
}

// A block holds one line, or several joined by the document's own line
// separators, or a part of a long line cut into blocks: `f` sees each line
// with the columns of it the block holds and where in the block they start.
template <class F>
void TagStore::forEachLineOf(const QTextBlock& block, F&& f) const {
    const auto [first, column] = lines_.lineAt(textPosition(block.position()));
    const std::uint32_t end = std::uint32_t(block.length() - 1);
    std::uint32_t offset = 0;
    for (int line = first; line < lineCount() && (line == first || offset <= end); ++line) {
        const std::uint32_t from = line == first ? column : 0;
        const std::uint32_t to = from + (end - offset);
        f(line, offset, from, to);
        offset += lines_.length(line) - from + 1;
    }
}

int TagStore::blockRevision(const QTextBlock& block) const {
    std::uint32_t state = 0;
    forEachLineOf(block, [&](int line, std::uint32_t, std::uint32_t from, std::uint32_t) {
        state = (state * 1000003u + lines_.revision(line)) * 31u + from;
    });
    return int(state & 0x7fffffff);
}

QList<QTextLayout::FormatRange> TagStore::blockFormats(const QTextBlock& block) const {
    QList<QTextLayout::FormatRange> formats;
    forEachLineOf(block, [&](int line, std::uint32_t offset, std::uint32_t from, std::uint32_t to) {
        for (QTextLayout::FormatRange range : lineFormats(line + 1, from, to)) {
            range.start += int(offset);
            formats.append(range);
        }
    });
    return formats;
}

void TagStore::applyVisibleFormats() {
    repaintScheduled_ = false;
    TextPanel* textPanel = textPanel_;
    QTextBlock block, lastBlock;
    if (textPanel) {
        std::tie(block, lastBlock) = textPanel->visibleBlocks();
    } else {
        const QRect area = panel_->viewport()->rect();
        block = panel_->cursorForPosition(area.topLeft()).block();
        lastBlock = panel_->cursorForPosition(area.bottomRight()).block();
    }
    // The visible blocks, plus one past them in case new formats reflow: a
    // few lines, or a block of many.
    const int extraBlocks = block.isValid() && block.text().contains(QChar::LineSeparator) ? 1 : 4;
    for (int extra = 0; block.isValid() && extra < extraBlocks; block = block.next()) {
        if (textPosition(block.position()) > lines_.characters())
            break;
        // A block's state holds the revisions of the tags its formats show.
        const int revision = blockRevision(block);
        if (block.userState() != revision) {
            block.setUserState(revision);
            QTextLayout* layout = block.layout();
            const auto formats = blockFormats(block);
            // A new revision of a line's chunk often leaves the formats as
            // they were; setting them again would lay the block out again.
            if (formats != layout->formats()) {
                auto apply = [&] {
                    layout->setFormats(formats);
                    document_->markContentsDirty(block.position(), block.length());
                };
                applying_ = true;
                if (textPanel)
                    textPanel->changeFormatsOnly(apply);
                else
                    apply();
                applying_ = false;
            }
        }
        if (block.blockNumber() >= lastBlock.blockNumber())
            ++extra;
    }
}

void TagStore::scheduleRepaint() {
    if (repaintScheduled_)
        return;
    repaintScheduled_ = true;
    // The visible lines get their formats once control returns to the
    // events; each line whose formats change is then repainted by itself.
    // (Repainting the whole panel for every key or colouring batch costs
    // tens of milliseconds of text drawing.) A hidden panel gets them when
    // it is next painted.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (panel_->isVisible())
                applyVisibleFormats();
            repaintScheduled_ = false;
        },
        Qt::QueuedConnection);
}

bool TagStore::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Paint)
        applyVisibleFormats();
    return QObject::eventFilter(watched, event);
}

}  // namespace lumeridge
