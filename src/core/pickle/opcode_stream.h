#pragma once
// The opcodes of one pickle, one at a time, each with its argument decoded
// by the layout the opcode table gives it. The reader and the safety scan
// both walk pickles through it, so that they cut a pickle into the same
// opcodes and word each kind of damage the same way.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/pickle/byte_source.h"
#include "core/pickle/opcodes.h"

namespace lumeridge::core {

struct Opcode {
    std::size_t at = 0;  // from the start of the pickle
    const pickle_op::OpInfo* info = nullptr;
    std::uint8_t code = 0;
    // The integer argument (I4 sign-extended), or the count of a counted one.
    std::uint64_t number = 0;
    // A line, the bytes after a count, F8's eight bytes, or the first line
    // of two; the views stay valid as long as the stream's data.
    std::string_view text;
    std::string_view second_line;
};

class OpcodeStream {
public:
    // Opcodes of protocols up to `highest` are known; those of later ones
    // are unknown bytes, and so is a PROTO that names one.
    OpcodeStream(std::string_view data, int highest);

    // From byte `from` of the source's room, bringing bytes in only as the
    // opcodes reach them; offsets count from `from`.
    OpcodeStream(ByteSource& source, std::size_t from, int highest);

    // Decodes the next opcode. Throws PickleError (reader.h) when the data
    // ends first, the byte is no known opcode, or the argument is damaged;
    // the source's Error when its bytes can't be had.
    const Opcode& next() {
        if (p_ == end_) ended();
        if (reinterpret_cast<std::uintptr_t>(p_) >= forget_at_) forget_behind();
        op_.at = static_cast<std::size_t>(p_ - begin_);
        need(1);
        op_.code = *p_++;
        op_.info = pickle_op::op_info(op_.code);
        if (!op_.info || op_.info->protocol > highest_) unknown();
        if (op_.info->arg != pickle_op::Arg::None) argument();
        return op_;
    }

    const Opcode& op() const { return op_; }

    // The next n bytes, when they are in hand and no bookkeeping of the
    // source is due before them; skip() then steps over an opcode taken
    // from them by the caller, one that can't fail and so never needs op().
    const unsigned char* peek(std::size_t n) const {
        if (static_cast<std::size_t>(ready_ - p_) < n || reinterpret_cast<std::uintptr_t>(p_) >= forget_at_)
            return nullptr;
        return p_;
    }
    void skip(std::size_t n) { p_ += n; }
    int highest() const { return highest_; }

    // The bytes decoded so far; after STOP, the pickle's size.
    std::size_t consumed() const { return static_cast<std::size_t>(p_ - begin_); }

    // Throws PickleError for the current opcode: "NAME at byte N: what".
    [[noreturn]] void fail(const std::string& what) const;

    // Bytes that follow the current opcode outside any opcode (joblib's
    // inline arrays), taken off the stream; and where a pickle nested there
    // starts: in the source's room, or in the data given whole.
    std::string_view raw(std::uint64_t n) { return bytes(n); }
    ByteSource* source() const { return source_; }
    std::size_t source_offset() const { return static_cast<std::size_t>(p_ - room_); }
    std::string_view rest() const {
        return {reinterpret_cast<const char*>(p_), static_cast<std::size_t>(end_ - p_)};
    }

    // The memo index of GET's or PUT's line.
    std::uint64_t memo_index(std::string_view line) const;

private:
    [[noreturn]] void ended();
    [[noreturn]] void unknown();
    [[noreturn]] void short_of(std::uint64_t n) const;
    [[noreturn]] void negative() const;
    void check_protocol() const;
    void check_frame() const;

    // Inline with next(): a large pickle is mostly opcodes of a few bytes.
    void argument() {
        using pickle_op::Arg;
        switch (op_.info->arg) {
        case Arg::None: return;
        case Arg::Line: op_.text = line(); return;
        case Arg::TwoLines:
            op_.text = line();
            op_.second_line = line();
            return;
        case Arg::U1:
            op_.number = little_endian(1);
            if (op_.code == pickle_op::PROTO) check_protocol();
            return;
        case Arg::U2: op_.number = little_endian(2); return;
        case Arg::U4: op_.number = little_endian(4); return;
        case Arg::U8:
            op_.number = little_endian(8);
            if (op_.code == pickle_op::FRAME) check_frame();
            return;
        case Arg::I4:
            op_.number = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(little_endian(4))));
            return;
        case Arg::F8: op_.text = bytes(8); return;
        case Arg::Len1: op_.number = little_endian(1); break;
        case Arg::SignedLen4:
            op_.number = little_endian(4);
            if (op_.number >> 31) negative();
            break;
        case Arg::Len4: op_.number = little_endian(4); break;
        case Arg::Len8: op_.number = little_endian(8); break;
        }
        op_.text = bytes(op_.number);
    }

    std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }

    // Makes the next n bytes (n <= remaining()) hold data.
    void need(std::size_t n) {
        if (n > static_cast<std::size_t>(ready_ - p_)) bring(p_ + n);
    }
    void bring(const unsigned char* upto);
    void forget_behind();

    const unsigned char* take(std::uint64_t n) {
        if (n > remaining()) short_of(n);
        need(static_cast<std::size_t>(n));
        const unsigned char* at = p_;
        p_ += n;
        return at;
    }

    std::string_view bytes(std::uint64_t n) {
        return {reinterpret_cast<const char*>(take(n)), static_cast<std::size_t>(n)};
    }

    std::uint64_t little_endian(int n) {
        const unsigned char* b = take(static_cast<std::uint64_t>(n));
        std::uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[i];
        return v;
    }

    std::string_view line();

    const unsigned char* begin_;
    const unsigned char* p_;
    const unsigned char* end_;
    // Bytes from ready_ on are still to be brought from source_, whose room
    // starts at room_; data given whole has them all.
    const unsigned char* ready_;
    ByteSource* source_ = nullptr;
    const unsigned char* room_ = nullptr;
    // Where the stream next tells its source which bytes it has gone past.
    std::uintptr_t forget_at_ = UINTPTR_MAX;
    int highest_;
    Opcode op_;
};

}  // namespace lumeridge::core
