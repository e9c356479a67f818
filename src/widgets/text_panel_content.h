#pragma once
// The text panel's plain text, kept beside its document in pieces.
//
// Reading a large document's text out of Qt costs a pass over all of it,
// and the colouring and the tree read it after every key. So the panel
// keeps its own copy, which every edit updates, and hands out snapshots: a
// snapshot shares the pieces, so taking one costs a copy of a few pointers,
// and a worker can go on converting it while the user types. An edit copies
// at most a few pieces' worth of text, never the whole of it.
//
// The pieces hold UTF-8: the text an open renders is kept as it was made,
// at half the size of its UTF-16 form, and it is what the lexer and the
// literal parser read. Sizes and positions still count UTF-16 units, as Qt
// does. A piece always begins and ends between two characters, so a
// position inside a surrogate pair is the place after the whole pair for
// the text before it and before the pair for the text after it; a lone
// surrogate cannot be held and is kept as U+FFFD.

#include <QString>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumeridge {

// The UTF-16 units of `utf8`, which must hold whole characters.
qsizetype utf16Size(std::string_view utf8);
// Whether `utf8` is at most `limit` UTF-16 units long; it is counted only
// when its length in bytes doesn't tell.
bool utf16SizeAtMost(std::string_view utf8, qsizetype limit);

// The panel text at one moment; immutable, for any thread.
class PanelText {
public:
    // A run of a UTF-8 string shared with other pieces and snapshots.
    struct Piece {
        std::shared_ptr<const std::string> text;
        std::size_t from = 0;   // bytes
        std::size_t bytes = 0;  // bytes
        qsizetype size = 0;     // UTF-16 units
        std::string_view utf8() const { return std::string_view(*text).substr(from, bytes); }
    };

    qsizetype size() const { return size_; }
    QString toString() const;
    // The text from `from` up to, not including, `to` (UTF-16 positions,
    // clamped to the text); decodes only the pieces those lie in.
    QString between(qsizetype from, qsizetype to) const;
    // Calls `f` with the text in order, as UTF-16 views of a block of it
    // at a time, none of which splits a surrogate pair. Each view lives
    // until the next call.
    template <class F>
    void forEachPiece(F&& f) const {
        QString block;
        for (const Piece& p : pieces_)
            for (std::size_t at = 0; at < p.bytes;) {
                const std::size_t end = blockEnd(p.utf8(), at, kDecodedBlock);
                decodeInto(block, p.utf8().substr(at, end - at));
                f(QStringView(block));
                at = end;
            }
    }
    // Calls `f` with the text in order as UTF-8, a piece at a time.
    template <class F>
    void forEachUtf8(F&& f) const {
        for (const Piece& p : pieces_)
            f(p.utf8());
    }
    // Appends the text as UTF-8, as QString::toUtf8 writes it.
    void appendUtf8(std::string& out) const;
    // The text as one UTF-8 string when it is one (a text placed whole from
    // UTF-8, not edited since), else null.
    const std::string* utf8() const { return utf8_.get(); }

private:
    friend class PanelContent;
    // Bytes decoded at a time for forEachPiece.
    static constexpr std::size_t kDecodedBlock = 65536;
    // Where a block of about `bytes` of UTF-8 that starts at `at` ends:
    // between two characters.
    static std::size_t blockEnd(std::string_view utf8, std::size_t at, std::size_t bytes);
    static void decodeInto(QString& out, std::string_view utf8);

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

    // One run of a text given as UTF-8: its length in bytes and in UTF-16
    // units. An open's text comes in runs of about a megabyte, which become
    // its first pieces, so that an edit never has to count through the
    // whole text to find its place.
    struct Run {
        std::size_t bytes;
        qsizetype size;
    };

    // The runs `assignUtf8` takes for a text held in one string: about a
    // megabyte each, cut between characters. Any thread.
    static std::vector<Run> runsOf(std::string_view utf8);

    void assign(const QString& text);
    // The text given as UTF-8, in `runs` that cover it (or, with none, one
    // run of `size` UTF-16 units).
    void assignUtf8(std::shared_ptr<const std::string> utf8, qsizetype size, const std::vector<Run>& runs = {});
    // Replaces `removed` characters at `position` with `inserted`; both are
    // clamped to the text.
    void replace(qsizetype position, qsizetype removed, QStringView inserted);

    // Whether the text at `position` is `text`.
    bool matches(qsizetype position, QStringView text) const;

    const PanelText& snapshot() const { return text_; }
    qsizetype size() const { return text_.size_; }
    // The whole text; afterwards its UTF-8 is one string.
    QString toString();
    std::size_t pieceCount() const { return text_.pieces_.size(); }

private:
    // Bytes of the runs a text held in one string is cut into.
    static constexpr std::size_t kRunBytes = std::size_t{1} << 20;
    void assignWhole(std::shared_ptr<const std::string> utf8);

    PanelText text_;
};

}  // namespace lumeridge
