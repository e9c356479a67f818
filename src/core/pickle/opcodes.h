/*
 * Gives names to pickle's opcode bytes and sets the limits for the protocols read and written. The
 * enum is unscoped, so after a using-directive the bare names serve as case labels against a raw
 * std::uint8_t, with no cast.
 */
#pragma once
// The opcode bytes of pickle protocols 0 to 4; the enumerator values are the
// bytes themselves, so the reader switches on the raw byte.

#include <cstdint>

namespace lumeridge::core::pickle_op {

enum Op : std::uint8_t {
    // Protocol 0 and 1
    MARK = '(',
    STOP = '.',
    POP = '0',
    POP_MARK = '1',
    DUP = '2',
    FLOAT = 'F',
    INT = 'I',
    BININT = 'J',
    BININT1 = 'K',
    LONG = 'L',
    BININT2 = 'M',
    NONE = 'N',
    PERSID = 'P',
    BINPERSID = 'Q',
    REDUCE = 'R',
    STRING = 'S',
    BINSTRING = 'T',
    SHORT_BINSTRING = 'U',
    UNICODE = 'V',
    BINUNICODE = 'X',
    APPEND = 'a',
    BUILD = 'b',
    GLOBAL = 'c',
    DICT = 'd',
    EMPTY_DICT = '}',
    APPENDS = 'e',
    GET = 'g',
    BINGET = 'h',
    INST = 'i',
    LONG_BINGET = 'j',
    LIST = 'l',
    EMPTY_LIST = ']',
    OBJ = 'o',
    PUT = 'p',
    BINPUT = 'q',
    LONG_BINPUT = 'r',
    SETITEM = 's',
    TUPLE = 't',
    EMPTY_TUPLE = ')',
    SETITEMS = 'u',
    BINFLOAT = 'G',
    // Protocol 2
    PROTO = 0x80,
    NEWOBJ = 0x81,
    EXT1 = 0x82,
    EXT2 = 0x83,
    EXT4 = 0x84,
    TUPLE1 = 0x85,
    TUPLE2 = 0x86,
    TUPLE3 = 0x87,
    NEWTRUE = 0x88,
    NEWFALSE = 0x89,
    LONG1 = 0x8a,
    LONG4 = 0x8b,
    // Protocol 3
    BINBYTES = 'B',
    SHORT_BINBYTES = 'C',
    // Protocol 4
    SHORT_BINUNICODE = 0x8c,
    BINUNICODE8 = 0x8d,
    BINBYTES8 = 0x8e,
    EMPTY_SET = 0x8f,
    ADDITEMS = 0x90,
    FROZENSET = 0x91,
    NEWOBJ_EX = 0x92,
    STACK_GLOBAL = 0x93,
    MEMOIZE = 0x94,
    FRAME = 0x95,
};

// PROTO with a larger number is refused by the reader, so raising this calls for the newer opcodes
// to be added to the enum and handled there first.
inline constexpr int kHighestReadProtocol = 4;
// Below the read limit, so the opcodes grouped under protocol 4 have no place in a pickle of this
// protocol.
inline constexpr int kWriteProtocol = 3;

}  // namespace lumeridge::core::pickle_op
