#pragma once
// Reading a zip archive through libzip: its entry list, and any stretch of
// an entry's data on demand, so that an archive of gigabytes costs what is
// looked at. Nothing is ever extracted or written: entry names, `..` and
// absolute ones included, are only compared.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/pickle/byte_source.h"
#include "core/value/value.h"

struct zip;

namespace lumeridge::core::container {

class ZipArchive {
public:
    struct Entry {
        std::string name;
        std::uint64_t index = 0;
        std::uint64_t size = 0;  // as the archive declares it, uncompressed
        bool stored = true;      // not compressed, so any byte can be reached directly
    };

    // Throws Error: "cannot open 'PATH': REASON", or the archive's fault.
    explicit ZipArchive(const std::string& path);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    const Entry* find(std::string_view name) const;

    // Copies n bytes from byte `at` of the entry's data (at + n <= size).
    // A compressed entry is decompressed from its start up to there. Safe
    // to call from several threads. Throws Error.
    void read(const Entry& e, std::uint64_t at, std::size_t n, char* out) const;

private:
    std::string path_;
    zip* archive_ = nullptr;
    std::vector<Entry> entries_;
    mutable std::mutex lock_;
};

// One entry's data as random-access bytes, keeping its archive open.
class ZipEntryRange : public ExternalBytes {
public:
    ZipEntryRange(std::shared_ptr<const ZipArchive> archive, const ZipArchive::Entry& entry)
        : archive_(std::move(archive)), entry_(entry) {}
    std::uint64_t size() const override { return entry_.size; }
    void read(std::uint64_t at, std::size_t n, char* out) const override { archive_->read(entry_, at, n, out); }

private:
    std::shared_ptr<const ZipArchive> archive_;
    ZipArchive::Entry entry_;
};

// One entry's data as a byte source, read in as a reader gets to it. Its
// declared size must be at most `limit`.
class ZipEntryBytes : public ByteSource {
public:
    ZipEntryBytes(std::shared_ptr<const ZipArchive> archive, const ZipArchive::Entry& entry, std::size_t limit);
    ~ZipEntryBytes() override;
    ZipEntryBytes(const ZipEntryBytes&) = delete;
    ZipEntryBytes& operator=(const ZipEntryBytes&) = delete;

    std::string_view room() const override { return {room_, size_}; }
    std::size_t ready() const override { return ready_; }
    void bring(std::size_t upto) override;

private:
    std::shared_ptr<const ZipArchive> archive_;
    ZipArchive::Entry entry_;
    char* room_ = nullptr;
    std::size_t size_ = 0;
    std::size_t ready_ = 0;
    std::size_t step_ = std::size_t{1} << 20;
};

}  // namespace lumeridge::core::container
