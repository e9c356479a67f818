#pragma once
// The opcodes of pickle protocols 0 to 5: the enumerator values are the
// bytes themselves, so readers switch on the raw byte, and one table gives
// each its name, how its argument is stored and the protocol that brought
// it, for the reader, the safety scan and the writer alike.

#include <array>
#include <cstdint>
#include <span>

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
    // Protocol 5
    BYTEARRAY8 = 0x96,
    NEXT_BUFFER = 0x97,
    READONLY_BUFFER = 0x98,
};

// How an opcode's argument is stored after it.
enum class Arg : std::uint8_t {
    None,
    Line,        // text up to a line break
    TwoLines,    // two such lines: GLOBAL's and INST's module and name
    U1,          // little-endian unsigned integers of 1, 2, 4 and 8 bytes
    U2,
    U4,
    U8,
    I4,          // a little-endian signed integer of 4 bytes
    F8,          // a big-endian IEEE double
    Len1,        // a byte count of 1 byte, then that many bytes
    SignedLen4,  // a signed 4-byte count, which must not be negative
    Len4,        // an unsigned 4-byte count
    Len8,
};

struct OpInfo {
    Op code;
    const char* name;
    Arg arg;
    int protocol;  // the first protocol that has it
};

inline constexpr int kHighestProtocol = 5;
// PROTO with a larger number is refused by the reader, so raising this calls for the newer opcodes
// to be added to the enum and handled there first.
inline constexpr int kHighestReadProtocol = 4;
// Below the read limit, so the opcodes grouped under protocol 4 have no place in a pickle of this
// protocol.
inline constexpr int kWriteProtocol = 3;

namespace detail {
// Indexed by the byte, so that a reader finds an opcode in one load.
extern const std::array<const OpInfo*, 256> kOpByByte;
}

// Every opcode of protocols 0 to kHighestProtocol.
std::span<const OpInfo> op_table();

// The opcode of that byte, or null when no protocol has one.
inline const OpInfo* op_info(std::uint8_t code) { return detail::kOpByByte[code]; }

}  // namespace lumeridge::core::pickle_op
