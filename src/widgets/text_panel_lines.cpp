#include "widgets/text_panel_lines.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QStringDecoder>
#include <QTextDocument>

#include <algorithm>
#include <bit>

#ifdef __SSE2__
#include <emmintrin.h>

#include "runtime/qt_utf8.h"
#endif

namespace lumeridge {

char16_t plainTextForm(char16_t c) {
    switch (c) {
    case 0xfdd0:  // frame start
    case 0xfdd1:  // frame end
    case QChar::ParagraphSeparator:
    case QChar::LineSeparator:
        return u'\n';
    case QChar::Nbsp:
        return u' ';
    default:
        return c;
    }
}

namespace {

// The block format property that marks a block as going on the line before.
constexpr int kContinuesLine = QTextFormat::UserProperty + 0x4c4c;

}  // namespace

bool continuesLine(const QTextBlock& block) { return block.blockFormat().boolProperty(kContinuesLine); }

QTextBlockFormat continuingFormat(QTextBlockFormat format, bool continues) {
    if (continues)
        format.setProperty(kContinuesLine, true);
    else
        format.clearProperty(kContinuesLine);
    return format;
}

std::vector<std::uint32_t> lineLengthsOf(QStringView text) {
    std::vector<std::uint32_t> lengths;
    std::uint32_t length = 0;
    for (const QChar c : text) {
        if (plainTextForm(c.unicode()) == u'\n') {
            lengths.push_back(length);
            length = 0;
        } else {
            ++length;
        }
    }
    lengths.push_back(length);
    return lengths;
}

std::vector<std::uint32_t> documentLineLengths(const QTextDocument& document) {
    std::vector<std::uint32_t> lengths;
    lengths.reserve(std::size_t(document.blockCount()));
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const std::vector<std::uint32_t> own = lineLengthsOf(b.text());
        lengths.insert(lengths.end(), own.begin(), own.end());
    }
    if (lengths.empty())
        lengths.push_back(0);
    return lengths;
}

QString documentText(const QTextDocument& document, int from, int to) {
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

bool linesSpanDocument(std::span<const std::uint32_t> lineLengths, const QTextDocument& document) {
    if (lineLengths.empty())
        return false;
    std::uint64_t characters = lineLengths.size() - 1;
    for (const std::uint32_t length : lineLengths)
        characters += length;
    return characters == std::uint64_t(document.characterCount() - 1);
}

namespace {

// Whether the document keeps `c` as it is.
bool keptAsIs(char16_t c) { return c != u'\r' && plainTextForm(c) == c; }

bool storedUnchanged(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return keptAsIs(c.unicode()); });
}

// Whether the pass over a text to place must look at `c`: a control
// character (line breaks among them) or one from U+00A0 up, where the
// characters the document rewrites are. Printable ASCII is copied as it is.
bool needsLook(char16_t c) { return char16_t(c - 0x20) >= 0x80; }

const char16_t* skipPlain(const char16_t* p, const char16_t* end) {
#ifdef __SSE2__
    const __m128i base = _mm_set1_epi16(0x20);
    const __m128i high = _mm_set1_epi16(short(0xff80));
    for (; end - p >= 8; p += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        v = _mm_and_si128(_mm_sub_epi16(v, base), high);
        const unsigned plain = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128())));
        if (plain != 0xffff)
            return p + std::countr_one(plain) / 2;
    }
#endif
    while (p < end && !needsLook(*p))
        ++p;
    return p;
}

// Whether QTextCursor::insertText starts a new block at `c`.
bool startsBlock(char16_t c) {
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == 0xfdd0 || c == 0xfdd1;
}

bool hasLongLine(QStringView text) {
    for (qsizetype at = 0; at < text.size();) {
        qsizetype lineFeed = text.indexOf(u'\n', at);
        if (lineFeed < 0)
            lineFeed = text.size();
        if (lineFeed - at > kSoftBreakEvery)
            return true;
        at = lineFeed + 1;
    }
    return false;
}

// Fills the document a slice at a time through one reused buffer, turning
// the line feeds of each slice into the document's separators in place
// when it joins lines, and cutting long lines into blocks.
class GroupedInsert {
public:
    GroupedInsert(QTextCursor& cursor, std::vector<std::uint32_t>* lineLengths, std::vector<int>* softBreaks,
                  bool joinLines)
        : cursor_(cursor), lineLengths_(lineLengths), softBreaks_(softBreaks), slice_(kSlice, Qt::Uninitialized),
          join_(joinLines), continuing_(continuesLine(cursor.block())), sinceCut_(cursor.positionInBlock()) {
        if (lineLengths_)
            lineLengths_->clear();
    }

    // Room for `n` more characters at the end of the slice.
    char16_t* room(qsizetype n) {
        if (slice_.size() - used_ < n)  // a very long line
            slice_.resize(std::max(2 * slice_.size(), used_ + n));
        return reinterpret_cast<char16_t*>(slice_.data()) + used_;
    }

