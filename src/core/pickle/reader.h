#pragma once
// Reads Python pickles of protocols 0 to 4 into the value model, without
// importing or calling anything the pickle names: the few named constructors
// that store document values (set, frozenset, complex, bytes, bytearray and
// their Python 2 and copyreg forms) and a few library values are rebuilt by
// the reader itself, instances of classes are modelled, and a call of any
// other name is a failure (named_constructors.h). Only the first pickle of
// the data is read, with the arrays joblib writes into its stream
// (joblib_arrays.h): a decompressed joblib file given here reads as the
// file would. Protocol 5 and persistent IDs only when asked for.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/shown_text.h"
#include "core/pickle/byte_source.h"
#include "core/value/value.h"

namespace lumeridge::core {

// A pickle that can't be read: empty, truncated, damaged, of a later
// protocol, naming something that isn't rebuilt, or nested deeper than
// kMaxNesting. what() says what went wrong and at which byte offset.
class PickleError : public Error {
public:
    // Texts quote names and bytes from the file: their control characters
    // are escaped here, so that no error line can rewrite the screen.
    PickleError(const std::string& text, std::size_t offset) : Error(escape_controls(text)), offset_(offset) {}
    std::size_t offset() const { return offset_; }

private:
    std::size_t offset_;
};

// What a pickle's persistent IDs (PERSID, BINPERSID) stand for: a loader
// such as torch's gives them meaning; without one they are a failure.
class PersistentLoad {
public:
    virtual ~PersistentLoad() = default;
    // The value for the ID; throws Error when it is not of the loader's form.
    virtual Value* load(Value& id, Arena& arena) = 0;
};

// Bytes a pickle holds outside any opcode (joblib's inline arrays), counted
// from the pickle's first byte.
struct RawSpan {
    std::size_t at = 0;
    std::size_t size = 0;
};

struct ReadOptions {
    int highest_protocol = 4;
    PersistentLoad* persistent = nullptr;
    // When given, each raw span the reader takes off the stream is added, in
    // order, so that a scan of the same bytes can step over them.
    std::vector<RawSpan>* raw_spans = nullptr;
    // When given, the input's bytes stay where they are for as long as this
    // lives: large text and byte strings then refer to them instead of
    // being copied, and the arena holds on to it.
    std::shared_ptr<const void> input_owner;
};

// Reads the first pickle in data; values are allocated in arena. Throws
// PickleError.
Value* read_pickle(std::string_view data, Arena& arena);
Value* read_pickle(std::string_view data, Arena& arena, const ReadOptions& options);

// Reads the pickle that starts at byte `from` of the source, bringing in
// only the bytes it gets to; offsets in failures count from `from`. Sets
// *end (when given) to the byte after its STOP. Throws PickleError, or the
// source's Error when its bytes can't be had.
Value* read_pickle(ByteSource& source, std::size_t from, Arena& arena, std::size_t* end = nullptr);
Value* read_pickle(ByteSource& source, std::size_t from, Arena& arena, std::size_t* end, const ReadOptions& options);

// Opens the file, reads its first pickle and closes it. A file that can't be
// opened or read, or is no regular file (file_bytes.h), throws Error with
// the reason; bad content throws PickleError, having read the file no
// further than the failure. Protocols 0 to 4 only: a file that fails from
// its first byte, or is of protocol 5, fails with a text that says what the
// file is when its first bytes tell (a zip archive, compressed data).
Document read_pickle_file(const std::string& path);

}  // namespace lumeridge::core
