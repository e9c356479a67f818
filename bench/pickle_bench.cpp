// Read and write throughput of the pickle reader and writer on a ~10 MB
// pickle of records (a list of small dicts of str/int/float/bool/None),
// beside CPython's C pickle module on the same file in the same run.
//
// The file comes from bench/pickle_records.py (made once per run in the temp
// folder, or taken from LUMERIDGE_PICKLE_BENCH_FILE). Figures are MB/s of
// pickle bytes: the file's size for reading, the written size for writing.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/pickle/pickle_scan.h"
#include "core/pickle/reader.h"
#include "core/pickle/writer.h"
#include "core/value/python_ops.h"

namespace {

using namespace lumeridge::core;

// The script sits beside this file (CMake compiles it by absolute path).
std::string script() { return (std::filesystem::path(__FILE__).parent_path() / "pickle_records.py").string(); }

const std::string& records_path() {
    static const std::string path = [] {
        if (const char* given = std::getenv("LUMERIDGE_PICKLE_BENCH_FILE")) return std::string(given);
        std::string p = (std::filesystem::temp_directory_path() / "lumeridge_bench_records.pkl").string();
        std::string cmd = "python3 '" + script() + "' make '" + p + "'";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "could not make %s with python3\n", p.c_str());
            std::exit(1);
        }
        return p;
    }();
    return path;
}

const std::string& records_data() {
    static const std::string data = [] {
        std::ifstream in(records_path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    return data;
}

void BM_ReadRecords(benchmark::State& state) {
    const std::string& data = records_data();
    for (auto _ : state) {
        Arena arena;
        benchmark::DoNotOptimize(read_pickle(data, arena));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_ReadRecordsFile(benchmark::State& state) {
    const std::string& path = records_path();
    std::size_t size = records_data().size();
    for (auto _ : state) {
        Document doc = read_pickle_file(path);
        benchmark::DoNotOptimize(doc.root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_WriteRecords(benchmark::State& state) {
    Arena arena;
    const Value* v = read_pickle(records_data(), arena);
    std::size_t written = 0;
    for (auto _ : state) {
        std::string out = write_pickle(*v);
        written = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
}

// The safety scan of lumeridge-cli inspect on the same records.
void BM_ScanRecords(benchmark::State& state) {
    const std::string& data = records_data();
    for (auto _ : state) benchmark::DoNotOptimize(scan_pickle(data, false).op_count);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// The scan of a 1.2 MB pickle that stores a text of 1 MiB and fetches it
// from the memo 100,000 times: the work is the opcodes', not the text's.
void BM_ScanFetchedText(benchmark::State& state) {
    constexpr std::uint32_t kText = 1u << 20;
    std::string data = "\x80\x04X";
    for (int i = 0; i < 4; ++i) data += static_cast<char>(kText >> (8 * i));
    data += std::string(kText, 'm');
    data += std::string("q\x00", 2);
    for (int i = 0; i < 100000; ++i) data += std::string("h\x00", 2);
    data += '.';
    for (auto _ : state) benchmark::DoNotOptimize(scan_pickle(data, false).op_count);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// One mapping of `range` int keys, written in the batches CPython uses: the
// reader's cost must stay linear in the number of batches.
void BM_ReadLargeDict(benchmark::State& state) {
    std::string data;
    {
        Arena arena;
        Value* d = arena.dict();
        for (std::int64_t i = 0; i < state.range(0); ++i) dict_set(*d, arena.integer(i), arena.integer(i));
        data = write_pickle(*d);
    }
    for (auto _ : state) {
        Arena arena;
        benchmark::DoNotOptimize(read_pickle(data, arena));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// CPython's figures: one run of the timing script (best of 7 of each),
// reported as the iteration time so that MB/s lines up with ours.
struct CPythonTimes {
    double loads = 0, dumps = 0;
    std::size_t dumps_bytes = 0;
};

const CPythonTimes& cpython_times() {
    static const CPythonTimes times = [] {
        CPythonTimes t;
        std::string cmd = "python3 '" + script() + "' time '" + records_path() + "'";
        FILE* pipe = popen(cmd.c_str(), "r");
        if (pipe) {
            if (std::fscanf(pipe, "%lf %lf %zu", &t.loads, &t.dumps, &t.dumps_bytes) != 3) t = {};
            pclose(pipe);
        }
        return t;
    }();
    return times;
}

void BM_CPythonLoads(benchmark::State& state) {
    const CPythonTimes& t = cpython_times();
    if (t.loads <= 0) {
        state.SkipWithError("python3 timing failed");
        return;
    }
    for (auto _ : state) state.SetIterationTime(t.loads);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * records_data().size()));
}

void BM_CPythonDumps(benchmark::State& state) {
    const CPythonTimes& t = cpython_times();
    if (t.dumps <= 0) {
        state.SkipWithError("python3 timing failed");
        return;
    }
    for (auto _ : state) state.SetIterationTime(t.dumps);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.dumps_bytes));
}

}  // namespace

BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRecordsFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFetchedText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargeDict)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CPythonLoads)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CPythonDumps)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
