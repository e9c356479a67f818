#include "widgets/text_panel_content.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lumeridge {

namespace {

using Piece = PanelText::Piece;

bool isContinuation(unsigned char b) { return (b & 0xc0) == 0x80; }

// The UTF-16 units of the character a lead byte starts.
int unitsOfLead(unsigned char b) { return b >= 0xf0 ? 2 : 1; }

// Where the character holding UTF-16 unit `units` of `utf8` starts, with
// the units before it: the place itself, or, inside a surrogate pair, the
// start of the pair and one unit less. Past the end: the end.
struct Place {
    std::size_t byte;
    qsizetype units;
};

Place placeAtOrBefore(std::string_view utf8, qsizetype units) {
    std::size_t at = 0;
    qsizetype counted = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    while (at < n && counted < units) {
        // Plain ASCII eight bytes at a time: one unit each.
        if (units - counted >= 8 && n - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + at, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                at += 8;
                counted += 8;
                continue;
            }
        }
        const int u = unitsOfLead(bytes[at]);
        if (counted + u > units)
            break;  // inside a surrogate pair
        counted += u;
        ++at;
        while (at < n && isContinuation(bytes[at]))
            ++at;
    }
    return {at, counted};
}

// The first character boundary at or after unit `units`.
Place placeAtOrAfter(std::string_view utf8, qsizetype units) {
    Place p = placeAtOrBefore(utf8, units);
    if (p.units < units && p.byte < utf8.size()) {
        p.units += unitsOfLead(static_cast<unsigned char>(utf8[p.byte]));
        ++p.byte;
        while (p.byte < utf8.size() && isContinuation(static_cast<unsigned char>(utf8[p.byte])))
            ++p.byte;
    }
    return p;
}

void appendDecoded(QString& out, std::string_view utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const qsizetype start = out.size();
    // A byte of UTF-8 never makes more than one UTF-16 unit.
    out.resize(start + qsizetype(utf8.size()));
    QChar* end = decoder.appendToBuffer(out.data() + start, QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    out.resize(end - out.constData());
}

// Units [from, to) of a piece, as UTF-16.
void appendUnits(QString& out, const Piece& p, qsizetype from, qsizetype to) {
    from = std::clamp<qsizetype>(from, 0, p.size);
    to = std::clamp<qsizetype>(to, from, p.size);
    if (from == to)
        return;
    const std::string_view utf8 = p.utf8();
    const Place start = placeAtOrBefore(utf8, from);
    const Place end = placeAtOrAfter(utf8.substr(start.byte), to - start.units);
    const qsizetype before = out.size();
    appendDecoded(out, utf8.substr(start.byte, end.byte));
    // Half a surrogate pair at either end is cut off.
    out.remove(before, from - start.units);
    out.truncate(out.size() - (start.units + end.units - to));
}

std::string toUtf8(QStringView text) {
    std::string out;
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    out.resize(std::size_t(encoder.requiredSpace(text.size())));
    char* end = encoder.appendToBuffer(out.data(), text);
    out.resize(std::size_t(end - out.data()));
    return out;
}

// Appends `utf8` (owned from here on) as pieces of about kPieceSize units.
void appendOwned(std::vector<Piece>& out, std::string utf8) {
    auto owned = std::make_shared<const std::string>(std::move(utf8));
    const std::string_view all = *owned;
    std::size_t at = 0;
    while (at < all.size()) {
        const Place cut = placeAtOrAfter(all.substr(at), PanelContent::kPieceSize);
        std::size_t end = at + cut.byte;
        qsizetype units = cut.units;
        if (all.size() - end < std::size_t(PanelContent::kPieceSize / 2)) {
            units += utf16Size(all.substr(end));
            end = all.size();
        }
        out.push_back({owned, at, end - at, units});
        at = end;
    }
}

}  // namespace

qsizetype utf16Size(std::string_view utf8) {
    qsizetype units = 0;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        units += qsizetype(!isContinuation(b)) + qsizetype(b >= 0xf0);
    }
    return units;
}

bool utf16SizeAtMost(std::string_view utf8, qsizetype limit) {
    // A byte never makes more than one unit.
    return qsizetype(utf8.size()) <= limit || utf16Size(utf8) <= limit;
}

std::size_t PanelText::blockEnd(std::string_view utf8, std::size_t at, std::size_t bytes) {
    std::size_t end = std::min(at + bytes, utf8.size());
    while (end < utf8.size() && isContinuation(static_cast<unsigned char>(utf8[end])))
        ++end;
    return end;
}

void PanelText::decodeInto(QString& out, std::string_view utf8) {
    out.resize(0);
    appendDecoded(out, utf8);
}

QString PanelText::toString() const {
    QString out;
    out.reserve(size_);
    for (const Piece& p : pieces_)
        appendDecoded(out, p.utf8());
    return out;
}

QString PanelText::between(qsizetype from, qsizetype to) const {
    QString out;
    qsizetype start = 0;
    for (const Piece& p : pieces_) {
        if (start >= to)
            break;
        if (start + p.size > from)
            appendUnits(out, p, from - start, to - start);
        start += p.size;
    }
    return out;
}