    // Takes the `n` characters written into the room; they end with a line
    // feed or the text, so that a carriage return and the line feed after
    // it (one break to Qt) are never cut apart.
    void wrote(qsizetype n) {
        char16_t* p = reinterpret_cast<char16_t*>(slice_.data()) + used_;
        char16_t* const end = p + n;
        size_ += n;
        used_ += n;
        char16_t* const start = reinterpret_cast<char16_t*>(slice_.data());
        while (p < end) {
            char16_t* const plain = const_cast<char16_t*>(skipPlain(p, end));
            // Printable ASCII may be cut anywhere.
            for (qsizetype run = plain - p;;) {
                const qsizetype at = std::max<qsizetype>(0, kSoftBreakEvery - sinceCut_);
                if (at >= run) {
                    sinceCut_ += run;
                    break;
                }
                cuts_.push_back(p + at - start);
                sinceCut_ = 0;
                p += at;
                run -= at;
                length_ += std::uint32_t(at);
            }
            length_ += std::uint32_t(plain - p);
            if (plain == end) {
                last_ = end[-1];
                break;
            }
            p = plain;
            const char16_t c = *p;
            const char16_t before = p > start ? p[-1] : last_;
            if (c == u'\n') {
                if (lineLengths_)
                    lineLengths_->push_back(length_);
                length_ = 0;
                sinceCut_ = 0;
                if (join_ && ++lines_ % kLinesPerBlock != 0 && before != u'\r')
                    *p = QChar::LineSeparator;
            } else {
                // Never between the halves of a surrogate pair.
                if (sinceCut_ >= kSoftBreakEvery && !QChar::isLowSurrogate(c)) {
                    cuts_.push_back(p - start);
                    sinceCut_ = 0;
                }
                ++sinceCut_;
                ++length_;
                unchanged_ = unchanged_ && keptAsIs(c);
            }
            last_ = c;
            ++p;
        }
        if (used_ >= kSlice)
            flush();
    }

    // Inserts what the slice holds so far.
    void flushNow() { flush(); }

    // Returns whether the document keeps the text as it is.
    bool finish() {
        flush();
        if (lineLengths_)
            lineLengths_->push_back(length_);
        return unchanged_;
    }
    qsizetype size() const { return size_; }

    static constexpr qsizetype kSlice = qsizetype(1) << 20;

private:
    void flush() {
        if (used_ == 0)
            return;
        if (cuts_.empty() && !continuing_) {
            const qsizetype capacity = slice_.size();
            slice_.resize(used_);
            cursor_.insertText(slice_);
            slice_.resize(capacity);
        } else {
            qsizetype from = 0;
            for (const qsizetype cut : cuts_) {
                insertPiece(QStringView(slice_).mid(from, cut - from));
                if (softBreaks_)
                    softBreaks_->push_back(cursor_.position());
                cursor_.insertBlock(continuingFormat(cursor_.blockFormat(), true));
                continuing_ = true;
                from = cut;
            }
            insertPiece(QStringView(slice_).mid(from, used_ - from));
            cuts_.clear();
        }
        used_ = 0;
    }

    // Inserts text without cuts; its first break of a block, in a block
    // that continues a line, makes a block that does not.
    void insertPiece(QStringView piece) {
        if (continuing_) {
            const auto at = std::find_if(piece.begin(), piece.end(), [](QChar c) { return startsBlock(c.unicode()); });
            if (at == piece.end()) {
                cursor_.insertText(piece.toString());
                return;
            }
            qsizetype lineBreak = at - piece.begin();
            cursor_.insertText(piece.left(lineBreak).toString());
            // A carriage return and a line feed are one break to Qt.
            if (piece[lineBreak] == u'\r' && lineBreak + 1 < piece.size() && piece[lineBreak + 1] == u'\n')
                ++lineBreak;
            cursor_.insertBlock(continuingFormat(cursor_.blockFormat(), false));
            continuing_ = false;
            piece = piece.mid(lineBreak + 1);
        }
        if (!piece.isEmpty())
            cursor_.insertText(piece.toString());
    }

    QTextCursor& cursor_;
    std::vector<std::uint32_t>* lineLengths_;
    std::vector<int>* softBreaks_;
    QString slice_;
    // Where in the slice long lines are cut, in order.
    std::vector<qsizetype> cuts_;
    bool join_;
    // The cursor's block continues a line.
    bool continuing_;
    // Characters since the last cut, or since the line or block began.
    qsizetype sinceCut_;
    qsizetype used_ = 0;
    qsizetype size_ = 0;
    bool unchanged_ = true;
    int lines_ = 0;
    std::uint32_t length_ = 0;
    char16_t last_ = 0;  // the character before the slice
};

}  // namespace

namespace {

void feed(GroupedInsert& insert, QStringView text) {
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype lineFeed = text.indexOf(u'\n', std::min(at + GroupedInsert::kSlice, text.size() - 1));
        const qsizetype end = lineFeed < 0 ? text.size() : lineFeed + 1;
        std::copy(text.utf16() + at, text.utf16() + end, insert.room(end - at));
        insert.wrote(end - at);
        at = end;
    }
}

}  // namespace

