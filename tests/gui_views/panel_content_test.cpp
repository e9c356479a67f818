// The text panel's own copy of its text: pieces edited in place, snapshots
// that edits leave alone, and its conversion to UTF-8.

#include <gtest/gtest.h>

#include <random>

#include "widgets/text_panel_content.h"

namespace lumeridge::testing {
namespace {

// Text with line breaks, non-ASCII letters and characters outside the BMP.
QString randomText(std::mt19937& rng, int length) {
    static const QString alphabet = QStringLiteral("ab c\n'é[{") + QString::fromUcs4(U"\U0001F600\U00010348");
    QString out;
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    while (out.size() < length) {
        const QChar c = alphabet[pick(rng)];
        if (c.isHighSurrogate())
            out += QStringView(alphabet).mid(alphabet.indexOf(c), 2);
        else if (!c.isLowSurrogate())
            out += c;
    }
    return out;
}

// A position that doesn't fall inside a surrogate pair, as edits never do.
qsizetype between(const QString& text, qsizetype at) {
    return at > 0 && at < text.size() && text[at].isLowSurrogate() ? at - 1 : at;
}

std::string utf8(const PanelText& text) {
    std::string out = "prefix:";
    text.appendUtf8(out);
    return out;
}

TEST(PanelContentTest, EditsAgreeWithTheSameEditsOnAString) {
    std::mt19937 rng(7);
    for (int round = 0; round < 4; ++round) {
        // A large first text, as an opened file is: one piece to begin with.
        QString expected = randomText(rng, 3 * PanelContent::kPieceSize + round * 1000);
        PanelContent content;
        content.assign(expected);
        for (int edit = 0; edit < 300; ++edit) {
            const qsizetype at = between(expected, std::uniform_int_distribution<qsizetype>(0, expected.size())(rng));
            const qsizetype end = between(
                expected, std::min(expected.size(), at + std::uniform_int_distribution<qsizetype>(0, 40)(rng)));
            // Mostly typing, now and then a paste of several pieces' worth.
            const int length = edit % 50 == 49 ? int(2.5 * PanelContent::kPieceSize)
                                                : std::uniform_int_distribution<int>(0, 3)(rng);
            const QString inserted = randomText(rng, length);
            expected.replace(at, end - at, inserted);
            content.replace(at, end - at, inserted);
            ASSERT_EQ(content.size(), expected.size()) << edit;
        }
        EXPECT_EQ(content.snapshot().toString(), expected);
        EXPECT_EQ(utf8(content.snapshot()), "prefix:" + expected.toStdString());
        EXPECT_EQ(content.toString(), expected);
        EXPECT_EQ(content.pieceCount(), 1u) << "joined into one piece";
    }
}

// A text placed from UTF-8 comes in runs; edits that cross them, and
// reads of any stretch, see the text the same edits make of a string.
TEST(PanelContentTest, ATextPlacedInRunsOfUtf8EditsAndReadsAsAString) {
    std::mt19937 rng(11);
    QString expected = randomText(rng, 5 * PanelContent::kPieceSize);
    const std::string whole = expected.toStdString();
    // Runs of a few thousand bytes, cut between characters.
    std::vector<PanelContent::Run> runs;
    for (std::size_t at = 0; at < whole.size();) {
        std::size_t end = std::min(whole.size(), at + 3000);
        while (end < whole.size() && (static_cast<unsigned char>(whole[end]) & 0xc0) == 0x80)
            ++end;
        runs.push_back({end - at, QString::fromStdString(whole.substr(at, end - at)).size()});
        at = end;
    }
    PanelContent content;
    content.assignUtf8(std::make_shared<const std::string>(whole), expected.size(), runs);
    ASSERT_EQ(content.pieceCount(), runs.size());
    for (int edit = 0; edit < 200; ++edit) {
        const qsizetype at = between(expected, std::uniform_int_distribution<qsizetype>(0, expected.size())(rng));
        const qsizetype end = between(
            expected, std::min(expected.size(), at + std::uniform_int_distribution<qsizetype>(0, 9000)(rng)));
        const QString inserted = randomText(rng, std::uniform_int_distribution<int>(0, 3)(rng));
        expected.replace(at, end - at, inserted);
        content.replace(at, end - at, inserted);
        ASSERT_EQ(content.size(), expected.size()) << edit;
        const qsizetype from = between(expected, std::uniform_int_distribution<qsizetype>(0, expected.size())(rng));
        const qsizetype to = between(expected, std::min(expected.size(), from + 5000));
        ASSERT_EQ(content.snapshot().between(from, to), expected.mid(from, to - from)) << edit;
    }
    QString viewed;
    content.snapshot().forEachPiece([&](QStringView piece) { viewed += piece; });
    EXPECT_EQ(viewed, expected);
    EXPECT_EQ(utf8(content.snapshot()), "prefix:" + expected.toStdString());
}

TEST(PanelContentTest, AUtf8TextIsMeasuredInUtf16Units) {
    struct Case {
        const char* utf8;
        qsizetype limit;
        bool within;
    };
    const Case cases[] = {
        {"abcd", 4, true},
        {"abcde", 4, false},
        {"\xc3\xa9\xc3\xa9\xc3\xa9", 3, true},         // three 2-byte letters: 3 units in 6 bytes
        {"\xe6\x9d\xb1\xe4\xba\xac", 2, true},         // two 3-byte letters
        {"\xe6\x9d\xb1\xe4\xba\xac", 1, false},
        {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80", 4, true},  // two outside the BMP: a pair each
        {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80", 3, false},
        {"", 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf16SizeAtMost(c.utf8, c.limit), c.within) << c.utf8 << " within " << c.limit;
        EXPECT_EQ(utf16Size(c.utf8), QString::fromUtf8(c.utf8).size()) << c.utf8;
    }
}

TEST(PanelContentTest, ASnapshotKeepsTheTextOfItsMoment) {
    const QString text = QString(PanelContent::kPieceSize * 2, QLatin1Char('x'));
    PanelContent content;
    content.assign(text);
    const PanelText before = content.snapshot();
    content.replace(10, 5, u"abc");
    content.replace(text.size() - 2, 0, u"\n");
    EXPECT_EQ(before.toString(), text);
    EXPECT_EQ(content.snapshot().toString(),
              QString(text).replace(10, 5, QStringLiteral("abc")).insert(text.size() - 2, QLatin1Char('\n')));
}

TEST(PanelContentTest, EditsPastTheEndAreClamped) {
    PanelContent content;
    content.replace(0, 0, u"");
    EXPECT_EQ(content.size(), 0);
    content.replace(5, 3, u"ab");  // into an empty text: appended
    content.replace(1, 100, u"c");
    content.replace(-4, 0, u"z");
    EXPECT_EQ(content.toString(), "zac");
}

TEST(PanelContentTest, MatchesComparesAcrossPieces) {
    PanelContent content;
    content.assign(QString(PanelContent::kPieceSize * 3, QLatin1Char('a')));
    const qsizetype middle = PanelContent::kPieceSize * 3 / 2;
    content.replace(middle, 0, u"xyz");  // now several pieces around the edit
    ASSERT_GT(content.pieceCount(), 1u);
    EXPECT_TRUE(content.matches(middle - 2, u"aaxyzaa"));
    EXPECT_FALSE(content.matches(middle - 2, u"aaxyzab"));
    EXPECT_TRUE(content.matches(0, u""));
    EXPECT_FALSE(content.matches(content.size() - 1, u"aa")) << "runs past the end";
}

}  // namespace
}  // namespace lumeridge::testing
