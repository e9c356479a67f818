// lumeridge-cli inspect: what loading a file would import and call, found
// without loading it: every pickle the file's loader reads (pickle.load of
// a plain or compressed pickle, torch.load of a torch.save archive or
// legacy file), the calls that loader makes for persistent IDs, and the
// out-of-band buffers a pickle expects.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "color.h"
#include "commands.h"
#include "core/container/pickle_file.h"
#include "core/error.h"
#include "core/pickle/pickle_scan.h"
#include "core/pickle/reader.h"
#include "core/render/object_form.h"
#include "core/render/render.h"
#include "core/shown_text.h"

namespace lumeridge::cli {

namespace {

struct PickleReport {
    std::size_t start = 0;
    core::PickleScan scan;
    std::vector<std::string> ids;  // the persistent IDs as read, in order
    std::string stopped;           // why only the first part was scanned (scan.whole is false)
};

// Notes each persistent ID as the loader is handed it.
class IdRecorder : public core::PersistentLoad {
public:
    IdRecorder(core::PersistentLoad* inner, std::vector<std::string>& texts) : inner_(inner), texts_(texts) {}
    core::Value* load(core::Value& id, core::Arena& arena) override {
        try {
            texts_.push_back(core::render_literal_line(id));
        } catch (const core::Error&) {
            texts_.push_back("(too large to show)");
        }
        if (!inner_) throw core::Error("a persistent ID is not rebuilt");
        return inner_->load(id, arena);
    }

private:
    core::PersistentLoad* inner_;
    std::vector<std::string>& texts_;
};

void print_report(const PickleReport& r, std::size_t total, bool torch_loader) {
    const core::PickleScan& scan = r.scan;
    std::printf("protocol: %d\n", scan.protocol);
    if (!scan.whole) {
        // Only the part before the reader's failure is known for what it is.
        std::printf("scanned: %zu bytes, up to where it can't be read (%s); the joblib arrays past there can't be "
                    "placed\n",
                    scan.end, core::escape_controls(r.stopped).c_str());
    } else {
        std::printf("size: %zu bytes", scan.end);
        if (r.start + scan.end < total) std::printf(" (%zu more bytes follow it)", total - r.start - scan.end);
        std::printf("\n");
    }
    std::printf("opcodes: %zu\n", scan.op_count);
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
    // torch.load calls its persistent_load for each ID: loader code.
    const std::size_t loads = torch_loader ? scan.persistent_ids.size() : 0;
    std::printf("calls: %zu\n", scan.calls.size() + loads);
    std::size_t next_load = 0;
    for (const auto& c : scan.calls) {
        for (; next_load < loads && scan.persistent_ids[next_load] < c.offset; ++next_load)
            std::printf("  byte %-8zu %-10s %-*s  %s\n", scan.persistent_ids[next_load], "BINPERSID",
                        static_cast<int>(width), "persistent_load", core::verdict_text(core::NameVerdict::Executes));
        std::printf("  byte %-8zu %-10s %-*s  %s\n", c.offset, c.opcode, static_cast<int>(width), callable(c).c_str(),
                    core::verdict_text(c.verdict));
    }
    for (; next_load < loads; ++next_load)
        std::printf("  byte %-8zu %-10s %-*s  %s\n", scan.persistent_ids[next_load], "BINPERSID",
                    static_cast<int>(width), "persistent_load", core::verdict_text(core::NameVerdict::Executes));
    if (!scan.persistent_ids.empty()) {
        std::printf("persistent IDs: %zu (%s)\n", scan.persistent_ids.size(),
                    torch_loader ? "torch.load's persistent_load reads a storage for each"
                                 : "pickle.load refuses them: it has no persistent_load");
        for (std::size_t k = 0; k < scan.persistent_ids.size(); ++k)
            std::printf("  byte %-8zu %s\n", scan.persistent_ids[k],
                        k < r.ids.size() ? core::escape_controls(r.ids[k]).c_str() : "(not read)");
    }
    if (!scan.out_of_band.empty()) {
        std::printf("out-of-band buffers: %zu (their data is not in the file: pickle.load needs them handed to it)\n",
                    scan.out_of_band.size());
        for (std::size_t at : scan.out_of_band) std::printf("  byte %zu\n", at);
    }
}

bool names_joblib_wrapper(const core::PickleScan& scan) {
    for (const core::NameUse& use : scan.names)
        if (use.name == "joblib.numpy_pickle.NumpyArrayWrapper") return true;
    return false;
}

// joblib's inline arrays lie outside any opcode, and only a reader that has
// built each wrapper knows how far they reach; a scan that ran into them
// stopped or ended inside one (an object array is a pickle of its own, with
// its own STOP). So a pickle that names the wrapper, or that the scan
// stops in, is read first to learn where the arrays lie, and scanned again
// stepping over them. When the reader refuses such a pickle, the arrays
// before the place it stopped at are known: the part before it is scanned,
// and its verdict stands when it already runs code (a refused call is what
// usually stops the reader). `stopped` is then the reader's failure.
core::PickleScan scan_with_inline_arrays(core::container::PickleFile& file, std::size_t at, bool disasm,
                                         std::string& stopped) {
    core::ByteSource& stream = file.stream();
    std::exception_ptr scan_failure;
    try {
        core::PickleScan scan = core::scan_pickle(stream, at, disasm);
        if (!names_joblib_wrapper(scan)) return scan;
    } catch (const core::PickleError&) {
        scan_failure = std::current_exception();
    }
    std::vector<core::RawSpan> spans;
    core::ReadOptions options = file.options();
    options.raw_spans = &spans;
    try {
        core::Arena arena;
        core::read_pickle(stream, at, arena, nullptr, options);
    } catch (const core::PickleError& e) {
        core::PickleScan part = core::scan_pickle_prefix(stream, at, disasm, spans, e.offset());
        if (part.whole) return part;
        if (part.executes()) {
            stopped = e.what();
            return part;
        }
        throw core::Error(std::string("the pickle holds joblib arrays, and they can't be placed because it can't be "
                                      "read: ") + e.what());
    } catch (const core::Error& e) {
        if (scan_failure) std::rethrow_exception(scan_failure);
        throw core::Error(std::string("the pickle holds joblib arrays, and they can't be placed because it can't be "
                                      "read: ") + e.what());
    }
    if (spans.empty() && scan_failure) std::rethrow_exception(scan_failure);
    return core::scan_pickle(stream, at, disasm, spans);
}

}  // namespace

int inspect(const std::string& path, bool disasm, bool color, const core::container::DecompressLimit& limit) {
    std::vector<PickleReport> reports;
    std::string format;
    std::size_t total = 0;
    bool torch_loader = false;
    try {
        // PickleFile refuses a named pipe or a device before it is opened,
        // where reading one would wait for a writer or never end.
        core::container::PickleFile file(path, limit, core::FileAccess::Map);
        core::ByteSource& stream = file.stream();
        total = file.pickles_end();
        torch_loader = file.format() == core::container::Format::TorchZip ||
                       file.format() == core::container::Format::TorchLegacy;
        if (file.format() != core::container::Format::Pickle) format = file.description();
        if (file.format() == core::container::Format::TorchLegacy) {
            for (std::size_t start : file.loader_pickles())
                reports.push_back({start, core::scan_pickle(stream, start, disasm), {}});
        } else {
            // Pickles one after another, as far as they go: bytes after the
            // last one that are no pickle are only counted.
            std::size_t at = 0;
            do {
                core::PickleScan scan;
                std::string stopped;
                try {
                    scan = scan_with_inline_arrays(file, at, disasm, stopped);
                } catch (const core::Error&) {
                    if (reports.empty()) throw;
                    break;
                }
                reports.push_back({at, std::move(scan), {}, stopped});
                if (!reports.back().scan.whole) break;
                at += reports.back().scan.end;
            } while (at < total);
        }
        if (torch_loader) {
            // The IDs themselves, as the loader is handed them; a pickle that
            // fails to read leaves the rest unnamed.
            core::ReadOptions options = file.options();
            for (PickleReport& r : reports) {
                if (r.scan.persistent_ids.empty()) continue;
                IdRecorder recorder(options.persistent, r.ids);
                core::ReadOptions recording = options;
                recording.persistent = &recorder;
                core::Arena arena;
                try {
                    core::read_pickle(stream, r.start, arena, nullptr, recording);
                } catch (const core::Error&) {
                }
            }
        }
        file.check_unchanged();
    } catch (const std::exception& e) {
        std::string line = core::escape_controls(failure_text(e));
        std::fprintf(stderr, "%s\n", line.c_str());
        return kExitFailure;
    }
    bool executes = false;
    if (!format.empty()) std::printf("format: %s\n", core::escape_controls(format).c_str());
    if (reports.size() > 1) std::printf("pickles: %zu\n", reports.size());
    for (std::size_t k = 0; k < reports.size(); ++k) {
        const PickleReport& r = reports[k];
        if (reports.size() > 1) std::printf("%spickle %zu, from byte %zu:\n", k ? "\n" : "", k + 1, r.start);
        if (disasm) {
            for (const auto& op : r.scan.ops) {
                if (op.argument.empty())
                    std::printf("%8zu  %s\n", op.offset, op.name);
                else
                    std::printf("%8zu  %-16s %s\n", op.offset, op.name, core::escape_controls(op.argument).c_str());
            }
        }
        print_report(r, total, torch_loader);
        executes = executes || r.scan.executes() || (torch_loader && !r.scan.persistent_ids.empty());
    }
    if (reports.size() > 1) std::printf("\n");
    // The terminal's own green and red, bold: they read on light and dark
    // backgrounds alike, where the text colours are made for white.
    const char* start = !color ? "" : executes ? "\x1b[1;31m" : "\x1b[1;32m";
    std::printf("%sverdict: %s%s\n", start,
                executes ? "loading it would run code outside the fixed list"
                         : "loading it runs nothing outside the fixed list",
                color ? kSgrReset.data() : "");
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "cannot write to standard output: %s\n", std::strerror(errno));
        return kExitFailure;
    }
    return executes ? kExitExecutes : kExitOk;
}

}  // namespace lumeridge::cli
