// The UTF-8 check and the Latin-1 encoder, with each case placed at many
// offsets among ASCII and two-byte characters, so that it meets both the
// word-at-a-time paths and the byte-at-a-time ones at every position.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/error.h"
#include "core/pickle/text_codecs.h"

namespace lumeridge::core::pickle_text {
namespace {

// The count is in characters, not bytes: seven of the two-byte é put the case at byte 14, seven of
// the letter a at byte 7.
std::string padding(int count, bool latin) {
    std::string s;
    for (int k = 0; k < count; ++k) s += latin ? "\xc3\xa9" : "a";
    return s;
}

TEST(TextCodecs, Utf8CheckAsCPythonsSurrogatepass) {
    struct Case {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"\xc2\x80", true},
        {"\xc3\xbf", true},
        {"\xdf\xbf", true},
        {"\xe0\xa0\x80", true},
        {"\xed\xa0\x80", true},  // a lone surrogate passes
        {"\xef\xbf\xbf", true},
        {"\xf0\x90\x80\x80", true},
        {"\xf4\x8f\xbf\xbf", true},
        {"\x80", false},
        {"\xc0\x80", false},
        {"\xc1\xbf", false},
        {"\xc2", false},
        {"\xc2\x41", false},
        {"\xc3\xa9\x80", false},
        {"\xe0\x80\x80", false},
        {"\xe0\x9f\xbf", false},
        {"\xe1\x80", false},
        {"\xf0\x8f\xbf\xbf", false},
        {"\xf4\x90\x80\x80", false},
        {"\xf5\x80\x80\x80", false},
        {"\xff", false},
    };
    // Each case meets 2 * 8 * 5 = 80 placements. Both paddings are valid and begin with a byte
    // that cannot continue a character, so a truncated case such as \xc2 stays invalid whatever
    // follows it.
    for (const Case& c : cases)
        for (bool latin : {false, true})
            for (int before : {0, 1, 7, 8, 15, 16, 17, 40})
                for (int after : {0, 1, 9, 16, 33}) {
                    const std::string s = padding(before, latin) + c.bytes + padding(after, latin);
                    EXPECT_EQ(valid_utf8(s), c.valid) << c.bytes << " " << latin << " " << before << " " << after;
                }
}

TEST(TextCodecs, Latin1BytesComeBackFromTheirText) {
    // The fixed seed gives each run the same bytes.
    std::mt19937 rng(5);
    for (int length = 0; length < 200; ++length)
        for (int high : {0, 1, 4}) {  // no, some, and mostly high bytes
            std::string bytes;
            for (int k = 0; k < length; ++k) {
                auto b = static_cast<unsigned char>(rng());
                // The whole || expression is the condition of the ?:. So high == 0 clears every
                // top bit, high == 1 spares only positions 0, 5, 10 and so on, and high == 4
                // leaves the random byte as it is.
                bytes += static_cast<char>(high == 0 || (high == 1 && k % 5) ? b & 0x7F : b);
            }
            std::string text;
            // Without the cast, a byte such as 0xE9 would be a negative number where char is
            // signed, not code point 233.
            for (const char b : bytes)
                append_utf8(text, static_cast<unsigned char>(b));
            ASSERT_TRUE(valid_utf8(text));
            EXPECT_EQ(utf8_to_latin1(text), bytes) << length << " " << high;
        }
}

// The first case is U+0100, one past the last Latin-1 character. All four are valid UTF-8, so only
// their range can be the reason for the Error.
TEST(TextCodecs, CharactersPastLatin1AreRefusedAnywhere) {
    for (const char* wide : {"\xc4\x80", "\xdf\xbf", "\xe2\x82\xac", "\xf0\x9f\x98\x80"})
        for (bool latin : {false, true})
            for (int before : {0, 1, 7, 8, 9, 16, 30})
                for (int after : {0, 1, 8, 20}) {
                    const std::string s = padding(before, latin) + wide + padding(after, latin);
                    EXPECT_THROW(utf8_to_latin1(s), Error) << before << " " << after;
                }
}

}  // namespace
}  // namespace lumeridge::core::pickle_text
