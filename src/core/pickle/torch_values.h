#pragma once
// PyTorch's pickled values as torch.load rebuilds them: a storage is named
// by a persistent ID ('storage', torch.FloatStorage, key, location, numel)
// whose bytes the container holds (an archive entry, raw bytes after the
// pickles), a tensor is _rebuild_tensor_v2(storage, offset, size, stride,
// requires_grad, hooks), a parameter _rebuild_parameter(tensor,
// requires_grad, hooks), and pickle.dumps(tensor) stores its storage as
// _load_from_bytes(a legacy torch.save stream). The offset, sizes and
// strides are checked to stay inside the storage, and only the elements
// the repr shows are read (torch_model.h). Nothing of torch is imported.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/pickle/reader.h"
#include "core/pickle/torch_model.h"
#include "core/value/value.h"

namespace lumeridge::core::pickle_names {

enum class TorchCall : std::uint8_t { RebuildTensorV2, RebuildTensor, RebuildParameter, LoadFromBytes };

// The torch callable module.name, or null.
const TorchCall* find_torch_call(std::string_view module, std::string_view name);

// The value calling it with args makes. Throws Error naming what isn't
// rebuilt or doesn't fit.
Value* build_torch_value(Value& callable, TorchCall call, const std::vector<Value*>& args, const Value* kwargs,
                         Arena& arena);

}  // namespace lumeridge::core::pickle_names

namespace lumeridge::core::torch {

// A storage's persistent ID.
struct StorageId {
    const Dtype* dtype = nullptr;
    std::string key;
    std::string location;
    std::uint64_t numel = 0;
    // Old torch.save wrote views of storages as (view key, offset, numel)
    // into the root storage `key`.
    bool view = false;
    std::uint64_t view_offset = 0;
    std::uint64_t view_numel = 0;
};

// Throws Error when the ID is not the torch form.
StorageId parse_storage_id(const Value& id);

// persistent_load for torch: each storage ID becomes a storage object over
// the bytes the container gives for its key.
class StorageLoad : public PersistentLoad {
public:
    Value* load(Value& id, Arena& arena) override;

protected:
    // The bytes of the root storage `id.key`, at least id.numel elements
    // long. Throws Error when the container has none.
    virtual std::shared_ptr<const ExternalBytes> root_bytes(const StorageId& id) = 0;

private:
    std::unordered_map<std::string, std::shared_ptr<const ExternalBytes>> roots_;
};

}  // namespace lumeridge::core::torch
