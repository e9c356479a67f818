// Damaged, hostile and unsupported pickles: each is a PickleError whose text
// says what went wrong and where, never a crash or a huge allocation.

#include <gtest/gtest.h>

#include "core/pickle/reader.h"

namespace lumeridge::core {
namespace {

using namespace std::string_literals;

struct Malformed {
    const char* label;
    // A std::string because pickles may hold NUL bytes. Rows with a NUL need the s suffix: a plain
    // literal would be cut at its first NUL.
    std::string data;
    std::string says;  // a part of the failure's text
};

// Pushes depth empty lists, then each APPEND puts the top list into the one below it: depth 3
// gives "]]]aa.", which is [[[]]]. The stack grows to depth items. Depth must be at least 1, or
// the cast of depth - 1 wraps to a huge count.
std::string nested_lists(int depth) {
    return std::string(static_cast<std::size_t>(depth), ']') + std::string(static_cast<std::size_t>(depth - 1), 'a') + ".";
}

// Each round wraps the list kept in memo slot 0 in a new list and stores that
// back: nesting grows while the stack stays one item deep.
std::string nested_through_memo(int depth) {
    std::string s = "]q\x00"s;
    // One round pushes a new list, fetches slot 0, appends it, stores the new list in slot 0 and
    // pops it, so only the first list stays on the stack. The literal is split because "\x00a"
    // would be read as the single byte 0x0a.
    for (int i = 1; i < depth; ++i) s += "]h\x00" "aq\x00" "0"s;
    return s + "h\x00."s;
}

// Literals are split after a hex escape wherever the next character is a hex digit, which the
// escape would otherwise take in. Rows for one opcode differ in what is missing: in "N(\x85."
// there is an item, but it lies below the MARK, while "(Ne." has a MARK and no list under it. The
// huge memo index row stores at 4294967295 and fetches 4294967294, so a memo sized by its highest
// index would need a vast allocation.
const Malformed kCases[] = {
    {"empty", "", "empty"},
    {"text", "hello, world\n", "memo index"},
    {"garbage", "\xff\xfe\x00\x01"s, "at byte 0: unknown opcode 0xff, so the data is not a pickle"},
    {"protocol 5", "\x80\x05N."s, "protocol 5 is not supported"},
    {"protocol 5 opcode", "\x80\x04\x96\x00\x00\x00\x00\x00\x00\x00\x00."s, "unknown opcode 0x96"},
    {"no STOP", "\x80\x04N"s, "ends without STOP"},
    {"STOP on empty stack", ".", "stack is empty"},
    {"POP on empty stack", "0.", "stack is empty"},
    {"pop below MARK", "N(\x85."s, "above the last MARK"},
    {"TUPLE without MARK", "NNt.", "no MARK"},
    {"APPENDS without MARK", "]Ne.", "no MARK"},
    {"APPENDS without list", "(Ne.", "stack is empty"},
    {"odd SETITEMS", "}(Nu.", "odd number"},
    {"odd DICT", "(Nd.", "odd number"},
    {"append to None", "NNa.", "cannot append to a 'NoneType'"},
    {"setitem on list", "]NNs.", "cannot set items of a 'list'"},
    {"additems to frozenset", "(\x91(N\x90."s, "cannot add items to a 'frozenset'"},
    {"bad memo index", "h\x05."s, "memo index 5 was never stored"},
    {"bad text memo index", "]p0\ng-1\n.", "is no memo index"},
    {"huge memo index", "]r\xff\xff\xff\xff" "j\xfe\xff\xff\xff."s, "memo index 4294967294 was never stored"},
    {"invalid UTF-8", "X\x02\x00\x00\x00\xc3\x28."s, "not valid UTF-8"},
    {"overlong UTF-8", "\x8c\x02\xc0\xaf."s, "not valid UTF-8"},
    {"UTF-8 past U+10FFFF", "\x8c\x04\xf4\x90\x80\x80."s, "not valid UTF-8"},
    {"length past the data", "X\xff\xff\xff\x7f" "abc."s, "bytes short"},
    {"8-byte length past the data", "\x8d\xff\xff\xff\xff\xff\xff\xff\xff" "abc."s, "bytes short"},
    {"bytes length past the data", "B\x00\x00\x00\x10" "abc."s, "bytes short"},
    {"negative BINSTRING", "T\xff\xff\xff\xff" "abc."s, "negative byte count"},
    {"negative LONG4", "\x8b\xff\xff\xff\xff."s, "negative byte count"},
    {"frame past the data", "\x80\x04\x95\xff\x00\x00\x00\x00\x00\x00\x00N."s, "runs past the end"},
    {"non-ASCII 8-bit string", "U\x02\xc3\xa9."s, "non-ASCII byte \\xc3"},
    {"non-ASCII STRING", "S'\\xe9'\n.", "non-ASCII byte \\xe9"},
    {"unquoted STRING", "S'abc\n.", "not quoted"},
    {"bad unicode escape", "Vab\\u12\n.", "truncated \\uXXXX"},
    {"bad INT", "I12x\n.", "is no integer"},
    {"bad FLOAT", "Fabc\n.", "is no floating-point number"},
    {"unterminated line", "I12", "before the end of the line"},
    {"os.system", "cos\nsystem\n.", "'os.system', which is not rebuilt"},
    {"STACK_GLOBAL", "\x8c\x02os\x8c\x06system\x93."s, "'os.system', which is not rebuilt"},
    {"STACK_GLOBAL of non-str", "K\x01K\x02\x93."s, "not both str"},
    {"builtins.eval", "cbuiltins\neval\n.", "'builtins.eval', which is not rebuilt"},
    {"INST of an unknown class", "(imod\nCls\n.", "'mod.Cls', which is not rebuilt"},
    {"Python 2 name in protocol 3", "\x80\x03" "c__builtin__\nset\n."s, "'__builtin__.set', which is not rebuilt"},
    {"unhashable key", "}]Ns.", "unhashable type: 'list'"},
    {"unhashable set element", "\x8f(]\x90."s, "unhashable type: 'list'"},
    {"REDUCE args not a tuple", "cbuiltins\nset\nNR.", "not a tuple"},
    {"REDUCE of a non-callable", "K\x01)R."s, "'int' value called"},
    {"complex of a str", "cbuiltins\ncomplex\nX\x01\x00\x00\x00" "a\x85R."s, "complex(str) is not rebuilt"},
    {"bytes of big numbers", "cbuiltins\nbytes\n]M\x00\x01" "a\x85R."s, "range(0, 256)"},
    {"encode non-Latin-1", "c_codecs\nencode\nX\x03\x00\x00\x00\xe2\x82\xac" "X\x06\x00\x00\x00latin1\x86R."s, "Latin-1"},
    {"unknown encoding", "c_codecs\nencode\nX\x01\x00\x00\x00" "aX\x05\x00\x00\x00rot13\x86R."s, "'rot13' is not rebuilt"},
    {"BUILD with state", "]}X\x01\x00\x00\x00" "aNsb."s, "BUILD gives state to a 'list'"},
    {"persistent id", "P1\n.", "persistent ID"},
    {"binary persistent id", "K\x01Q."s, "persistent ID"},
    {"extension code", "\x82\x01."s, "extension code 1"},
    {"deep nesting", nested_lists(kMaxNesting + 1), "deeper than 1000 levels"},
    {"deep nesting through memo", nested_through_memo(kMaxNesting + 500), "deeper than 1000 levels"},
};

TEST(PickleMalformed, EachFailsWithItsText) {
    for (const Malformed& c : kCases) {
        SCOPED_TRACE(c.label);
        Arena arena;
        try {
            read_pickle(c.data, arena);
            // ADD_FAILURE lets the loop go on to the other rows, where FAIL would return from the
            // test at the first one that was read.
            ADD_FAILURE() << "was read";
        } catch (const PickleError& e) {
            std::string text = e.what();
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
            // The offset in the text and the one the exception carries must agree, so a caller can
            // use either.
            EXPECT_NE(text.find("at byte " + std::to_string(e.offset())), std::string::npos) << text;
            // The end of the data itself is a valid place to fail, hence not strictly less: for
            // the empty row, 0 is the only offset that passes.
            EXPECT_LE(e.offset(), c.data.size());
        }
    }
}

TEST(PickleMalformed, TextNamesOpcodeOffsetAndName) {
    Arena arena;
    try {
        read_pickle("\x80\x02" "cos\nsystem\n."s, arena);
        FAIL() << "was read";
    } catch (const PickleError& e) {
        // The whole text is compared here, not a part. Bytes 0 and 1 are the protocol opcode and
        // its number, so the place given is that of the GLOBAL opcode, not of the name after it.
        EXPECT_STREQ(e.what(), "GLOBAL at byte 2: pickle names 'os.system', which is not rebuilt");
        EXPECT_EQ(e.offset(), 2u);
    }
}

// The reader takes its commonest opcodes by a shorter path when the bytes
// after them are in hand; where one of those opcodes fails, it must fail
// with the same text and place whether or not more of the pickle follows.
TEST(PickleMalformed, FailuresReadTheSameWithMoreDataAfterThem) {
    struct Case {
        const char* label;
        std::string data;  // up to and including the opcode that fails
        // The last three rows fail only because of this limit: their opcodes came in with
        // protocols 4, 2 and 1, each above the limit set for its row.
        int highest_protocol;
    } const cases[] = {
        {"invalid UTF-8 in a short text", "\x80\x04\x8c\x02\xc3\x28"s, 4},
        {"memo index never stored", "N]h\x05"s, 4},
        {"MEMOIZE on an empty stack", "\x80\x04\x94"s, 4},
        {"MEMOIZE above the MARK", "\x80\x04N(\x94"s, 4},
        {"BINPUT above the MARK", "N(q\x00"s, 4},
        {"a short text past the protocols read", "\x8c\x01a"s, 1},
        {"NEWTRUE past the protocols read", "\x88"s, 1},
        {"a float past the protocols read", "G\x3f\xf0\x00\x00\x00\x00\x00\x00"s, 0},
    };
    // Joins text and offset into one string, so that a single comparison covers both, and gives
    // "was read" when nothing was thrown.
    auto failure = [](const std::string& data, int highest) {
        Arena arena;
        ReadOptions options;
        options.highest_protocol = highest;
        try {
            read_pickle(data, arena, options);
        } catch (const PickleError& e) {
            return std::string(e.what()) + " @" + std::to_string(e.offset());
        }
        return std::string("was read");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string alone = failure(c.data + ".", c.highest_protocol);
        // Needed before the comparison below, which would also hold if both pickles were read
        // without a failure.
        EXPECT_NE(alone, "was read");
        // Sixteen None opcodes put more bytes after the failing opcode than the lone STOP does.
        // They are valid in every protocol, so they bring no failure of their own.
        EXPECT_EQ(failure(c.data + std::string(16, 'N') + ".", c.highest_protocol), alone);
    }
}

// The near side of the limit that the two deep nesting rows cross, built both ways: with a deep
// stack, and through the memo with a shallow one.
TEST(PickleMalformed, NestingUpToTheLimitIsRead) {
    for (const std::string& data : {nested_lists(kMaxNesting), nested_through_memo(kMaxNesting)}) {
        Arena arena;
        const Value* v = read_pickle(data, arena);
        int depth = 0;
        // Steps into the first item until it meets an empty list. The innermost list adds no step,
        // so [[[]]] takes 2 steps for 3 levels, hence the depth + 1 below.
        while (v->kind == Kind::List && !v->seq->items.empty()) {
            v = v->seq->items.front();
            ++depth;
        }
        EXPECT_EQ(depth + 1, kMaxNesting);
    }
}

}  // namespace
}  // namespace lumeridge::core
