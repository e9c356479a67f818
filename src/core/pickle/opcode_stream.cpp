/*
 * Holds the out-of-line half of the opcode walk: refilling from a byte source, reading text lines,
 * and wording every failure. The inline code in the header moves p_ from begin_ towards end_ and
 * calls in here when it meets the end of what is ready, a bad argument or a line. Data given whole
 * has ready_ equal to end_ from the start, so the refill and forget paths run only with a source.
 * Failures all leave through fail(), which reads op_, so op_ has to describe the failing opcode
 * before it is called.
 */
#include "core/pickle/opcode_stream.h"

#include <algorithm>
#include <charconv>

#include "core/pickle/reader.h"
#include "core/pickle/text_codecs.h"

namespace lumeridge::core {

using namespace pickle_op;

namespace {
constexpr std::size_t kForgetEvery = std::size_t{8} << 20;
constexpr std::size_t kKeepBehind = std::size_t{4} << 20;
}  // namespace

OpcodeStream::OpcodeStream(std::string_view data, int highest)
    : begin_(reinterpret_cast<const unsigned char*>(data.data())),
      p_(begin_),
      end_(begin_ + data.size()),
      ready_(end_),
      highest_(highest) {}

OpcodeStream::OpcodeStream(ByteSource& source, std::size_t from, int highest)
    : OpcodeStream(source.room().substr(from), highest) {
    source_ = &source;
    room_ = reinterpret_cast<const unsigned char*>(source.room().data());
    // A source with fewer than `from` bytes ready would put ready_ before p_, and the unsigned
    // distance ready_ - p_ would wrap to a huge count; the max keeps it at zero or more.
    ready_ = room_ + std::max(source.ready(), from);
    forget_at_ = reinterpret_cast<std::uintptr_t>(p_) + kForgetEvery;
}

void OpcodeStream::forget_behind() {
    // A few MiB behind the current opcode stay: the strings just read.
    const std::size_t at = static_cast<std::size_t>(p_ - room_);
    // The offset counts from the start of the room, not from begin_. With p_ 10 MiB into the room,
    // the first 6 MiB are given up.
    source_->forget(at > kKeepBehind ? at - kKeepBehind : 0);
    forget_at_ = reinterpret_cast<std::uintptr_t>(p_) + kForgetEvery;
}

void OpcodeStream::fail(const std::string& what) const {
    // A null info leaves the name out, which ended() and unknown() rely on.
    std::string where = op_.info ? std::string(op_.info->name) + " at byte " : std::string("at byte ");
    // No pickle fails on its first opcode: data that does was never one
    // (a text file, an archive), and whoever opened it should hear that
    // rather than only which opcode it was.
    std::string hint = op_.at == 0 && p_ != end_ ? ", so the data is not a pickle" : "";
    throw PickleError(where + std::to_string(op_.at) + ": " + what + hint, op_.at);
}

void OpcodeStream::ended() {
    op_ = {};
    op_.at = static_cast<std::size_t>(end_ - begin_);
    fail(begin_ == end_ ? "the data is empty, no pickle" : "the pickle data ends without STOP");
}

void OpcodeStream::unknown() {
    op_.info = nullptr;
    static const char* kHex = "0123456789abcdef";
    fail(std::string("unknown opcode 0x") + kHex[op_.code >> 4] + kHex[op_.code & 15]);
}

// Reached only while ready_ is short of end_, so source_ is set. Only ready_ is refreshed: p_,
// end_ and the views already handed out count on the room staying at one address.
void OpcodeStream::bring(const unsigned char* upto) {
    source_->bring(static_cast<std::size_t>(upto - room_));
    ready_ = room_ + source_->ready();
}

// Needs n > remaining(), or the subtraction wraps. A count of 10 with 4 bytes left reports 6 bytes
// short.
void OpcodeStream::short_of(std::uint64_t n) const {
    fail("the data ends at byte " + std::to_string(end_ - begin_) + ", " + std::to_string(n - remaining()) +
         " bytes short");
}

void OpcodeStream::negative() const { fail("negative byte count"); }

void OpcodeStream::check_protocol() const {
    if (op_.number > static_cast<std::uint64_t>(highest_))
        fail("protocol " + std::to_string(op_.number) + " is not supported (the highest read is " +
             std::to_string(highest_) + ")");
}

// Frames only batch the reads of a streaming reader; with the pickle's room
// at hand it is enough that the frame is really there.
void OpcodeStream::check_frame() const {
    // p_ is already past the eight length bytes, so remaining() counts from the frame's first
    // content byte. The content itself is not brought in here.
    if (op_.number > remaining())
        fail("the frame of " + std::to_string(op_.number) + " bytes runs past the end of the data at byte " +
             std::to_string(end_ - begin_));
}

std::string_view OpcodeStream::line() {
    const unsigned char* searched = p_;
    const void* nl = nullptr;
    while (!(nl = std::memchr(searched, '\n', static_cast<std::size_t>(ready_ - searched)))) {
        if (ready_ == end_)
            fail("the data ends at byte " + std::to_string(end_ - begin_) + " before the end of the line");
        // Saved before bring() moves ready_, so each round searches only the new bytes. One byte
        // more is within the room, as ready_ is below end_ here.
        searched = ready_;
        bring(ready_ + 1);
    }
    auto* e = static_cast<const unsigned char*>(nl);
    std::string_view text(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(e - p_));
    p_ = e + 1;
    return text;
}

std::uint64_t OpcodeStream::memo_index(std::string_view line) const {
    const char* ws = " \t\r\n\v\f";
    std::string_view t = line;
    auto b = t.find_first_not_of(ws);
    // Trims both ends: " 12\r" gives "12", and a blank line gives an empty view, refused below.
    t = b == std::string_view::npos ? std::string_view() : t.substr(b, t.find_last_not_of(ws) - b + 1);
    std::uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The number must fill the whole trimmed text, so "12x" fails; "-1" and values beyond 64 bits
    // fail in from_chars.
    if (t.empty() || ec != std::errc() || ptr != t.data() + t.size())
        fail("'" + pickle_text::printable(line) + "' is no memo index");
    return v;
}

}  // namespace lumeridge::core