bool insertGrouped(QTextCursor& cursor, QStringView text, std::vector<std::uint32_t>* lineLengths,
                   std::vector<int>* softBreaks) {
    const bool join = text.size() >= kGroupedFrom;
    if (!join && !hasLongLine(text)) {
        cursor.insertText(text.toString());
        if (lineLengths)
            *lineLengths = lineLengthsOf(text);
        return storedUnchanged(text);
    }
    GroupedInsert insert(cursor, lineLengths, softBreaks, join);
    feed(insert, text);
    return insert.finish();
}

void insertEdit(QTextCursor& cursor, QStringView text, std::vector<int>* softBreaks) {
    if (!continuesLine(cursor.block()) && !hasLongLine(text)) {
        cursor.insertText(text.toString());
        return;
    }
    GroupedInsert insert(cursor, nullptr, softBreaks, false);
    feed(insert, text);
    insert.finish();
}

bool insertGroupedUtf8(QTextCursor& cursor, std::string_view utf8, std::vector<std::uint32_t>* lineLengths,
                       qsizetype* size, std::vector<int>* softBreaks, std::vector<PanelContent::Run>* runs) {
    if (utf8.size() < std::size_t(kGroupedFrom)) {
        const QString text = fromUtf8(utf8);
        *size = text.size();
        if (runs && !utf8.empty())
            runs->push_back({utf8.size(), text.size()});
        return insertGrouped(cursor, text, lineLengths, softBreaks);
    }
    GroupedInsert insert(cursor, lineLengths, softBreaks, true);
    // Cut after line feeds, which never fall inside a character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t lineFeed = utf8.find('\n', std::min(at + std::size_t(GroupedInsert::kSlice), utf8.size() - 1));
        const std::size_t end = lineFeed == std::string_view::npos ? utf8.size() : lineFeed + 1;
        // A byte of UTF-8 never makes more than one UTF-16 unit.
        char16_t* const out = insert.room(qsizetype(end - at));
        QChar* const written =
            decoder.appendToBuffer(reinterpret_cast<QChar*>(out), QByteArrayView(utf8.data() + at, qsizetype(end - at)));
        const qsizetype units = reinterpret_cast<char16_t*>(written) - out;
        insert.wrote(units);
        if (runs)
            runs->push_back({end - at, units});
        at = end;
    }
    *size = insert.size();
    return insert.finish();
}

struct GroupedUtf8Placer::State {
    QTextCursor cursor;
    std::string_view utf8;
    std::vector<std::uint32_t>* lineLengths;
    std::vector<int>* softBreaks;
    std::vector<PanelContent::Run>* runs;
    std::optional<GroupedInsert> insert;
    QStringDecoder decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
    std::size_t at = 0;
    bool done = false;
    bool kept = true;
    qsizetype size = 0;
};

GroupedUtf8Placer::GroupedUtf8Placer(const QTextCursor& cursor, std::string_view utf8,
                                     std::vector<std::uint32_t>* lineLengths, std::vector<int>* softBreaks,
                                     std::vector<PanelContent::Run>* runs)
    : s_(new State{cursor, utf8, lineLengths, softBreaks, runs}) {}

GroupedUtf8Placer::~GroupedUtf8Placer() = default;

bool GroupedUtf8Placer::place(std::size_t bytes) {
    State& s = *s_;
    if (s.done)
        return true;
    if (s.utf8.size() < std::size_t(kGroupedFrom)) {
        // Small enough to go in at once, as insertGroupedUtf8 places it.
        s.kept = insertGroupedUtf8(s.cursor, s.utf8, s.lineLengths, &s.size, s.softBreaks, s.runs);
        s.at = s.utf8.size();
        s.done = true;
        return true;
    }
    if (!s.insert)
        s.insert.emplace(s.cursor, s.lineLengths, s.softBreaks, true);
    const std::string_view utf8 = s.utf8;
    const std::size_t piece = std::clamp<std::size_t>(bytes, 1, std::size_t(GroupedInsert::kSlice));
    // Cut after a line feed, which never falls inside a character.
    const std::size_t lineFeed = utf8.find('\n', std::min(s.at + piece, utf8.size() - 1));
    const std::size_t end = lineFeed == std::string_view::npos ? utf8.size() : lineFeed + 1;
    char16_t* const out = s.insert->room(qsizetype(end - s.at));
    QChar* const written = s.decoder.appendToBuffer(reinterpret_cast<QChar*>(out),
                                                    QByteArrayView(utf8.data() + s.at, qsizetype(end - s.at)));
    const qsizetype units = reinterpret_cast<char16_t*>(written) - out;
    s.insert->wrote(units);
    if (s.runs)
        s.runs->push_back({end - s.at, units});
    s.at = end;
    if (s.at < utf8.size()) {
        s.insert->flushNow();
        return false;
    }
    s.size = s.insert->size();
    s.kept = s.insert->finish();
    s.done = true;
    return true;
}

std::size_t GroupedUtf8Placer::placedBytes() const { return s_->at; }
qsizetype GroupedUtf8Placer::size() const { return s_->size; }
bool GroupedUtf8Placer::keptAsIs() const { return s_->kept; }

}  // namespace lumeridge
