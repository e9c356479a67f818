/*
 * Reads stretches of a regular file at offsets the caller gives, with no shared file position. The
 * size is taken once on opening; each read is checked against it and repeats pread until the
 * request is filled.
 */
#include "core/container/file_range.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/error.h"

namespace lumeridge::core::container {

FileRange::FileRange(const std::string& path) : path_(path) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting, so that the fstat below
    // gets to refuse it.
    do fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw Error("cannot open '" + path + "': " + std::strerror(errno));
    struct stat info {};
    // The destructor does not run when a constructor throws, so the descriptor is closed by hand.
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd_);
        throw Error("cannot read '" + path + "': not a regular file");
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
}

FileRange::~FileRange() {
    if (fd_ >= 0) ::close(fd_);
}

void FileRange::read(std::uint64_t at, std::size_t n, char* out) const {
    // Subtracting avoids an overflow in at + n: with size 10, at 8 and n 3, 3 > 2 throws.
    if (at > size_ || n > size_ - at) throw Error("cannot read '" + path_ + "': a read past its end");
    while (n) {
        const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Error("cannot read '" + path_ + "': " + std::strerror(errno));
        if (got == 0) throw file_got_shorter(path_);
        out += got;
        at += static_cast<std::uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
}

}  // namespace lumeridge::core::container
