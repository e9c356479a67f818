#pragma once
// The text panel's plain text, kept beside its document in pieces.
//
// Reading a large document's text out of Qt costs a pass over all of it,
// and the colouring and the tree read it after every key. So the panel
// keeps its own copy, which every edit updates, and hands out snapshots: a
// snapshot shares the pieces, so taking one costs a copy of a few pointers,
// and a worker can go on converting it while the user types. An edit copies
// at most a few pieces' worth of text, never the whole of it. A surrogate
// pair never straddles two pieces.

#include <QString>
#include <QStringView>

#include <memory>
#include <string>
#include <vector>

namespace lumeridge {

// The panel text at one moment; immutable, for any thread.
class PanelText {
public:
    // A run of a string shared with other pieces and snapshots.
    struct Piece {
        QString text;
        qsizetype from = 0;
        qsizetype size = 0;
        QStringView view() const { return QStringView(text).mid(from, size); }
    };

    qsizetype size() const { return size_; }
    QString toString() const;
    template <class F>
    void forEachPiece(F&& f) const {
        if (pieces_.empty() && size_ > 0) {
            f(QStringView(toString()));
            return;
        }
        for (const Piece& p : pieces_)
            f(p.view());
    }
    // Appends the text as UTF-8, as QString::toUtf8 writes it.
    void appendUtf8(std::string& out) const;
    // The text as UTF-8 when that is at hand (a text placed whole from
    // UTF-8, not edited since), else null. A text placed from UTF-8 is kept
    // only so until it is first needed in pieces.
    const std::string* utf8() const { return utf8_.get(); }

private:
    friend class PanelContent;
    std::vector<Piece> pieces_;
    qsizetype size_ = 0;
    std::shared_ptr<const std::string> utf8_;
};

// The panel text as the GUI thread edits it.
class PanelContent {
public:
    // Pieces an edit makes, in characters; text beyond this around an edit
    // stays shared with whatever held it before.
    static constexpr qsizetype kPieceSize = 16384;

    // `utf8`, if given, is the same text as UTF-8.
    void assign(const QString& text, std::shared_ptr<const std::string> utf8 = {});
    // The text given as UTF-8 alone, `size` UTF-16 units long: turned into
    // pieces when an edit or a reader needs them, which spares the copy
    // when nobody does.
    void assignUtf8(std::shared_ptr<const std::string> utf8, qsizetype size);
    // Takes `text`, made from `utf8`, as the pieces of a text placed from
    // that UTF-8 and not needed in pieces since; false, changing nothing,
    // for any other.
    bool adoptPieces(const std::string* utf8, const QString& text);
    // Replaces `removed` characters at `position` with `inserted`; both are
    // clamped to the text.
    void replace(qsizetype position, qsizetype removed, QStringView inserted);

    // Whether the text at `position` is `text`.
    bool matches(qsizetype position, QStringView text);

    const PanelText& snapshot() const { return text_; }
    qsizetype size() const { return text_.size_; }
    // The whole text as one string; afterwards it is one piece.
    QString toString();
    std::size_t pieceCount() const { return text_.pieces_.size(); }

private:
    void makePieces();

    PanelText text_;
};

}  // namespace lumeridge
