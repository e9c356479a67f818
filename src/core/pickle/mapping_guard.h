#pragma once
// A file mapped into memory raises SIGBUS where a page is read that the
// file no longer has: another program shortened it after it was mapped.
// While a guard stands over a mapping, such a page is replaced by a page of
// zero bytes and the guard remembers it, so that the reader can fail with a
// text instead of the program dying.
//
// The signal is the process's, so the guarded ranges are kept in a small
// table of the process's own: a guard takes a slot of it for as long as it
// lives. Faults outside every guarded range go to the handler that was
// there before.

#include <cstddef>

namespace lumeridge::core {

class MappingGuard {
public:
    // Guards [start, start + size). valid() is false when the table is full
    // or the handler can't be installed: the caller then reads the file
    // rather than mapping it.
    MappingGuard(const void* start, std::size_t size) noexcept;
    ~MappingGuard();
    MappingGuard(const MappingGuard&) = delete;
    MappingGuard& operator=(const MappingGuard&) = delete;

    bool valid() const { return slot_ >= 0; }
    // Whether a page of the range was found missing since the guard began.
    bool shrank() const noexcept;

private:
    int slot_ = -1;
};

}  // namespace lumeridge::core
