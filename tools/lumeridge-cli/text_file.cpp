#include "text_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/error.h"

namespace lumeridge::cli {

TextFile::TextFile(const std::string& path) {
    // A path that can't be looked at fails in FileBytes, with its text.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        read_stream(path);
        return;
    }
    file_.emplace(path, core::FileAccess::Map, 1);
    size_ = file_->room().size();
    file_->bring(size_);
    // The line break goes into the spare byte, so no page of the file is written.
    file_->spare()[0] = '\n';
    data_ = file_->room().data();
}

// Read in one go into a buffer that isn't zeroed first, with room for the
// line break; a stream has no size to go by, so the buffer doubles.
void TextFile::read_stream(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw core::Error("cannot open '" + path + "': " + std::strerror(errno));
    std::size_t capacity = std::size_t{1} << 16;
    stream_ = std::make_unique_for_overwrite<char[]>(capacity);
    for (;;) {
        size_ += std::fread(stream_.get() + size_, 1, capacity - size_, file.get());
        if (size_ < capacity) break;
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity * 2);
        std::memcpy(bigger.get(), stream_.get(), size_);
        stream_ = std::move(bigger);
        capacity *= 2;
    }
    if (std::ferror(file.get())) throw core::Error("cannot read '" + path + "': " + std::strerror(errno));
    stream_[size_] = '\n';
    data_ = stream_.get();
}

void TextFile::check_whole() const {
    if (file_) file_->check_whole();
}

}  // namespace lumeridge::cli
