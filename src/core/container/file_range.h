#pragma once
// A regular file's bytes read anywhere on demand (pread), for the raw
// storages after the pickles of a legacy torch file.

#include <string>

#include "core/value/value.h"

namespace lumeridge::core::container {

class FileRange : public ExternalBytes {
public:
    // Throws Error when the file can't be opened.
    explicit FileRange(const std::string& path);
    ~FileRange() override;
    FileRange(const FileRange&) = delete;
    FileRange& operator=(const FileRange&) = delete;

    std::uint64_t size() const override { return size_; }
    void read(std::uint64_t at, std::size_t n, char* out) const override;

private:
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace lumeridge::core::container
