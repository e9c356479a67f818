/*
 * Holds the table of pickle opcodes and an index of it by opcode byte, both fixed at compile time.
 * Each row gives an opcode's byte, name, argument layout and the protocol that introduced it; the
 * stream decodes arguments by the layout and refuses opcodes above its highest protocol. The index
 * points into the table instead of copying rows, so the two can't disagree.
 */
#include "core/pickle/opcodes.h"

#include <array>

namespace lumeridge::core::pickle_op {

namespace {

// A wrong layout makes the stream cut every later opcode at the wrong byte, so a row's third
// column matters most. With a highest protocol of 3, FRAME's 4 makes its byte an unknown opcode.
constexpr OpInfo kOps[] = {
    {MARK, "MARK", Arg::None, 0},
    {STOP, "STOP", Arg::None, 0},
    {POP, "POP", Arg::None, 0},
    {POP_MARK, "POP_MARK", Arg::None, 1},
    {DUP, "DUP", Arg::None, 0},
    {FLOAT, "FLOAT", Arg::Line, 0},
    {INT, "INT", Arg::Line, 0},
    {BININT, "BININT", Arg::I4, 1},
    {BININT1, "BININT1", Arg::U1, 1},
    {LONG, "LONG", Arg::Line, 0},
    {BININT2, "BININT2", Arg::U2, 1},
    {NONE, "NONE", Arg::None, 0},
    {PERSID, "PERSID", Arg::Line, 0},
    {BINPERSID, "BINPERSID", Arg::None, 1},
    {REDUCE, "REDUCE", Arg::None, 0},
    {STRING, "STRING", Arg::Line, 0},
    {BINSTRING, "BINSTRING", Arg::SignedLen4, 1},
    {SHORT_BINSTRING, "SHORT_BINSTRING", Arg::Len1, 1},
    {UNICODE, "UNICODE", Arg::Line, 0},
    {BINUNICODE, "BINUNICODE", Arg::Len4, 1},
    {APPEND, "APPEND", Arg::None, 0},
    {BUILD, "BUILD", Arg::None, 0},
    {GLOBAL, "GLOBAL", Arg::TwoLines, 0},
    {DICT, "DICT", Arg::None, 0},
    {EMPTY_DICT, "EMPTY_DICT", Arg::None, 1},
    {APPENDS, "APPENDS", Arg::None, 1},
    {GET, "GET", Arg::Line, 0},
    {BINGET, "BINGET", Arg::U1, 1},
    {INST, "INST", Arg::TwoLines, 0},
    {LONG_BINGET, "LONG_BINGET", Arg::U4, 1},
    {LIST, "LIST", Arg::None, 0},
    {EMPTY_LIST, "EMPTY_LIST", Arg::None, 1},
    {OBJ, "OBJ", Arg::None, 1},
    {PUT, "PUT", Arg::Line, 0},
    {BINPUT, "BINPUT", Arg::U1, 1},
    {LONG_BINPUT, "LONG_BINPUT", Arg::U4, 1},
    {SETITEM, "SETITEM", Arg::None, 0},
    {TUPLE, "TUPLE", Arg::None, 0},
    {EMPTY_TUPLE, "EMPTY_TUPLE", Arg::None, 1},
    {SETITEMS, "SETITEMS", Arg::None, 1},
    {BINFLOAT, "BINFLOAT", Arg::F8, 1},
    {PROTO, "PROTO", Arg::U1, 2},
    {NEWOBJ, "NEWOBJ", Arg::None, 2},
    {EXT1, "EXT1", Arg::U1, 2},
    {EXT2, "EXT2", Arg::U2, 2},
    {EXT4, "EXT4", Arg::I4, 2},
    {TUPLE1, "TUPLE1", Arg::None, 2},
    {TUPLE2, "TUPLE2", Arg::None, 2},
    {TUPLE3, "TUPLE3", Arg::None, 2},
    {NEWTRUE, "NEWTRUE", Arg::None, 2},
    {NEWFALSE, "NEWFALSE", Arg::None, 2},
    {LONG1, "LONG1", Arg::Len1, 2},
    {LONG4, "LONG4", Arg::SignedLen4, 2},
    {BINBYTES, "BINBYTES", Arg::Len4, 3},
    {SHORT_BINBYTES, "SHORT_BINBYTES", Arg::Len1, 3},
    {SHORT_BINUNICODE, "SHORT_BINUNICODE", Arg::Len1, 4},
    {BINUNICODE8, "BINUNICODE8", Arg::Len8, 4},
    {BINBYTES8, "BINBYTES8", Arg::Len8, 4},
    {EMPTY_SET, "EMPTY_SET", Arg::None, 4},
    {ADDITEMS, "ADDITEMS", Arg::None, 4},
    {FROZENSET, "FROZENSET", Arg::None, 4},
    {NEWOBJ_EX, "NEWOBJ_EX", Arg::None, 4},
    {STACK_GLOBAL, "STACK_GLOBAL", Arg::None, 4},
    {MEMOIZE, "MEMOIZE", Arg::None, 4},
    {FRAME, "FRAME", Arg::U8, 4},
    {BYTEARRAY8, "BYTEARRAY8", Arg::Len8, 5},
    {NEXT_BUFFER, "NEXT_BUFFER", Arg::None, 5},
    {READONLY_BUFFER, "READONLY_BUFFER", Arg::None, 5},
};

// Bytes without a row keep the null that {} gives them. Row order doesn't matter here, but two
// rows with the same code would silently leave only the later one reachable.
constexpr std::array<const OpInfo*, 256> by_byte() {
    std::array<const OpInfo*, 256> table{};
    for (const OpInfo& op : kOps) table[op.code] = &op;
    return table;
}

}  // namespace

// constinit makes the compiler refuse any initialisation at run time, so the index is ready even
// for other files' static initialisers. Its pointers stay good because kOps lives as long as the
// program.
constinit const std::array<const OpInfo*, 256> detail::kOpByByte = by_byte();

// A view of the rows in the order written above, without the gaps of the byte index.
std::span<const OpInfo> op_table() { return kOps; }

}  // namespace lumeridge::core::pickle_op
