#pragma once
// torch.save's legacy format (_use_new_zipfile_serialization=False, and the
// bytes pickle.dumps stores for a storage): five pickles in a row (a magic
// number, the protocol version, system information, the saved object,
// the keys of its storages) and then each storage's raw bytes, an 8-byte
// element count before each. The object refers to storages that come after
// it, so the layout is found first: the object is read once for its length
// and the storage types it names, then the keys and the raw storages are
// checked against the file.

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/pickle/byte_source.h"
#include "core/pickle/torch_values.h"

namespace lumeridge::core::torch {

// Whether v is the legacy format's magic number, the first pickle's value.
bool is_legacy_magic(const Value& v);

class LegacyStream {
public:
    // stream holds the pickles from byte 0; all holds the same bytes for
    // reads anywhere. Throws PickleError or Error when the stream is not of
    // the legacy form or its storages don't fit.
    LegacyStream(ByteSource& stream, std::shared_ptr<const ExternalBytes> all);

    // Where each of the five pickles starts, and where the raw bytes start.
    const std::vector<std::size_t>& pickle_starts() const { return starts_; }
    std::size_t object_start() const { return starts_[3]; }
    std::size_t pickles_end() const { return end_; }

    // The persistent loads for reading the object (or any of the pickles).
    PersistentLoad& storages() { return *load_; }

private:
    std::vector<std::size_t> starts_;
    std::size_t end_ = 0;
    std::unique_ptr<StorageLoad> load_;
};

}  // namespace lumeridge::core::torch
