#pragma once
// A file as the loaders that wrote it read it: pickle.load of a plain or
// compressed pickle (joblib's compressed files included), torch.load of a
// torch.save zip archive or of the legacy format. Says which it is, gives
// the bytes the pickles are in and how they must be read (protocol 5,
// persistent IDs naming torch storages), and reads the value the loader
// returns. Nothing is written anywhere and nothing the file names is run.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/container/decompress.h"
#include "core/container/file_kind.h"
#include "core/pickle/byte_source.h"
#include "core/pickle/file_bytes.h"
#include "core/pickle/reader.h"
#include "core/value/value.h"

namespace lumeridge::core::container {

enum class Format { Pickle, Compressed, TorchZip, TorchLegacy };

class PickleFile {
public:
    // Opens the file and works out its layout: a compressed file is
    // decompressed (decompress.h), an archive's entry list and a legacy
    // file's storages are checked. Throws Error (PickleError for a legacy
    // file's damaged pickles) with the reason; a file of a kind that holds
    // no pickle says what it is. `limit` bounds what is decompressed, and
    // its `most` an archive's data.pkl.
    // `access` says how a plain file's bytes are had (file_bytes.h).
    explicit PickleFile(const std::string& path, DecompressLimit limit = {}, FileAccess access = FileAccess::Read);
    ~PickleFile();
    PickleFile(const PickleFile&) = delete;
    PickleFile& operator=(const PickleFile&) = delete;

    Format format() const { return format_; }
    // What was read: "pickle", "gzip-compressed pickle", "PyTorch zip
    // archive (torch.save), data.pkl in 'archive/'", ...
    const std::string& description() const { return description_; }

    // The bytes the pickles are in (decompressed, or an archive entry).
    ByteSource& stream() { return *stream_; }
    // Where the pickles start that the loader reads, and where the bytes
    // that are pickles end (a legacy file's raw storages follow).
    const std::vector<std::size_t>& loader_pickles() const { return loader_pickles_; }
    std::size_t value_start() const { return value_start_; }
    std::size_t pickles_end() const;
    ReadOptions options() const;

    // The value the loader returns, read into a new document.
    Document read_value();

    // Throws Error when the file was mapped and another program has cut it
    // shorter since it was opened: what was read past its new end was zeros.
    void check_unchanged() const;

private:
    Format format_ = Format::Pickle;
    std::string description_;
    // Shared with the documents read, whose large strings stay in these bytes.
    std::shared_ptr<ByteSource> file_;
    FileBytes* plain_ = nullptr;  // file_, while the stream is the file itself
    std::shared_ptr<ByteSource> decompressed_;
    ByteSource* stream_ = nullptr;
    std::unique_ptr<PersistentLoad> storages_;
    std::shared_ptr<void> legacy_;
    PersistentLoad* load_ = nullptr;
    std::vector<std::size_t> loader_pickles_;
    std::size_t value_start_ = 0;
    std::size_t pickles_end_ = 0;
};

// The bytes of a plain or compressed file, decompressed: joblib's files
// (zlib, gzip, bz2, xz, lzma) and compressed pickles. *kind (when given)
// is set to what the file was. Throws Error.
std::unique_ptr<ByteSource> open_decompressed(const std::string& path, FileKind* kind = nullptr);

}  // namespace lumeridge::core::container
