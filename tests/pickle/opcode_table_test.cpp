// The one opcode table against CPython's own (pickletools.opcodes, written
// to tests/data/pickle/opcodes.tsv by opcode_table.py), and the reader and
// the safety scan, which walk pickles through one opcode stream, wording
// each kind of damage alike.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "core/literal/parser.h"
#include "core/pickle/opcodes.h"
#include "core/pickle/pickle_scan.h"
#include "core/pickle/reader.h"
#include "core/pickle/writer.h"
#include "core/value/python_ops.h"

namespace lumeridge::core {
namespace {

using namespace std::string_literals;
using pickle_op::Arg;

// How each of pickletools' argument types is laid out in the data.
Arg layout_of(const std::string& pickletools_arg) {
    static const std::map<std::string, Arg> kLayouts = {
        {"-", Arg::None},
        {"decimalnl_short", Arg::Line},
        {"decimalnl_long", Arg::Line},
        {"floatnl", Arg::Line},
        {"stringnl", Arg::Line},
        {"stringnl_noescape", Arg::Line},
        {"unicodestringnl", Arg::Line},
        {"stringnl_noescape_pair", Arg::TwoLines},
        {"uint1", Arg::U1},
        {"uint2", Arg::U2},
        {"uint4", Arg::U4},
        {"uint8", Arg::U8},
        {"int4", Arg::I4},
        {"float8", Arg::F8},
        {"long1", Arg::Len1},
        {"string1", Arg::Len1},
        {"bytes1", Arg::Len1},
        {"unicodestring1", Arg::Len1},
        {"long4", Arg::SignedLen4},
        {"string4", Arg::SignedLen4},
        {"bytes4", Arg::Len4},
        {"unicodestring4", Arg::Len4},
        {"bytes8", Arg::Len8},
        {"unicodestring8", Arg::Len8},
        {"bytearray8", Arg::Len8},
    };
    auto it = kLayouts.find(pickletools_arg);
    if (it == kLayouts.end()) {
        ADD_FAILURE() << "no layout for pickletools' argument type " << pickletools_arg;
        return Arg::None;
    }
    return it->second;
}

TEST(OpcodeTable, MatchesPickletools) {
    std::ifstream in(LUMERIDGE_TEST_DATA "/pickle/opcodes.tsv");
    ASSERT_TRUE(in) << "opcodes.tsv is missing";
    std::set<int> listed;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, byte, arg;
        int protocol = -1;
        fields >> name >> byte >> protocol >> arg;
        SCOPED_TRACE(line);
        const int code = std::stoi(byte, nullptr, 16);
        listed.insert(code);
        const pickle_op::OpInfo* op = pickle_op::op_info(static_cast<std::uint8_t>(code));
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->name, name);
        EXPECT_EQ(op->code, code);
        EXPECT_EQ(op->protocol, protocol);
        EXPECT_EQ(op->arg, layout_of(arg));
    }
    EXPECT_FALSE(listed.empty());
    for (const pickle_op::OpInfo& op : pickle_op::op_table()) EXPECT_TRUE(listed.count(op.code)) << op.name;
    for (int code = 0; code < 256; ++code) {
        if (!listed.count(code)) {
            EXPECT_EQ(pickle_op::op_info(static_cast<std::uint8_t>(code)), nullptr) << code;
        }
    }
}

TEST(OpcodeTable, ScanReportsTheProtocolOfTheOpcodesUsed) {
    const std::pair<std::string, int> cases[] = {
        {"(d.", 0}, {"I1\n.", 0}, {"}.", 1}, {"K\x01.", 1}, {"\x80\x02}.", 2},
        {"C\x00."s, 3}, {"\x8f.", 4}, {"\x97.", 5},
    };
    for (const auto& [data, protocol] : cases) {
        SCOPED_TRACE(testing::PrintToString(data));
        EXPECT_EQ(scan_pickle(data, false).protocol, protocol);
    }
}

TEST(OpcodeTable, WriterUsesOnlyOpcodesOfItsProtocol) {
    // Every kind the writer stores, with integers of each width and lists
    // and dicts long enough to be written in several batches.
    std::string text = "{'t': (1, (2,), (3, 4), (5, 6, 7), (8, 9, 10, 11)), 'l': [None, True, False, 1.5, 2j],"
                       " 'n': [0, 255, 65535, -1, 1099511627776, -" + std::string(40, '9') + ", " +
                       std::string(700, '7') + "], 's': {1, 2}, 'b': [b'', b'" +
                       std::string(300, 'x') + "'], 'u': 'caf\\u00e9', 'big': [";
    for (int k = 0; k < 1500; ++k) text += std::to_string(k) + ",";
    text += "], 'd': {";
    for (int k = 0; k < 1500; ++k) text += std::to_string(k) + ": None,";
    text += "}}\n";
    Arena arena;
    Value* value = parse_literal(text, arena);
    Value* frozen = arena.frozenset();
    set_add(*frozen, arena.integer(std::int64_t{3}));
    dict_set(*value, arena.str("f"), frozen);
    dict_set(*value, arena.str("a"), arena.bytearray("ab"));
    const std::string data = write_pickle(*value);
    PickleScan scan = scan_pickle(data, true);
    EXPECT_EQ(scan.protocol, pickle_op::kWriteProtocol);
    std::set<std::string> used;
    for (const ScannedOp& op : scan.ops) used.insert(op.name);
    for (const char* name : {"LONG1", "LONG4", "APPENDS", "SETITEMS", "TUPLE", "BINBYTES", "BINPUT"})
        EXPECT_TRUE(used.count(name)) << name;
}

TEST(OpcodeStream, ReaderAndScanWordEachFaultAlike) {
    const std::string cases[] = {
        "",
        "\x80\x02N",                            // no STOP
        "X\x05\x00\x00\x00ab."s,                // the text runs past the end
        "N\xff."s,                              // no such opcode
        "S'abc",                                // the line never ends
        "NT\xff\xff\xff\xff."s,                 // a negative count
        "\x80\x04\x95\x09\x00\x00\x00\x00\x00\x00\x00N."s,  // the frame runs past the end
        "Ng x\n."s,                             // a memo index that is no number
        "Nh\x03."s,                             // a memo index never stored
        "R.",                                   // nothing to call
        "N(R.",                                 // nothing above the MARK
        "Ne.",                                  // no MARK
        "N(o.",                                 // no class after the MARK
        "N)\x93.",                              // STACK_GLOBAL of no texts
    };
    for (const std::string& data : cases) {
        SCOPED_TRACE(testing::PrintToString(data));
        std::string read_says, scan_says;
        Arena arena;
        try {
            read_pickle(data, arena);
        } catch (const PickleError& e) {
            read_says = e.what();
        }
        try {
            scan_pickle(data, false);
        } catch (const PickleError& e) {
            scan_says = e.what();
        }
        EXPECT_FALSE(read_says.empty());
        EXPECT_EQ(scan_says, read_says);
    }
}

}  // namespace
}  // namespace lumeridge::core
