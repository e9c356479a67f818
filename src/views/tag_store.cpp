#include "views/tag_store.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace lumeridge {

namespace {

// Appends segments, dropping those that repeat their predecessor's mask.
struct SegmentBuilder {
    template <class Segment>
    static void push(std::vector<Segment>& out, std::uint32_t start, TagStore::Mask mask) {
        if (!out.empty() && out.back().mask == mask)
            return;
        if (!out.empty() && out.back().start == start) {
            out.back().mask = mask;
            if (out.size() > 1 && out[out.size() - 2].mask == mask)
                out.pop_back();
            return;
        }
        out.push_back({start, mask});
    }
};

}  // namespace

TagStore& TagStore::of(QPlainTextEdit* panel) {
    if (auto* store = panel->findChild<TagStore*>(QString(), Qt::FindDirectChildrenOnly))
        return *store;
    return *new TagStore(panel);
}

TagStore::TagStore(QPlainTextEdit* panel) : QObject(panel), panel_(panel), document_(panel->document()) {
    resync();
    connect(document_, &QTextDocument::contentsChange, this, &TagStore::onContentsChange);
    panel_->viewport()->installEventFilter(this);
}

int TagStore::tag(const QString& name) {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name)
            return int(i);
    if (names_.size() >= std::size_t(kMaxTags))
        return -1;
    names_.push_back(name);
    options_.emplace_back();
    return int(names_.size() - 1);
}

void TagStore::configure(const QString& name, const Options& options) {
    const int id = tag(name);
    if (id < 0)
        return;
    options_[std::size_t(id)] = options;
    for (Line& line : lines_)
        line.stale = line.stale || !line.segments.empty();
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
        return {lineCount(), int(lines_.back().length)};
    const int length = int(lines_[std::size_t(at.line - 1)].length);
    // The line break (column == length) is a character of its own.
    return {at.line, std::clamp(at.column, 0, length)};
}

TagStore::Mask TagStore::maskIn(const Line& line, std::uint32_t column) {
    if (line.segments.empty())
        return 0;
    auto it = std::upper_bound(line.segments.begin(), line.segments.end(), column,
                               [](std::uint32_t c, const Segment& s) { return c < s.start; });
    return std::prev(it)->mask;
}

TagStore::Mask TagStore::maskAt(PanelPos at) const {
    at = clamp(at);
    return maskIn(lines_[std::size_t(at.line - 1)], std::uint32_t(at.column));
}

QStringList TagStore::namesAt(PanelPos at) const {
    QStringList names;
    const Mask mask = maskAt(at);
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (mask & bit(int(i)))
            names << names_[i];
    return names;
}

void TagStore::changeLine(Line& line, std::uint32_t from, std::uint32_t to, Mask remove, Mask add) {
    to = std::min(to, line.length + 1);
    if (from >= to)
        return;
    auto changed = [&](Mask m) { return ((m & ~remove) | add) != m; };
    auto& segs = line.segments;
    if (segs.empty()) {
        if (add == 0)
            return;
    } else {
        // Re-tagging text with the tags it already has is the common case of
        // a colouring; it must not touch the structure.
        auto it = std::prev(std::upper_bound(segs.begin(), segs.end(), from,
                                             [](std::uint32_t c, const Segment& s) { return c < s.start; }));
        bool any = false;
        for (; it != segs.end() && it->start < to; ++it)
            any = any || changed(it->mask);
        if (!any)
            return;
    }

    std::vector<Segment> out;
    out.reserve(segs.size() + 2);
    const std::vector<Segment> old = segs.empty() ? std::vector<Segment>{{0, 0}} : std::move(segs);
    for (std::size_t i = 0; i < old.size(); ++i) {
        const std::uint32_t s = old[i].start;
        const std::uint32_t e = i + 1 < old.size() ? old[i + 1].start : line.length + 1;
        const Mask m = old[i].mask;
        const Mask n = (m & ~remove) | add;
        if (e <= from || s >= to) {
            SegmentBuilder::push(out, s, m);
            continue;
        }
        if (s < from)
            SegmentBuilder::push(out, s, m);
        SegmentBuilder::push(out, std::max(s, from), n);
        if (e > to)
            SegmentBuilder::push(out, to, m);
    }
    if (out.size() == 1 && out[0].mask == 0)
        out.clear();
    segs = std::move(out);
    line.stale = true;
}

