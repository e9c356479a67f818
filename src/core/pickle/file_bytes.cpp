#include "core/pickle/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/error.h"
#include "core/value/memory_block.h"

namespace lumeridge::core {

namespace {

// Enough for a small pickle in one read; a large one takes reads that
// double in size, so their number grows with the logarithm of the size.
constexpr std::size_t kFirstStep = std::size_t{1} << 16;

const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

[[noreturn]] void refuse(const std::string& path, mode_t mode) {
    // A folder keeps the reason the system gives when one is opened as a file.
    if (S_ISDIR(mode)) throw Error("cannot open '" + path + "': " + std::strerror(EISDIR));
    throw Error("cannot read '" + path + "': it is " + kind_of(mode) + ", not a regular file");
}

}  // namespace

FileBytes::FileBytes(const std::string& path) : path_(path), step_(kFirstStep) {
    // The type is looked at before the open, which has effects of its own
    // on some devices, and again on what was opened, which may not be what
    // the name meant a moment before. O_NONBLOCK keeps the open of a named
    // pipe that appeared in between from waiting for a writer.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw Error("cannot open '" + path + "': " + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) refuse(path, info.st_mode);
    do fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw Error("cannot open '" + path + "': " + std::strerror(errno));
    if (::fstat(fd_, &info) != 0) {
        const int code = errno;
        ::close(fd_);
        throw Error("cannot read '" + path + "': " + std::strerror(code));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd_);
        refuse(path, info.st_mode);
    }
    size_ = static_cast<std::size_t>(info.st_size);
    // Large rooms are mapped and untouched pages cost nothing, so the room
    // for the whole file is only an address range until bytes arrive.
    if (size_) {
        try {
            room_ = static_cast<char*>(allocate_block(size_));
        } catch (...) {
            ::close(fd_);
            throw;
        }
    }
}

FileBytes::~FileBytes() {
    free_block(room_, size_);
    if (fd_ >= 0) ::close(fd_);
}

void FileBytes::bring(std::size_t upto) {
    upto = std::min(upto, size_);
    if (upto <= ready_) return;
    const std::size_t target = std::min(size_, std::max(upto, ready_ + step_));
    step_ *= 2;
    while (ready_ < target) {
        const ssize_t got = ::pread(fd_, room_ + ready_, target - ready_, static_cast<off_t>(ready_));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Error("cannot read '" + path_ + "': " + std::strerror(errno));
        if (got == 0) throw Error("cannot read '" + path_ + "': the file got shorter while it was read");
        ready_ += static_cast<std::size_t>(got);
    }
}

}  // namespace lumeridge::core
