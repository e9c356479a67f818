// The safety scan on arbitrary bytes, beside the reader: the scan either
// reports or throws PickleError, and a pickle the reader rebuilds the scan
// reports too, with no name or call outside the fixed list. Any other
// exception, a crash or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/pickle/pickle_scan.h"
#include "core/pickle/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumeridge::core;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    bool rebuilt = false;
    // joblib's inline arrays, which the scan steps over as inspect has it do.
    std::vector<RawSpan> spans;
    {
        Arena arena;
        ReadOptions options;
        options.raw_spans = &spans;
        try {
            read_pickle(bytes, arena, options);
            rebuilt = true;
        } catch (const PickleError&) {
            spans.clear();
        }
    }
    try {
        PickleScan scan = scan_pickle(bytes, true, spans);
        if (rebuilt && scan.executes()) {
            std::fprintf(stderr, "the reader rebuilds this pickle, but the scan finds code run in it\n");
            std::abort();
        }
    } catch (const PickleError& e) {
        if (rebuilt) {
            std::fprintf(stderr, "the reader rebuilds this pickle, but the scan refuses it: %s\n", e.what());
            std::abort();
        }
    }
    return 0;
}
