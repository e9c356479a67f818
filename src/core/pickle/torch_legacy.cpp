#include "core/pickle/torch_legacy.h"

#include <cstring>
#include <map>

#include "core/error.h"
#include "core/pickle/reader.h"

namespace lumeridge::core::torch {

namespace {

// torch.save's legacy magic number, 0x1950a86a20f9469cfc6c.
const char kMagicDigits[] = "119547037146038801333356";

// Stands in for the storages while the object is read the first time, for
// its length: their bytes come after it. Records what each key holds.
class Survey : public StorageLoad {
public:
    std::map<std::string, StorageId> ids;

protected:
    std::shared_ptr<const ExternalBytes> root_bytes(const StorageId& id) override {
        struct Zeros : ExternalBytes {
            std::uint64_t n;
            std::uint64_t size() const override { return n; }
            void read(std::uint64_t, std::size_t k, char* out) const override { std::memset(out, 0, k); }
        };
        auto z = std::make_shared<Zeros>();
        // A product that wraps past 64 bits comes out too small for numel elements, so
        // StorageLoad::load refuses it by its size check.
        z->n = id.numel * id.dtype->itemsize;
        // emplace keeps the first naming of a key, whose dtype and numel the constructor checks
        // the raw bytes against.
        ids.emplace(id.key, id);
        return z;
    }
};

class RawStorages : public StorageLoad {
public:
    std::map<std::string, std::shared_ptr<const ExternalBytes>> roots;

protected:
    std::shared_ptr<const ExternalBytes> root_bytes(const StorageId& id) override {
        auto it = roots.find(id.key);
        if (it == roots.end()) throw Error("the storage '" + id.key + "' is not among the saved storages");
        return it->second;
    }
};

class Slice : public ExternalBytes {
public:
    Slice(std::shared_ptr<const ExternalBytes> base, std::uint64_t at, std::uint64_t n)
        : base_(std::move(base)), at_(at), n_(n) {}
    std::uint64_t size() const override { return n_; }
    void read(std::uint64_t from, std::size_t k, char* out) const override {
        // Subtracting only after from is known to be within n_ keeps a huge from or k from
        // wrapping past the check.
        if (from > n_ || k > n_ - from) throw Error("a read past the end of the storage");
        base_->read(at_ + from, k, out);
    }

private:
    std::shared_ptr<const ExternalBytes> base_;
    std::uint64_t at_, n_;
};

ReadOptions options_with(PersistentLoad* load) {
    ReadOptions o;
    o.highest_protocol = 5;
    o.persistent = load;
    return o;
}

[[noreturn]] void not_legacy(const std::string& why) { throw Error("the legacy torch.save data " + why); }

}  // namespace

bool is_legacy_magic(const Value& v) {
    // The number needs more than 64 bits, so only a big Int can match; big is tested before bigint
    // is touched.
    return v.kind == Kind::Int && v.big && v.bigint->get_str() == kMagicDigits;
}

LegacyStream::LegacyStream(ByteSource& stream, std::shared_ptr<const ExternalBytes> all) {
    Arena scratch;
    std::size_t at = 0;
    auto next = [&](PersistentLoad* load) {
        // The start is noted before the read moves at to the pickle's end, so starts_[3] is the
        // object.
        starts_.push_back(at);
        return read_pickle(stream, at, scratch, &at, options_with(load));
    };
    if (!is_legacy_magic(*next(nullptr))) not_legacy("does not start with its magic number");
    const Value* version = next(nullptr);
    if (version->kind != Kind::Int || version->big || version->i != 1001)
        not_legacy("is of a protocol version other than 1001");
    const Value* info = next(nullptr);
    if (info->kind != Kind::Dict) not_legacy("has no system information");
    // A missing little_endian entry passes; only an explicit False is refused.
    for (const DictEntry& e : info->dict->entries)
        if (e.key->kind == Kind::Str && e.key->str() == "little_endian" && e.value->kind == Kind::Bool && !e.value->b)
            not_legacy("was saved on a big-endian machine, which is not read");
    Survey survey;
    next(&survey);
    const Value* keys = next(nullptr);
    if (keys->kind != Kind::List) not_legacy("has no list of storage keys after the object");
    end_ = at;
    auto raw = std::make_unique<RawStorages>();
    std::uint64_t offset = at;
    for (const Value* k : keys->seq->items) {
        if (k->kind != Kind::Str) not_legacy("names a storage key that is not a str");
        const std::string key(k->str());
        auto id = survey.ids.find(key);
        if (id == survey.ids.end()) not_legacy("saves the storage '" + key + "' that the object never names");
        unsigned char count[8];
        if (offset > all->size() || all->size() - offset < 8)
            not_legacy("ends before the storage '" + key + "'");
        all->read(offset, 8, reinterpret_cast<char*>(count));
        std::uint64_t numel = 0;
        // The count is little-endian, so the loop goes from the last byte down: 02 01 then six
        // zeros gives 258.
        for (int b = 7; b >= 0; --b) numel = numel << 8 | count[b];
        offset += 8;
        const std::size_t itemsize = id->second.dtype->itemsize;
        // Dividing the bytes left, rather than multiplying numel, keeps an enormous count from
        // overflowing.
        if (numel > (all->size() - offset) / itemsize)
            not_legacy("ends inside the storage '" + key + "' of " + std::to_string(numel) + " elements");
        if (numel < id->second.numel)
            not_legacy("gives the storage '" + key + "' " + std::to_string(numel) + " elements: it holds " +
                       std::to_string(numel) + " of the " + std::to_string(id->second.numel) +
                       " elements it is named with");
        // Each slice shares ownership of all. A key listed twice keeps its first slice, though
        // offset still moves past both.
        raw->roots.emplace(key, std::make_shared<Slice>(all, offset, numel * itemsize));
        offset += numel * itemsize;
    }
    load_ = std::move(raw);
}

}  // namespace lumeridge::core::torch
