// The container layer on arbitrary files: compressed streams, zip archives,
// legacy torch streams and protocol-5 pickles, read as show and show --all
// read them, with a 1 MiB limit on what is decompressed (past 64 KiB, 100
// times the input's size, so that both bounds are met). Each input either
// reads or throws Error; any other exception, crash, leak or sanitizer
// report is a fault. Seeds: small files of tests/data/containers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/container/pickle_file.h"
#include "core/render/render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumeridge::core;
    // libzip reads archives from a file, so every input is one.
    static const std::string path = "/tmp/lumeridge-container-fuzz-" + std::to_string(::getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        container::PickleFile file(path, container::DecompressLimit(std::size_t{1} << 20, std::size_t{64} << 10, 100));
        const ReadOptions options = file.options();
        std::size_t at = 0;
        for (int k = 0; k < 8 && at < file.pickles_end(); ++k) {
            Arena arena;
            Value* v = read_pickle(file.stream(), at, arena, &at, options);
            render_panel_text(*v);
        }
    } catch (const Error&) {
    }
    return 0;
}
