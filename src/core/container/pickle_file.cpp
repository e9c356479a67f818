/*
 * Works out from a file's first bytes how its pickles are stored and settles on one stream to read
 * them from: an archive's data.pkl entry, a decompressed copy or the file itself. The last two are
 * then checked for the legacy torch layout. The constructor leaves behind the stream, the pickle
 * offsets and the storage loader, which options and read_value hand to the pickle reader.
 * open_decompressed only detects and decompresses, and knows nothing of torch layouts.
 */
#include "core/container/pickle_file.h"

#include <algorithm>

#include "core/container/decompress.h"
#include "core/container/file_range.h"
#include "core/container/memory_bytes.h"
#include "core/container/zip_archive.h"
#include "core/error.h"
#include "core/pickle/file_bytes.h"
#include "core/pickle/opcodes.h"
#include "core/pickle/text_codecs.h"
#include "core/pickle/torch_legacy.h"

namespace lumeridge::core::container {

namespace {

// The legacy magic number as LONG1 writes it, which the first pickle of a
// legacy torch file holds right after its PROTO (and a FRAME, in protocol 4).
constexpr std::string_view kLegacyMagic = "\x8a\x0a\x6c\xfc\x9c\x46\xf9\x20\x6a\xa8\x50\x19";

// A source shorter than n gives a shorter view, and bring is asked for no more than room holds.
std::string_view head_of(ByteSource& s, std::size_t n) {
    s.bring(std::min(s.room().size(), n));
    return s.room().substr(0, std::min(s.ready(), n));
}

// PROTO takes 2 bytes and a FRAME 9, so the 12-byte magic ends by byte 23, within the 32 searched.
bool looks_legacy(std::string_view head) {
    return head.size() > 2 && static_cast<unsigned char>(head[0]) == pickle_op::PROTO &&
           head.substr(0, 32).find(kLegacyMagic) != std::string_view::npos;
}

// Storages of a torch.save archive: `<prefix>/data/<key>` entries.
class ArchiveStorages : public torch::StorageLoad {
public:
    ArchiveStorages(std::shared_ptr<const ZipArchive> archive, std::string prefix)
        : archive_(std::move(archive)), prefix_(std::move(prefix)) {}

protected:
    std::shared_ptr<const ExternalBytes> root_bytes(const torch::StorageId& id) override {
        // The prefix keeps its slash: 'archive/' and key '0' give 'archive/data/0'.
        const std::string name = prefix_ + "data/" + id.key;
        const ZipArchive::Entry* e = archive_->find(name);
        if (!e) throw Error("the archive holds no entry '" + pickle_text::printable(name) + "' for a storage");
        return std::make_shared<ZipEntryRange>(archive_, *e);
    }

private:
    std::shared_ptr<const ZipArchive> archive_;
    std::string prefix_;
};

std::string entry_list(const ZipArchive& z) {
    std::string names;
    std::size_t shown = 0;
    for (const ZipArchive::Entry& e : z.entries()) {
        // Reached only when a sixth entry exists, so exactly five names are listed without the
        // dots.
        if (shown == 5) {
            names += ", ...";
            break;
        }
        names += (shown++ ? ", '" : "'") + pickle_text::printable(e.name) + "'";
    }
    return names.empty() ? "no entries" : names;
}

}  // namespace

PickleFile::PickleFile(const std::string& path, DecompressLimit limit, FileAccess access) {
    auto plain = std::make_shared<FileBytes>(path, access);
    plain_ = plain.get();
    file_ = std::move(plain);
    const FileKind kind = detect(head_of(*file_, kHeadBytes));
    stream_ = file_.get();
    description_ = "pickle";
    if (kind == FileKind::Zip) {
        auto archive = std::make_shared<const ZipArchive>(path);
        // torch.load reads the record named by the first entry's folder.
        const ZipArchive::Entry* pickle = nullptr;
        std::string prefix;
        if (!archive->entries().empty()) {
            const std::string& first = archive->entries().front().name;
            const std::size_t slash = first.find('/');
            if (slash != std::string::npos) {
                // A first entry 'archive/data.pkl' gives the prefix 'archive/'. With no entries,
                // or no slash in the first name, pickle stays null and the file is refused below.
                prefix = first.substr(0, slash + 1);
                pickle = archive->find(prefix + "data.pkl");
            }
        }
        if (!pickle)
            throw Error("the file is a zip archive without the data.pkl of a PyTorch checkpoint; it holds " +
                        entry_list(*archive));
        format_ = Format::TorchZip;
        description_ = "PyTorch zip archive (torch.save), reading '" + pickle_text::printable(pickle->name) + "'";
        // Only the limit's `most` is passed on; its floor and ratio play no part for an archive
        // entry.
        decompressed_ = std::make_unique<ZipEntryBytes>(archive, *pickle, limit.most);
        stream_ = decompressed_.get();
        storages_ = std::make_unique<ArchiveStorages>(archive, prefix);
        load_ = storages_.get();
        loader_pickles_ = {0};
        pickles_end_ = stream_->room().size();
        return;
    }
    if (is_compressed(kind)) {
        decompressed_ = std::make_unique<DecompressedBytes>(*file_, kind, limit);
        // The constructor above has already decompressed everything, so the file can go. plain_
        // points into it and must be cleared too, or check_unchanged would use a dead object.
        file_.reset();
        plain_ = nullptr;
        stream_ = decompressed_.get();
        format_ = Format::Compressed;
        std::string phrase = kind_phrase(kind);
        // Cuts the phrase at " data": "gzip-compressed data" becomes "gzip-compressed pickle".
        description_ = phrase.substr(0, phrase.find(" data")) + " pickle";
    } else if (kind != FileKind::Unknown) {
        throw Error("the file is " + kind_phrase(kind) + ", not a pickle");
    }
    pickles_end_ = stream_->room().size();
    loader_pickles_ = {0};
    // Tests the chosen stream, not the file, so a legacy file that was compressed is recognised
    // too.
    if (looks_legacy(head_of(*stream_, 32))) {
        std::shared_ptr<const ExternalBytes> all;
        if (format_ == Format::Compressed)
            all = std::make_shared<MemoryRange>(stream_->room(), nullptr);
        else
            all = std::make_shared<FileRange>(path);
        auto legacy = std::make_shared<torch::LegacyStream>(*stream_, all);
        load_ = &legacy->storages();
        value_start_ = legacy->object_start();
        pickles_end_ = legacy->pickles_end();
        loader_pickles_ = legacy->pickle_starts();
        legacy_ = legacy;
        description_ = (format_ == Format::Compressed ? description_ + " holding a " : std::string()) +
                       "legacy PyTorch file (torch.save), five pickles and raw storages";
        // Set last, because the choice of `all` and the description still test for Compressed.
        format_ = Format::TorchLegacy;
    }
}

PickleFile::~PickleFile() = default;

std::size_t PickleFile::pickles_end() const { return pickles_end_; }

ReadOptions PickleFile::options() const {
    ReadOptions o;
    o.highest_protocol = pickle_op::kHighestProtocol;
    o.persistent = load_;
    // Shared ownership lets a document outlive this object while its strings stay in the input
    // bytes.
    o.input_owner = decompressed_ ? decompressed_ : file_;
    return o;
}

Document PickleFile::read_value() {
    Document doc;
    doc.root = read_pickle(*stream_, value_start_, *doc.arena, nullptr, options());
    // Checked after the read, so that a value built while a mapped file was cut short is not
    // returned.
    check_unchanged();
    return doc;
}

void PickleFile::check_unchanged() const {
    if (plain_) plain_->check_whole();
}

std::unique_ptr<ByteSource> open_decompressed(const std::string& path, FileKind* kind) {
    auto file = std::make_unique<FileBytes>(path);
    const FileKind k = detect(head_of(*file, kHeadBytes));
    // Set before the early return, so the caller also learns of kinds whose bytes are handed back
    // as they stand, a zip archive among them.
    if (kind) *kind = k;
    if (!is_compressed(k)) return file;
    return std::make_unique<DecompressedBytes>(*file, k);
}

}  // namespace lumeridge::core::container
