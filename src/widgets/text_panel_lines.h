#pragma once
// The text panel's lines as its document holds them.
//
// A line of the text is a block of the document, or part of one: a large
// text is placed with many lines to a block, joined by Qt's line separator,
// because Qt spends microseconds on every block it makes, which for a file
// of a million lines is seconds before anything shows. The document's plain
// text reads the separators back as line breaks, so the text is the same
// either way; only the blocks differ.
//
// A line far longer than a screen is cut the other way: into blocks of
// kSoftBreakEvery characters, each after the first marked as continuing the
// line before it. Qt lays out, itemizes and shapes a block whole on every
// change to it, so the work of a key press grows with its block; a line cut
// so costs a key press the same whatever its length. Those blocks' breaks
// are no line breaks of the text: the panel leaves them out of its content
// and its positions (see TextPanel), and shows them as wrap points.

#include <QString>
#include <QStringView>

#include <climits>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "widgets/text_panel_content.h"

class QTextBlock;
class QTextBlockFormat;
class QTextCursor;
class QTextDocument;

namespace lumeridge {

// What QTextDocument::toPlainText makes of one of the document's characters:
// its own separators become line breaks, a no-break space a space.
char16_t plainTextForm(char16_t c);

// The length of each line of `text`, split where its plain text has a line
// break.
std::vector<std::uint32_t> lineLengthsOf(QStringView text);

// Whether lines of these lengths, each but the last followed by a line
// break, are as long as the document's text; false for none.
bool linesSpanDocument(std::span<const std::uint32_t> lineLengths, const QTextDocument& document);

// The lengths of the document's lines.
std::vector<std::uint32_t> documentLineLengths(const QTextDocument& document);

// The document's characters from `from` up to, not including, `to`, as the
// document holds them (a block's end is a paragraph separator).
QString documentText(const QTextDocument& document, int from, int to);

// Lines joined per block when a large text is placed in the panel.
inline constexpr int kLinesPerBlock = 64;
// Texts of fewer characters keep a block per line.
inline constexpr qsizetype kGroupedFrom = 65536;

// Lines longer than this are cut into blocks this long. A key press in such
// a block costs the GUI thread about 3 ms, most of it laying the block out
// again; twice as long a block costs twice that.
inline constexpr qsizetype kSoftBreakEvery = 4096;

// The longest text the panel places, in UTF-16 units: Qt's document counts
// its positions in int, and each cut of a long line and the document's
// final block end take a position more.
inline constexpr qsizetype kLongestText = qsizetype(INT_MAX - 1) / (kSoftBreakEvery + 1) * kSoftBreakEvery;

// Whether `block` goes on the line of the block before it: the break
// between them is none of the text's.
bool continuesLine(const QTextBlock& block);
// `format` marked, or no longer marked, as continuing the line before.
QTextBlockFormat continuingFormat(QTextBlockFormat format, bool continues);

// Inserts `text` at `cursor`, all but every kLinesPerBlock-th of its line
// breaks as line separators when it is large, a slice at a time so that no
// copy of the whole text is made; lines longer than kSoftBreakEvery are cut
// into blocks. Returns whether the document keeps the text as it is,
// character by character (no carriage return, nothing plainTextForm
// changes), apart from those cuts. Puts the lengths of its lines, split at
// line feeds, in `lineLengths` if given, and appends the document positions
// of the cuts' separators, in order, to `softBreaks` if given.
bool insertGrouped(QTextCursor& cursor, QStringView text, std::vector<std::uint32_t>* lineLengths = nullptr,
                   std::vector<int>* softBreaks = nullptr);
// The same for a text given as UTF-8, decoded a slice at a time; `size`
// receives its length in UTF-16 units, and `runs`, if given, the slices'
// lengths in bytes and in UTF-16 units.
bool insertGroupedUtf8(QTextCursor& cursor, std::string_view utf8, std::vector<std::uint32_t>* lineLengths,
                       qsizetype* size, std::vector<int>* softBreaks = nullptr,
                       std::vector<PanelContent::Run>* runs = nullptr);
// insertGroupedUtf8 spread over several calls, so that the caller can serve
// events between them: each place() inserts the next part of the text at
// the cursor, and the document is as insertGroupedUtf8 leaves it once the
// last part is in. `utf8` and the vectors must outlive the placer.
class GroupedUtf8Placer {
public:
    GroupedUtf8Placer(const QTextCursor& cursor, std::string_view utf8, std::vector<std::uint32_t>* lineLengths,
                      std::vector<int>* softBreaks, std::vector<PanelContent::Run>* runs);
    ~GroupedUtf8Placer();
    GroupedUtf8Placer(const GroupedUtf8Placer&) = delete;
    GroupedUtf8Placer& operator=(const GroupedUtf8Placer&) = delete;

    // Inserts about `bytes` more of the text, up to a line feed; true once
    // all of it is in.
    bool place(std::size_t bytes);
    // How many of the text's bytes are in.
    std::size_t placedBytes() const;
    // Once all of it is in: its length in UTF-16 units, and whether the
    // document keeps it as it is (what insertGroupedUtf8 returns).
    qsizetype size() const;
    bool keptAsIs() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

// Inserts `text` at `cursor` as an edit, a line break for each of its own
// and long lines cut as insertGrouped cuts them, with the cuts' positions
// appended to `softBreaks`. A break of the text never continues a line,
// even where the cursor's block does (Qt would give the new block the
// cursor's block format).
void insertEdit(QTextCursor& cursor, QStringView text, std::vector<int>* softBreaks = nullptr);

}  // namespace lumeridge