void TagStore::change(PanelPos from, PanelPos to, Mask remove, Mask add) {
    from = clamp(from);
    const bool pastEnd = to.line > lineCount() ||
                         (to.line == lineCount() && to.column > int(lines_.back().length));
    to = clamp(to);
    if (to.line < from.line || (to.line == from.line && to.column <= from.column && !pastEnd))
        return;
    // A range that runs past the text ends after its last line break.
    const std::uint32_t endColumn = std::uint32_t(to.column) + (pastEnd ? 1 : 0);
    bool any = false;
    for (int l = from.line; l <= to.line; ++l) {
        Line& line = lines_[std::size_t(l - 1)];
        const bool wasStale = line.stale;
        line.stale = false;
        changeLine(line, l == from.line ? std::uint32_t(from.column) : 0,
                   l == to.line ? endColumn : line.length + 1, remove, add);
        any = any || line.stale;
        line.stale = line.stale || wasStale;
    }
    if (any)
        scheduleRepaint();
}

void TagStore::resync() {
    lines_.clear();
    lines_.reserve(std::size_t(document_->blockCount()));
    for (QTextBlock b = document_->begin(); b.isValid(); b = b.next())
        lines_.push_back({{}, std::uint32_t(b.length() - 1), true});
    if (lines_.empty())
        lines_.push_back({});
    scheduleRepaint();
}

void TagStore::onContentsChange(int position, int removed, int added) {
    if (applying_)
        return;
    const QTextBlock first = document_->findBlock(position);
    if (!first.isValid()) {
        resync();
        return;
    }
    const std::size_t startLine = std::size_t(first.blockNumber());
    const std::uint32_t startColumn = std::uint32_t(position - first.position());
    if (startLine >= lines_.size() || startColumn > lines_[startLine].length) {
        resync();
        return;
    }

    // Where the removed text ended, by the lines as they were.
    std::size_t endLine = startLine;
    std::uint32_t endColumn = startColumn;
    for (int left = removed;;) {
        const std::uint32_t rest = lines_[endLine].length - endColumn;
        if (std::uint32_t(left) <= rest) {
            endColumn += std::uint32_t(left);
            break;
        }
        if (endLine + 1 == lines_.size()) {  // Qt counts the final separator too
            endColumn = lines_[endLine].length;
            break;
        }
        left -= int(rest) + 1;
        ++endLine;
        endColumn = 0;
    }

    // The inserted text's lines, by the blocks as they are now.
    std::vector<std::uint32_t> pieces;
    const int insertedEnd = std::min(position + added, document_->characterCount() - 1);
    int from = position;
    for (QTextBlock b = first;;) {
        const int lineBreak = b.position() + b.length() - 1;
        if (insertedEnd <= lineBreak || !b.next().isValid()) {
            pieces.push_back(std::uint32_t(std::max(0, std::min(insertedEnd, lineBreak) - from)));
            break;
        }
        pieces.push_back(std::uint32_t(lineBreak - from));
        b = b.next();
        from = b.position();
    }

    const Line& head = lines_[startLine];
    const Line& tail = lines_[endLine];
    // Inserted text takes the tags present both before and after it.
    Mask before = 0;
    if (startColumn > 0)
        before = maskIn(head, startColumn - 1);
    else if (startLine > 0)
        before = maskIn(lines_[startLine - 1], lines_[startLine - 1].length);
    const Mask inherited = (added > 0) ? before & maskIn(tail, endColumn) : 0;

    std::vector<Line> made(pieces.size());
    auto& firstSegs = made.front().segments;
    for (const Segment& s : head.segments)
        if (s.start < startColumn)
            SegmentBuilder::push(firstSegs, s.start, s.mask);
    if (startColumn > 0 && head.segments.empty())
        SegmentBuilder::push(firstSegs, 0, 0);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Line& line = made[i];
        const std::uint32_t at = i == 0 ? startColumn : 0;
        if (i + 1 < pieces.size() || pieces[i] > 0)
            SegmentBuilder::push(line.segments, at, inherited);
        line.length = at + pieces[i];
    }
    Line& last = made.back();
    const std::uint32_t shiftTo = last.length;
    last.length += tail.length - endColumn;
    const Mask atTail = maskIn(tail, endColumn);
    SegmentBuilder::push(last.segments, shiftTo, atTail);
    for (const Segment& s : tail.segments)
        if (s.start > endColumn)
            SegmentBuilder::push(last.segments, shiftTo + (s.start - endColumn), s.mask);
    for (Line& line : made) {
        if (!line.segments.empty() && line.segments.front().start != 0) {
            if (line.segments.front().mask == 0)
                line.segments.front().start = 0;
            else
                line.segments.insert(line.segments.begin(), Segment{0, 0});
        }
        if (line.segments.size() == 1 && line.segments[0].mask == 0)
            line.segments.clear();
    }

    // Typing within a line replaces as many lines as it removes; only a
    // change in the line count shifts the lines after it.
    const std::size_t replaced = endLine + 1 - startLine;
    const auto at = lines_.begin() + std::ptrdiff_t(startLine);
    if (made.size() == replaced) {
        std::move(made.begin(), made.end(), at);
    } else if (made.size() > replaced) {
        std::move(made.begin(), made.begin() + std::ptrdiff_t(replaced), at);
        lines_.insert(at + std::ptrdiff_t(replaced), std::make_move_iterator(made.begin() + std::ptrdiff_t(replaced)),
                      std::make_move_iterator(made.end()));
    } else {
        std::move(made.begin(), made.end(), at);
        lines_.erase(at + std::ptrdiff_t(made.size()), at + std::ptrdiff_t(replaced));
    }

    // Qt reports some changes in broader terms than the edit; if our lines
    // no longer match its blocks, start over from the text as it is.
    bool consistent = int(lines_.size()) == document_->blockCount();
    QTextBlock b = first;
    for (std::size_t i = 0; consistent && i < pieces.size(); ++i, b = b.next())
        consistent = b.isValid() && lines_[startLine + i].length == std::uint32_t(b.length() - 1);
    if (!consistent)
        resync();
    scheduleRepaint();
}

