#include "core/pickle/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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
// Below this, one read costs less than setting up a mapping.
constexpr std::size_t kMapFrom = std::size_t{1} << 20;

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

FileBytes::FileBytes(const std::string& path, FileAccess access, std::size_t spare)
    : path_(path), spare_(spare), step_(kFirstStep) {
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
    if (access == FileAccess::Map && size_ >= kMapFrom && map_whole()) return;
    // Large rooms are mapped and untouched pages cost nothing, so the room
    // for the whole file is only an address range until bytes arrive.
    if (size_ + spare_) {
        try {
            room_ = static_cast<char*>(allocate_block(size_ + spare_));
        } catch (...) {
            ::close(fd_);
            throw;
        }
    }
}

// The file's whole pages are mapped read-only over an anonymous range that
// also holds the bytes after the last whole page, read into it, and the
// spare bytes: those are then there whether or not the file ends on a
// page's edge, and no page of the file is ever written to.
bool FileBytes::map_whole() {
#if defined(__linux__)
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t whole = size_ & ~(page - 1);
    const std::size_t span = (size_ + spare_ + page - 1) & ~(page - 1);
    void* base = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return false;
    char* at = static_cast<char*>(base);
    std::unique_ptr<MappingGuard> guard;
    auto give_up = [&] {
        guard.reset();  // before the range it stands over can be mapped anew
        ::munmap(base, span);
        return false;
    };
    if (::mmap(at, whole, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd_, 0) == MAP_FAILED) return give_up();
    guard = std::make_unique<MappingGuard>(at, whole);
    if (!guard->valid()) return give_up();
    // A tail that comes short was cut off since the size was taken: the
    // reads then find where and say so.
    for (std::size_t tail = whole; tail < size_;) {
        const ssize_t got = ::pread(fd_, at + tail, size_ - tail, static_cast<off_t>(tail));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return give_up();
        tail += static_cast<std::size_t>(got);
    }
    room_ = at;
    span_ = span;
    guard_ = std::move(guard);
    return true;
#else
    return false;
#endif
}

FileBytes::~FileBytes() {
#if defined(__linux__)
    if (guard_) {
        guard_.reset();
        ::munmap(room_, span_);
    } else
#endif
        free_block(room_, size_ + spare_);
    if (fd_ >= 0) ::close(fd_);
}

void FileBytes::bring(std::size_t upto) {
    upto = std::min(upto, size_);
    if (upto <= ready_) return;
    const std::size_t target = std::min(size_, std::max(upto, ready_ + step_));
    step_ *= 2;
    if (guard_) {
#if defined(__linux__)
        // The pages' entries made in one call rather than a fault each;
        // a range the file no longer has fails the call.
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t from = ready_ & ~(page - 1);
        if (::madvise(room_ + from, target - from, MADV_POPULATE_READ) != 0 && errno == EFAULT)
            throw file_got_shorter(path_);
#endif
        check_whole();
        ready_ = target;
        return;
    }
    while (ready_ < target) {
        const ssize_t got = ::pread(fd_, room_ + ready_, target - ready_, static_cast<off_t>(ready_));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Error("cannot read '" + path_ + "': " + std::strerror(errno));
        if (got == 0) throw file_got_shorter(path_);
        ready_ += static_cast<std::size_t>(got);
    }
}

void FileBytes::check_whole() const {
    if (shrank()) throw file_got_shorter(path_);
}

void FileBytes::forget(std::size_t before) {
#if defined(__linux__)
    if (!guard_) return;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t to = std::min(before, ready_) & ~(page - 1);
    if (to <= forgotten_) return;
    // The mapping is read-only and private: its pages are the cache's, and
    // dropping them from this process loses nothing.
    ::madvise(room_ + forgotten_, to - forgotten_, MADV_DONTNEED);
    forgotten_ = to;
#else
    (void)before;
#endif
}

}  // namespace lumeridge::core
