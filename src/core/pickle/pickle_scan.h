#pragma once
// A safety report on a pickle without rebuilding it: every opcode of
// protocols 0 to 5 is decoded and the stack is followed symbolically, far
// enough to know which name each call (REDUCE, NEWOBJ, NEWOBJ_EX, INST, OBJ)
// applies, and how the reader treats that name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/pickle/byte_source.h"
#include "core/pickle/reader.h"

namespace lumeridge::core {

// Worst last: a name used several ways gets the worst verdict of its uses.
enum class NameVerdict : std::uint8_t {
    Reference,    // named as a value (a class, a defaultdict's factory), never called
    Constructor,  // a value constructor on the reader's fixed list
    Instance,     // a class whose instances are made with __new__ alone (NEWOBJ, copyreg)
    Executes,     // called (or named) in a way that would run code outside the fixed list
};

const char* verdict_text(NameVerdict v);

struct ScannedOp {
    std::size_t offset;
    std::uint8_t code;
    const char* name;
    std::string argument;  // printable; empty when the opcode has none
};

struct NameUse {
    std::string name;  // module.qualname as the pickle writes it
    NameVerdict verdict;
};

struct ScannedCall {
    std::size_t offset;
    const char* opcode;
    int name;  // in PickleScan::names; -1 for a value the pickle made
    NameVerdict verdict;
};

// Offsets count from the start of the pickle.
struct PickleScan {
    int protocol = 0;          // the highest of PROTO's and those of the opcodes used
    std::size_t end = 0;       // the offset just past STOP: the pickle's size
    std::vector<ScannedOp> ops;  // filled only when asked for
    std::size_t op_count = 0;
    std::vector<NameUse> names;  // in the order first named
    std::vector<ScannedCall> calls;
    std::vector<std::size_t> persistent_ids;  // offsets of PERSID and BINPERSID
    std::vector<std::size_t> out_of_band;     // offsets of NEXT_BUFFER: data not in the pickle
    bool whole = true;         // false when scan_pickle_prefix() stopped before STOP

    bool executes() const;  // some name or call has the Executes verdict

    // The name a call applies, or a description of the value it calls.
    std::string_view callable(const ScannedCall& call) const;
};

// Scans the first pickle of data. Throws PickleError (reader.h) when it is
// no well-formed pickle of protocols 0 to 5: truncated, an unknown opcode, a
// stack or memo that doesn't hold what an opcode needs. Its memory grows
// with the pickle's size, not with what the pickle would build: texts are
// not copied when the memo hands them out again.
PickleScan scan_pickle(std::string_view data, bool keep_ops);

// Scans the pickle that starts at byte `from` of the source, bringing in
// only the bytes it gets to. Also throws the source's Error when its bytes
// can't be had.
PickleScan scan_pickle(ByteSource& source, std::size_t from, bool keep_ops);

// The same, stepping over the raw spans (in order, counted from the
// pickle's first byte) that the reader took off the same bytes: joblib's
// inline arrays lie outside any opcode, and only a reader that has built
// the wrapper knows their size.
PickleScan scan_pickle(std::string_view data, bool keep_ops, const std::vector<RawSpan>& skip);
PickleScan scan_pickle(ByteSource& source, std::size_t from, bool keep_ops, const std::vector<RawSpan>& skip);

// The same, ending after the opcode at byte `last` (or at STOP, before it):
// a verdict on the part of a pickle before a place the reader stopped at,
// past which the raw spans are not known. whole is false when it ended
// there.
PickleScan scan_pickle_prefix(ByteSource& source, std::size_t from, bool keep_ops, const std::vector<RawSpan>& skip,
                              std::size_t last);

}  // namespace lumeridge::core
