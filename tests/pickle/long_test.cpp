// Integers of more than eight bytes, as LONG1 stores them: little-endian two's
// complement in as few bytes as hold the sign. The rows sit on the edges of
// whole 64-bit words, where a negative number's top byte is 0x80 or 0xff.
// The writer writes each row's number as those same bytes, as CPython does,
// and switches to LONG4 past 255 bytes.
#include <gtest/gtest.h>

#include <string>

#include "core/pickle/reader.h"
#include "core/pickle/writer.h"
#include "core/render/render.h"

using namespace lumeridge::core;

namespace {

std::string unhex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

struct Row {
    const char* bytes;
    const char* decimal;
};

const Row kRows[] = {
        {"000000000000000001", "18446744073709551616"},
        {"0000000000000000ff", "-18446744073709551616"},
        {"0100000000000000ff", "-18446744073709551615"},
        {"fffffffffffffffffe", "-18446744073709551617"},
        {"0000000000000000000000000000008000", "170141183460469231731687303715884105728"},
        {"00000000000000000000000000000080", "-170141183460469231731687303715884105728"},
        {"ffffffffffffffffffffffffffffff7fff", "-170141183460469231731687303715884105729"},
        {"ffffffffffffffffffffffffffffffff00", "340282366920938463463374607431768211455"},
        {"00000000000000000000000000000000ff", "-340282366920938463463374607431768211456"},
        {"01000000000000000000000000000000ff", "-340282366920938463463374607431768211455"},
        {"000000000000000000000000000000000000000000000080", "-3138550867693340381917894711603833208051177722232017256448"},
        {"ffffffffffffff7fff", "-9223372036854775809"},
        {"000000000000008000", "9223372036854775808"},
        {"000000000000000000ff", "-4722366482869645213696"},
        {"3930000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000ff", "-10715086071862673209484250490600018105614048117055336074437503883703510511249361224931983788156958581275946729175531468251871452856923140435984577574698574803934567774824230985421074605062371141877954182153046474983581941267398767559165543946077062914571196477686542167660429831652624386837205668057031"},
};

TEST(LongIntegers, ReadAsCPythonReadsThem) {
    for (const auto& row : kRows) {
        const std::string payload = unhex(row.bytes);
        const std::string pickle = std::string("\x80\x02\x8a") + static_cast<char>(payload.size()) + payload + ".";
        Arena arena;
        const Value* v = read_pickle(pickle, arena);
        EXPECT_EQ(render_panel_text(*v), row.decimal) << row.bytes;
    }
}

TEST(LongIntegers, WrittenAsCPythonWritesThem) {
    for (const auto& row : kRows) {
        Arena arena;
        const std::string payload = unhex(row.bytes);
        const std::string want = std::string("\x80\x03\x8a") + static_cast<char>(payload.size()) + payload + ".";
        EXPECT_EQ(write_pickle(*arena.integer(mpz_class(row.decimal))), want) << row.decimal;
    }
    // Around 2^2039, whose two's complement is 255 or 256 bytes long.
    const mpz_class edge = mpz_class(1) << 2039;
    const std::string zeros(254, '\0'), ones(254, '\xff');
    const struct {
        mpz_class value;
        std::string body;  // opcode, length and payload
    } edges[] = {
        {edge, std::string("\x8b\x00\x01\x00\x00", 5) + zeros + std::string("\x80\x00", 2)},
        {-edge, std::string("\x8a\xff") + zeros + "\x80"},
        {-edge - 1, std::string("\x8b\x00\x01\x00\x00", 5) + ones + "\x7f\xff"},
    };
    for (const auto& e : edges) {
        Arena arena;
        EXPECT_EQ(write_pickle(*arena.integer(e.value)), "\x80\x03" + e.body + ".") << e.value.get_str();
    }
}

}  // namespace
