#pragma once
// Lookup index for sets and dicts, built once a container grows past a few
// dozen entries so that reading a large dict stays linear. Open addressing:
// each slot holds 32 bits of the key's hash and the position + 1 of its
// entry (0: free). The slot follows from the stored hash bits alone, so
// growing the table never hashes a key again. The hash is keyed with a
// secret drawn at start-up (see python_ops.h), so a file can't choose keys
// that pile up in one run of slots.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumeridge::core {

struct HashIndex {
    std::vector<std::uint64_t> slots;  // size a power of 2, at most half full
    std::size_t used = 0;
};

}  // namespace lumeridge::core
