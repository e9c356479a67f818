// The pickle reader on arbitrary bytes: it either reads a value or throws
// PickleError; any other exception, crash, leak or sanitizer report is a
// fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/pickle/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumeridge::core;
    Arena arena;
    try {
        read_pickle(std::string_view(reinterpret_cast<const char*>(data), size), arena);
    } catch (const PickleError&) {
    }
    return 0;
}
