#pragma once
// Bytes that a reader asks for as it goes, so that data which fails early
// is never read in whole.

#include <cstddef>
#include <string_view>

namespace lumeridge::core {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Room for all of the bytes, at a fixed address: what was handed out
    // of it stays where it is while more arrives. Only the first ready()
    // bytes hold data yet.
    virtual std::string_view room() const = 0;
    virtual std::size_t ready() const = 0;
    // Makes at least the first `upto` bytes (at most room().size()) hold
    // data, and usually more, so that a reader asking a byte at a time is
    // not answered a byte at a time. Throws Error when they can't be had.
    virtual void bring(std::size_t upto) = 0;
    // The reader has gone past the first `before` bytes and rarely looks
    // back (a large string left in place does): a source whose bytes can be
    // had again at no cost, a mapped file, may give back their memory.
    virtual void forget(std::size_t before) { (void)before; }
};

}  // namespace lumeridge::core