QList<QTextLayout::FormatRange> TagStore::lineFormats(int lineNumber) const {
    QList<QTextLayout::FormatRange> formats;
    if (lineNumber < 1 || lineNumber > lineCount())
        return formats;
    const Line& line = lines_[std::size_t(lineNumber - 1)];
    for (std::size_t i = 0; i < line.segments.size(); ++i) {
        const Segment& s = line.segments[i];
        const std::uint32_t end = std::min(i + 1 < line.segments.size() ? line.segments[i + 1].start : line.length,
                                           line.length);
        if (s.mask == 0 || s.start >= end)
            continue;
        // Each option comes from the newest tag that sets it.
        QTextCharFormat format;
        bool fg = false, font = false;
        for (int t = int(names_.size()) - 1; t >= 0 && !(fg && font); --t) {
            if (!(s.mask & bit(t)))
                continue;
            const Options& o = options_[std::size_t(t)];
            if (!fg && !o.foreground.isEmpty()) {
                format.setForeground(QColor(o.foreground));
                fg = true;
            }
            if (!font && o.font) {
                format.setFontWeight(o.font->weight());
                format.setFontItalic(o.font->italic());
                font = true;
            }
        }
        if (fg || font)
            formats.append({int(s.start), int(end - s.start), format});
    }
    return formats;
}

void TagStore::applyVisibleFormats() {
    repaintScheduled_ = false;
    const QRect area = panel_->viewport()->rect();
    QTextBlock block = panel_->cursorForPosition(area.topLeft()).block();
    const QTextBlock lastBlock = panel_->cursorForPosition(area.bottomRight()).block();
    // The visible lines, plus a few past them in case new formats reflow.
    for (int extra = 0; block.isValid() && extra < 4; block = block.next()) {
        const std::size_t index = std::size_t(block.blockNumber());
        if (index >= lines_.size())
            break;
        Line& line = lines_[index];
        if (line.stale) {
            line.stale = false;
            QTextLayout* layout = block.layout();
            const auto formats = lineFormats(int(index + 1));
            if (!(formats.isEmpty() && layout->formats().isEmpty())) {
                applying_ = true;
                layout->setFormats(formats);
                document_->markContentsDirty(block.position(), block.length());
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
    panel_->viewport()->update();
}

bool TagStore::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_->viewport() && event->type() == QEvent::Paint)
        applyVisibleFormats();
    return QObject::eventFilter(watched, event);
}

}  // namespace lumeridge
