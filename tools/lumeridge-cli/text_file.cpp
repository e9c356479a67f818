#include "text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/error.h"

namespace lumeridge::cli {

namespace {

// Below this, one read costs less than setting up a mapping.
constexpr std::size_t kMapFrom = std::size_t{1} << 20;

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

TextFile::TextFile(const std::string& path) : path_(path) {
    {
        Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
        struct stat info {};
        if (file.fd >= 0 && ::fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<std::size_t>(info.st_size) >= kMapFrom) {
            size_ = static_cast<std::size_t>(info.st_size);
            if (map(file.fd)) return;
        }
    }
    // Read in one go into a buffer that isn't zeroed first, with room for
    // the line break.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw core::Error("cannot open '" + path + "': " + std::strerror(errno));
    std::error_code ec;
    auto hint = std::filesystem::file_size(path, ec);
    std::size_t capacity = ec ? std::size_t{1} << 16 : static_cast<std::size_t>(hint) + 1;
    read_ = std::make_unique_for_overwrite<char[]>(capacity);
    size_ = 0;
    for (;;) {
        size_ += std::fread(read_.get() + size_, 1, capacity - size_, file.get());
        if (size_ < capacity) break;
        // The file grew since its size was taken.
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity * 2);
        std::memcpy(bigger.get(), read_.get(), size_);
        read_ = std::move(bigger);
        capacity *= 2;
    }
    if (std::ferror(file.get())) throw core::Error("cannot read '" + path + "': " + std::strerror(errno));
    data_ = read_.get();
    data_[size_] = '\n';
}

// The file's whole pages are mapped read-only over an anonymous range one
// page longer; the bytes after the last whole page, and the line break, go
// into that range's own page, so no page of the file is ever written to.
bool TextFile::map(int fd) {
#if defined(__linux__)
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t whole = size_ & ~(page - 1);
    const std::size_t span = whole + page;
    void* base = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return false;
    char* at = static_cast<char*>(base);
    if (::mmap(at, whole, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
        ::munmap(base, span);
        return false;
    }
    guard_ = std::make_unique<core::MappingGuard>(at, whole);
    if (!guard_->valid()) {
        guard_.reset();
        ::munmap(base, span);
        return false;
    }
    // The page entries made in one call rather than on a fault each.
    ::madvise(at, whole, MADV_POPULATE_READ);
    std::size_t tail = 0;
    while (tail < size_ - whole) {
        const ssize_t got = ::pread(fd, at + whole + tail, size_ - whole - tail, static_cast<off_t>(whole + tail));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        tail += static_cast<std::size_t>(got);
    }
    if (tail < size_ - whole) {
        tail_short_ = true;
        std::memset(at + whole + tail, 0, size_ - whole - tail);
    }
    data_ = at;
    data_[size_] = '\n';
    span_ = span;
    return true;
#else
    (void)fd;
    return false;
#endif
}

TextFile::~TextFile() {
#if defined(__linux__)
    if (span_) {
        guard_.reset();
        ::munmap(data_, span_);
    }
#endif
}

void TextFile::check_whole() const {
    if (tail_short_ || (guard_ && guard_->shrank()))
        throw core::file_got_shorter(path_);
}

}  // namespace lumeridge::cli
