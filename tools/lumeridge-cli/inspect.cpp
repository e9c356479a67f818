// lumeridge-cli inspect: what loading a pickle with Python's pickle module
// would import and call, found without loading it.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "color.h"
#include "commands.h"
#include "core/error.h"
#include "core/pickle/file_bytes.h"
#include "core/pickle/pickle_scan.h"
#include "core/render/object_form.h"
#include "core/shown_text.h"

namespace lumeridge::cli {

namespace {

void print_report(const core::PickleScan& scan, std::size_t file_size, bool color) {
    std::printf("protocol: %d\n", scan.protocol);
    std::printf("size: %zu bytes", scan.end);
    if (scan.end < file_size) std::printf(" (%zu more bytes follow it)", file_size - scan.end);
    std::printf("\nopcodes: %zu\n", scan.op_count);
    // Names are the file's own text: shown as the panel shows them, so that
    // none can move the cursor or pass for a line of this report. A call
    // shows the text of its name, made once per name however many calls.
    std::vector<std::string> names;
    for (const auto& n : scan.names) names.push_back(core::render::shown_name(n.name));
    const std::string made_value = core::render::shown_name(scan.callable({0, "", -1, {}}));
    auto callable = [&](const core::ScannedCall& c) -> const std::string& {
        return c.name < 0 ? made_value : names[static_cast<std::size_t>(c.name)];
    };
    std::size_t width = 0;
    for (const auto& n : names) width = std::max(width, n.size());
    for (const auto& c : scan.calls) width = std::max(width, callable(c).size());
    std::printf("names: %zu\n", scan.names.size());
    for (std::size_t k = 0; k < names.size(); ++k)
        std::printf("  %-*s  %s\n", static_cast<int>(width), names[k].c_str(), core::verdict_text(scan.names[k].verdict));
    std::printf("calls: %zu\n", scan.calls.size());
    for (const auto& c : scan.calls) {
        std::printf("  byte %-8zu %-10s %-*s  %s\n", c.offset, c.opcode, static_cast<int>(width), callable(c).c_str(),
                    core::verdict_text(c.verdict));
    }
    // The terminal's own green and red, bold: they read on light and dark
    // backgrounds alike, where the text colours are made for white.
    const char* start = !color ? "" : scan.executes() ? "\x1b[1;31m" : "\x1b[1;32m";
    std::printf("%sverdict: %s%s\n", start,
                scan.executes() ? "loading it would run code outside the fixed list"
                                : "loading it runs nothing outside the fixed list",
                color ? kSgrReset.data() : "");
}

}  // namespace

int inspect(const std::string& path, bool disasm, bool color) {
    core::PickleScan scan;
    std::size_t size = 0;
    try {
        // FileBytes refuses a named pipe or a device before it is opened,
        // where reading one would wait for a writer or never end, and reads
        // a regular file only as far as the scan gets.
        core::FileBytes file(path);
        size = file.room().size();
        scan = core::scan_pickle(file, 0, disasm);
    } catch (const std::exception& e) {
        std::string line = core::escape_controls(e.what());
        std::fprintf(stderr, "%s\n", line.c_str());
        return kExitFailure;
    }
    if (disasm) {
        for (const auto& op : scan.ops) {
            if (op.argument.empty())
                std::printf("%8zu  %s\n", op.offset, op.name);
            else
                std::printf("%8zu  %-16s %s\n", op.offset, op.name, core::escape_controls(op.argument).c_str());
        }
    }
    print_report(scan, size, color);
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "cannot write to standard output: %s\n", std::strerror(errno));
        return kExitFailure;
    }
    return scan.executes() ? kExitExecutes : kExitOk;
}

}  // namespace lumeridge::cli
