// The shared UTF-8 arithmetic, against sequences written out by hand.

#include <gtest/gtest.h>

#include <string>

#include "core/utf8.h"

namespace lumeridge::core {
namespace {

// a, é (2 bytes), € (3), 😀 (4), a surrogate in its 3-byte form.
const std::string kText = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xed\xa0\x80";

TEST(Utf8Test, CountsAgreeWithTheCharactersWrittenOut) {
    EXPECT_EQ(count_code_points(kText.data(), kText.size()), 5u);
    std::uint32_t units = 0;
    for (const char c : kText)
        units += utf16_units_of_byte(static_cast<unsigned char>(c));
    EXPECT_EQ(units, 6u);  // the emoji is a surrogate pair
}

TEST(Utf8Test, DecodingWalksEachCharacterWhole) {
    const char32_t expected[] = {U'a', U'\u00e9', U'\u20ac', U'\U0001F600', char32_t(0xD800)};
    std::size_t at = 0;
    for (const char32_t cp : expected) {
        int length = 0;
        EXPECT_EQ(decode_utf8(reinterpret_cast<const unsigned char*>(kText.data() + at), length), cp);
        std::string again;
        append_utf8(again, cp);
        EXPECT_EQ(again, kText.substr(at, std::size_t(length)));
        at += std::size_t(length);
    }
    EXPECT_EQ(at, kText.size());
}

TEST(Utf8Test, CharacterStartBacksOffContinuationBytesOnly) {
    struct Case {
        std::size_t pos, start;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{5, 3}, Case{6, 6}, Case{9, 6}, Case{10, 10}})
        EXPECT_EQ(code_point_start(kText, c.pos), c.start) << c.pos;
    // Never more than three bytes back, whatever precedes.
    EXPECT_EQ(code_point_start(std::string(6, '\x80'), 5), 2u);
}

TEST(Utf8Test, StrictSequencesRefuseWhatPythonRefuses) {
    char32_t cp = 0;
    EXPECT_EQ(utf8_sequence(kText, 6, cp), 4u);
    EXPECT_EQ(cp, U'\U0001F600');
    for (const std::string bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80"})
        EXPECT_EQ(utf8_sequence(bad, 0, cp), 0u) << bad.size();
}

}  // namespace
}  // namespace lumeridge::core