void PanelText::appendUtf8(std::string& out) const {
    std::size_t bytes = 0;
    for (const Piece& p : pieces_)
        bytes += p.bytes;
    out.reserve(out.size() + bytes);
    for (const Piece& p : pieces_)
        out.append(p.utf8());
}

void PanelContent::assign(const QString& text) { assignWhole(std::make_shared<const std::string>(toUtf8(text))); }

std::vector<PanelContent::Run> PanelContent::runsOf(std::string_view utf8) {
    // Counted from the UTF-8 itself, where a lone surrogate has become one
    // unit.
    std::vector<Run> runs;
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t end = PanelText::blockEnd(utf8, at, kRunBytes);
        runs.push_back({end - at, utf16Size(utf8.substr(at, end - at))});
        at = end;
    }
    return runs;
}

void PanelContent::assignWhole(std::shared_ptr<const std::string> utf8) {
    const std::vector<Run> runs = runsOf(*utf8);
    qsizetype size = 0;
    for (const Run& r : runs)
        size += r.size;
    assignUtf8(std::move(utf8), size, runs);
}

void PanelContent::assignUtf8(std::shared_ptr<const std::string> utf8, qsizetype size, const std::vector<Run>& runs) {
    text_.pieces_.clear();
    text_.size_ = size;
    if (!utf8 || utf8->empty()) {
        text_.utf8_.reset();
        return;
    }
    if (runs.empty()) {
        text_.pieces_.push_back({utf8, 0, utf8->size(), size});
    } else {
        std::size_t at = 0;
        for (const Run& r : runs) {
            text_.pieces_.push_back({utf8, at, r.bytes, r.size});
            at += r.bytes;
        }
    }
    text_.utf8_ = std::move(utf8);
}

void PanelContent::replace(qsizetype position, qsizetype removed, QStringView inserted) {
    auto& pieces = text_.pieces_;
    position = std::clamp<qsizetype>(position, 0, text_.size_);
    removed = std::clamp<qsizetype>(removed, 0, text_.size_ - position);
    if (removed == 0 && inserted.isEmpty())
        return;
    text_.utf8_.reset();

    // The piece holding the character before the edit and the one holding
    // the character after it (or the last piece), so that a pair formed
    // across the edit ends up in one piece.
    struct Located {
        std::size_t index;
        qsizetype start;
    };
    auto locate = [&](qsizetype at) -> Located {
        qsizetype start = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (at < start + pieces[i].size)
                return {i, start};
            start += pieces[i].size;
        }
        return {pieces.size() - 1, start - pieces.back().size};
    };

    std::vector<Piece> made;
    QString middle;
    std::size_t first = 0, last = 0;
    bool tailShared = false;
    Piece tail;
    if (!pieces.empty()) {
        const Located head = locate(position > 0 ? position - 1 : 0);
        const Located rest = locate(position + removed);
        first = head.index;
        last = rest.index;
        // What stays of the first piece before the edit: a shared part kept
        // as it is, and up to half a piece copied into the new middle.
        const Piece& p = pieces[first];
        const qsizetype keep = position - head.start;
        Place shared{0, 0};
        if (keep > kPieceSize)
            shared = placeAtOrAfter(p.utf8(), keep - kPieceSize / 2);
        if (shared.byte > 0)
            made.push_back({p.text, p.from, shared.byte, shared.units});
        appendUnits(middle, p, shared.units, keep);
        middle.append(inserted);
        // Likewise after the edit.
        const Piece& q = pieces[last];
        const qsizetype skip = std::min(position + removed - rest.start, q.size);
        const qsizetype left = q.size - skip;
        qsizetype copiedTo = q.size;
        if (left > kPieceSize) {
            const Place end = placeAtOrAfter(q.utf8(), skip + kPieceSize / 2);
            if (end.byte < q.bytes) {
                copiedTo = end.units;
                tail = Piece{q.text, q.from + end.byte, q.bytes - end.byte, q.size - end.units};
                tailShared = true;
            }
        }
        appendUnits(middle, q, skip, copiedTo);
    } else {
        middle.append(inserted);
    }
    if (!middle.isEmpty()) {
        std::string utf8 = toUtf8(middle);
        if (middle.size() <= kPieceSize * 3 / 2) {
            const qsizetype units = utf16Size(utf8);
            const std::size_t bytes = utf8.size();
            made.push_back({std::make_shared<const std::string>(std::move(utf8)), 0, bytes, units});
        } else {
            appendOwned(made, std::move(utf8));
        }
    }
    if (tailShared)
        made.push_back(std::move(tail));

    const auto at = pieces.empty() ? pieces.end()
                                   : pieces.erase(pieces.begin() + std::ptrdiff_t(first),
                                                  pieces.begin() + std::ptrdiff_t(last + 1));
    pieces.insert(at, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    text_.size_ += inserted.size() - removed;
}

bool PanelContent::matches(qsizetype position, QStringView text) const {
    if (position < 0 || position + text.size() > text_.size_)
        return false;
    return text_.between(position, position + text.size()) == text;
}

QString PanelContent::toString() {
    if (!text_.utf8_ && !text_.pieces_.empty()) {
        std::string joined;
        text_.appendUtf8(joined);
        assignWhole(std::make_shared<const std::string>(std::move(joined)));
    }
    return text_.toString();
}

}  // namespace lumeridge
