/*
 * Lists an archive's entries once, when it is opened, and afterwards copies stretches of their
 * data into the caller's memory. ZipArchive holds the libzip handle and puts its reads in line
 * behind one mutex, opening the entry afresh for each. ZipEntryBytes sits on top: it reserves a
 * block of the entry's full size and fills it from the front in growing steps as bring() is
 * called. It shares ownership of the archive, so the handle outlives it.
 */
#include "core/container/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/container/decompress.h"
#include "core/error.h"
#include "core/value/memory_block.h"

namespace lumeridge::core::container {

namespace {

std::string zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using OpenEntry = std::unique_ptr<zip_file_t, FileCloser>;

}  // namespace

ZipArchive::ZipArchive(const std::string& path) : path_(path) {
    int code = 0;
    archive_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive_) throw Error("cannot read the zip archive '" + path + "': " + zip_error_text(code));
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t k = 0; k < count; ++k) {
        zip_stat_t st;
        zip_stat_init(&st);
        // ZIP_FL_ENC_RAW takes the name's bytes as stored, without conversion. Skipped entries
        // still use up an index, so e.index can differ from the position in entries_.
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(k), ZIP_FL_ENC_RAW, &st) != 0 || !st.name) continue;
        Entry e;
        e.name = st.name;
        e.index = static_cast<std::uint64_t>(k);
        // An entry whose size libzip cannot give counts as empty, so read() refuses to copy any
        // byte of it.
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        e.stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
        entries_.push_back(std::move(e));
    }
}

ZipArchive::~ZipArchive() {
    if (archive_) zip_discard(archive_);
}

// Among entries of the same name, the first one listed wins.
const ZipArchive::Entry* ZipArchive::find(std::string_view name) const {
    for (const Entry& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

void ZipArchive::read(const Entry& e, std::uint64_t at, std::size_t n, char* out) const {
    // Compared by subtraction because at + n could wrap: with size 10 and at 8, n may be at most
    // 2.
    if (at > e.size || n > e.size - at)
        throw Error("a read past the end of the archive entry '" + e.name + "'");
    // Guards the shared handle. f is declared after the lock and is therefore closed before the
    // lock is released.
    std::lock_guard<std::mutex> hold(lock_);
    OpenEntry f(zip_fopen_index(archive_, e.index, 0));
    if (!f) throw Error("cannot read the archive entry '" + e.name + "': " + zip_strerror(archive_));
    if (at && (!e.stored || zip_fseek(f.get(), static_cast<zip_int64_t>(at), SEEK_SET) != 0)) {
        // No seek into compressed data: decompress up to the place.
        char skip[16384];
        std::uint64_t left = at;
        while (left) {
            const zip_int64_t got = zip_fread(f.get(), skip, std::min<std::uint64_t>(left, sizeof skip));
            if (got <= 0) throw Error("cannot read the archive entry '" + e.name + "': it ends early");
            left -= static_cast<std::uint64_t>(got);
        }
    }
    while (n) {
        const zip_int64_t got = zip_fread(f.get(), out, n);
        if (got <= 0)
            throw Error("cannot read the archive entry '" + e.name + "': " +
                        (got < 0 ? std::string(zip_file_strerror(f.get())) : std::string("it ends early")));
        out += got;
        n -= static_cast<std::size_t>(got);
    }
}

ZipEntryBytes::ZipEntryBytes(std::shared_ptr<const ZipArchive> archive, const ZipArchive::Entry& entry,
                             std::size_t limit)
    : archive_(std::move(archive)), entry_(entry) {
    if (entry.size > limit)
        throw Error("the archive entry '" + entry.name + "' holds " + std::to_string(entry.size) +
                    " bytes, more than the " + size_text(limit) + " that are read");
    size_ = static_cast<std::size_t>(entry.size);
    if (size_) room_ = static_cast<char*>(allocate_block(size_));
}

ZipEntryBytes::~ZipEntryBytes() { free_block(room_, size_); }

void ZipEntryBytes::bring(std::size_t upto) {
    upto = std::min(upto, size_);
    if (upto <= ready_) return;
    // Steps that double: a compressed entry is decompressed from its start
    // on each read.
    const std::size_t target = std::min(size_, std::max(upto, ready_ + step_));
    // For an entry of 10 MiB and small requests, the reads end at 1, 3, 7 and 10 MiB.
    step_ *= 2;
    archive_->read(entry_, ready_, target - ready_, room_ + ready_);
    // Moved only after read() returns, so a throw never makes unread bytes count as ready.
    ready_ = target;
}

}  // namespace lumeridge::core::container
