#include "widgets/text_panel_content.h"

#include <QStringEncoder>

#include <algorithm>

#include "runtime/qt_utf8.h"

namespace lumeridge {

namespace {

using Piece = PanelText::Piece;

// Moves a cut point off the middle of a surrogate pair.
qsizetype safeCut(QStringView text, qsizetype at) {
    if (at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate())
        return at + 1;
    return at;
}

// Appends `text` to `out` as owned pieces of about kPieceSize characters.
void appendOwned(std::vector<Piece>& out, QStringView text) {
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = at + PanelContent::kPieceSize;
        if (text.size() - end < PanelContent::kPieceSize / 2)
            end = text.size();
        end = safeCut(text, std::min(end, text.size()));
        QString owned = text.mid(at, end - at).toString();
        const qsizetype n = owned.size();
        out.push_back({std::move(owned), 0, n});
        at = end;
    }
}

}  // namespace

QString PanelText::toString() const {
    if (pieces_.empty() && utf8_)
        return fromUtf8(*utf8_);
    if (pieces_.size() == 1 && pieces_[0].from == 0 && pieces_[0].size == pieces_[0].text.size())
        return pieces_[0].text;
    QString out;
    out.reserve(size_);
    for (const Piece& p : pieces_)
        out.append(p.view());
    return out;
}

void PanelText::appendUtf8(std::string& out) const {
    if (utf8_) {
        out.append(*utf8_);
        return;
    }
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // Converted a block at a time, so that the buffer grows by what is
    // written rather than by the worst case for the whole text at once.
    constexpr qsizetype kBlock = 65536;
    for (const Piece& p : pieces_) {
        const QStringView piece = p.view();
        for (qsizetype at = 0; at < piece.size();) {
            const qsizetype end = safeCut(piece, std::min(at + kBlock, piece.size()));
            const QStringView block = piece.mid(at, end - at);
            const std::size_t start = out.size();
            out.resize(start + std::size_t(encoder.requiredSpace(block.size())));
            char* written = encoder.appendToBuffer(out.data() + start, block);
            out.resize(std::size_t(written - out.data()));
            at = end;
        }
    }
}

void PanelContent::assign(const QString& text, std::shared_ptr<const std::string> utf8) {
    text_.utf8_ = std::move(utf8);
    text_.pieces_.clear();
    text_.size_ = text.size();
    if (!text.isEmpty())
        text_.pieces_.push_back({text, 0, text.size()});
}

void PanelContent::assignUtf8(std::shared_ptr<const std::string> utf8, qsizetype size) {
    text_.pieces_.clear();
    text_.size_ = size;
    text_.utf8_ = std::move(utf8);
}

bool PanelContent::adoptPieces(const std::string* utf8, const QString& text) {
    if (!text_.pieces_.empty() || text_.utf8_.get() != utf8 || utf8 == nullptr || text.size() != text_.size_)
        return false;
    if (!text.isEmpty())
        text_.pieces_.push_back({text, 0, text.size()});
    return true;
}

void PanelContent::makePieces() {
    if (text_.pieces_.empty() && text_.size_ > 0)
        text_.pieces_.push_back({text_.toString(), 0, text_.size_});
}

void PanelContent::replace(qsizetype position, qsizetype removed, QStringView inserted) {
    makePieces();
    auto& pieces = text_.pieces_;
    position = std::clamp<qsizetype>(position, 0, text_.size_);
    removed = std::clamp<qsizetype>(removed, 0, text_.size_ - position);
    if (removed == 0 && inserted.isEmpty())
        return;
    text_.utf8_.reset();

    // The piece holding the character before the edit and the one holding
    // the character after it (or the last piece), so that a pair formed
    // across the edit ends up in one piece.
    struct Place {
        std::size_t index;
        qsizetype start;
    };
    auto locate = [&](qsizetype at) -> Place {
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
        const Place head = locate(position > 0 ? position - 1 : 0);
        const Place rest = locate(position + removed);
        first = head.index;
        last = rest.index;
        // What stays of the first piece before the edit: a shared part kept
        // as it is, and up to half a piece copied into the new middle.
        const Piece& p = pieces[first];
        const qsizetype keep = position - head.start;
        const qsizetype shared = keep > kPieceSize ? safeCut(p.view(), keep - kPieceSize / 2) : 0;
        if (shared > 0)
            made.push_back({p.text, p.from, shared});
        middle.append(p.view().mid(shared, keep - shared));
        middle.append(inserted);
        // Likewise after the edit.
        const Piece& q = pieces[last];
        const qsizetype skip = std::min(position + removed - rest.start, q.size);
        const qsizetype left = q.size - skip;
        const qsizetype copied = left > kPieceSize ? safeCut(q.view(), skip + kPieceSize / 2) - skip : left;
        middle.append(q.view().mid(skip, copied));
        if (copied < left) {
            tail = Piece{q.text, q.from + skip + copied, left - copied};
            tailShared = true;
        }
    } else {
        middle.append(inserted);
    }
    if (middle.size() <= kPieceSize * 3 / 2) {
        const qsizetype n = middle.size();
        if (n > 0)
            made.push_back({std::move(middle), 0, n});
    } else {
        appendOwned(made, middle);
    }
    if (tailShared)
        made.push_back(std::move(tail));

    const auto at = pieces.empty() ? pieces.end()
                                   : pieces.erase(pieces.begin() + std::ptrdiff_t(first),
                                                  pieces.begin() + std::ptrdiff_t(last + 1));
    pieces.insert(at, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    text_.size_ += inserted.size() - removed;
}

bool PanelContent::matches(qsizetype position, QStringView text) {
    if (position < 0 || position + text.size() > text_.size_)
        return false;
    makePieces();
    qsizetype start = 0;
    for (const Piece& p : text_.pieces_) {
        const qsizetype end = start + p.size;
        if (end > position && !text.isEmpty()) {
            const qsizetype offset = position - start;
            const qsizetype n = std::min(p.size - offset, text.size());
            if (p.view().mid(offset, n) != text.first(n))
                return false;
            text = text.sliced(n);
            position += n;
        }
        if (text.isEmpty())
            return true;
        start = end;
    }
    return text.isEmpty();
}

QString PanelContent::toString() {
    QString whole = text_.toString();
    assign(whole, text_.utf8_);
    return whole;
}

}  // namespace lumeridge
