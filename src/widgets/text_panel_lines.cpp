#include "widgets/text_panel_lines.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <bit>

#ifdef __SSE2__
#include <emmintrin.h>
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

bool storedUnchanged(QStringView text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c != u'\r' && plainTextForm(c.unicode()) == c.unicode(); });
}

namespace {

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

}  // namespace

bool insertGrouped(QTextCursor& cursor, QStringView text, std::vector<std::uint32_t>* lineLengths) {
    if (text.size() < kGroupedFrom) {
        cursor.insertText(text.toString());
        if (lineLengths)
            *lineLengths = lineLengthsOf(text);
        return storedUnchanged(text);
    }
    if (lineLengths)
        lineLengths->clear();
    // Slices end after a line break, so that a carriage return and the line
    // feed after it (one break to Qt) stay together.
    constexpr qsizetype kSlice = qsizetype(1) << 20;
    QString slice(kSlice, Qt::Uninitialized);
    qsizetype used = 0;
    auto flush = [&] {
        slice.resize(used);
        cursor.insertText(slice);
        slice.resize(std::max(kSlice, slice.capacity()));
        used = 0;
    };
    auto room = [&](qsizetype n) {
        if (slice.size() - used < n)  // a very long line
            slice.resize(std::max(2 * slice.size(), used + n));
        return reinterpret_cast<char16_t*>(slice.data()) + used;
    };

    bool unchanged = true;
    int lines = 0;
    std::uint32_t length = 0;
    const char16_t* const begin = text.utf16();
    const char16_t* const end = begin + text.size();
    for (const char16_t* p = begin; p < end;) {
        const char16_t* const plain = skipPlain(p, end);
        std::copy(p, plain, room(plain - p));
        used += plain - p;
        length += std::uint32_t(plain - p);
        if (plain == end)
            break;
        p = plain;
        char16_t c = *p;
        if (c == u'\n') {
            if (lineLengths)
                lineLengths->push_back(length);
            length = 0;
            if (++lines % kLinesPerBlock != 0 && !(p > begin && p[-1] == u'\r'))
                c = QChar::LineSeparator;
        } else {
            ++length;
            unchanged = unchanged && c != u'\r' && plainTextForm(c) == c;
        }
        *room(1) = c;
        ++used;
        if (*p++ == u'\n' && used >= kSlice)
            flush();
    }
    flush();
    if (lineLengths)
        lineLengths->push_back(length);
    return unchanged;
}

}  // namespace lumeridge
