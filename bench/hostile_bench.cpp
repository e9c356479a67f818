// The small files that ask for much work (tests/hostile/work_files.h),
// shown as lumeridge-cli show shows them: read, then the panel text made or
// refused, and the memo file scanned as inspect scans it. Each should take
// well under 100 ms. The mapping and the set of a million keys whose Python
// hashes collide are read beside ones of a million keys as large that
// don't, to show that colliding costs nothing extra.
//
// peak_MB is the process's peak resident size when the benchmark ends:
// meaningful when each benchmark runs in its own process, as
// bench/hostile.sh runs them.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "core/error.h"
#include "core/literal/parser.h"
#include "core/pickle/pickle_scan.h"
#include "core/pickle/reader.h"
#include "core/pickle/writer.h"
#include "core/render/render.h"
#include "work_files.h"

using namespace lumeridge::core;
using namespace lumeridge::test;

namespace {

double peak_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Shown or refused, as show does it: the text goes to a sink a piece at a
// time under the limit for the file's size. A refusal ends the work too.
void show(benchmark::State& state, const std::string& data) {
    std::size_t refused = 0;
    std::size_t text_bytes = 0;
    for (auto _ : state) {
        Arena arena;
        text_bytes = 0;
        try {
            Value* v = read_pickle(data, arena);
            write_panel_text(
                *v, text_limit_for_input(data.size()), [&](std::string_view piece) { text_bytes += piece.size(); },
                arena.value_count());
        } catch (const Error&) {
            ++refused;
        }
    }
    state.counters["refused"] = refused == state.iterations() ? 1 : 0;
    state.counters["text_MB"] = static_cast<double>(text_bytes) / (1 << 20);
    state.counters["file_bytes"] = static_cast<double>(data.size());
    state.counters["peak_MB"] = peak_mb();
}

void BM_SharedTupleKey(benchmark::State& s) { show(s, shared_tuple_key(static_cast<int>(s.range(0)))); }
void BM_SharedTupleElement(benchmark::State& s) { show(s, shared_tuple_element(static_cast<int>(s.range(0)))); }
void BM_SharedTupleState(benchmark::State& s) { show(s, shared_tuple_state(static_cast<int>(s.range(0)))); }
void BM_SharedTuplesCompared(benchmark::State& s) { show(s, shared_tuples_compared(static_cast<int>(s.range(0)))); }
BENCHMARK(BM_SharedTupleKey)->Arg(24)->Arg(28)->Arg(40)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedTupleElement)->Arg(24)->Arg(28)->Arg(40)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedTupleState)->Arg(24)->Arg(28)->Arg(40)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedTuplesCompared)->Arg(24)->Arg(28)->Arg(40)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_CollidingMapping(benchmark::State& s) { show(s, colliding_mapping(static_cast<std::uint64_t>(s.range(0)))); }
void BM_CollidingSet(benchmark::State& s) { show(s, colliding_set(static_cast<std::uint64_t>(s.range(0)))); }
BENCHMARK(BM_CollidingMapping)->Arg(20000)->Arg(50000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollidingSet)->Arg(20000)->Arg(50000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// pack: the typed text parsed and written as a pickle.
void BM_CollidingMappingPacked(benchmark::State& state) {
    const std::string text = colliding_mapping_text(static_cast<std::uint64_t>(state.range(0)));
    for (auto _ : state) {
        Arena arena;
        std::string pickle = write_pickle(*parse_literal(text, arena));
        benchmark::DoNotOptimize(pickle.data());
    }
    state.counters["file_bytes"] = static_cast<double>(text.size());
    state.counters["peak_MB"] = peak_mb();
}
BENCHMARK(BM_CollidingMappingPacked)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_BoundedDeque(benchmark::State& s) { show(s, bounded_deque(400000, 800000)); }
BENCHMARK(BM_BoundedDeque)->Unit(benchmark::kMillisecond);

// inspect's scan of a 1.2 MB file that fetches one stored text 100,000 times.
void BM_InspectMemoFetches(benchmark::State& state) {
    const std::string data = memo_fetches(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(scan_pickle(data, false));
    state.counters["file_bytes"] = static_cast<double>(data.size());
    state.counters["peak_MB"] = peak_mb();
}
BENCHMARK(BM_InspectMemoFetches)->Arg(100000)->Unit(benchmark::kMillisecond);

// Reading alone, side by side: keys of the same size, colliding or not.
void read_only(benchmark::State& state, const std::string& data) {
    for (auto _ : state) {
        Arena arena;
        benchmark::DoNotOptimize(read_pickle(data, arena));
    }
    state.counters["file_bytes"] = static_cast<double>(data.size());
    state.counters["peak_MB"] = peak_mb();
}
void BM_ReadCollidingKeys(benchmark::State& s) { read_only(s, colliding_mapping(static_cast<std::uint64_t>(s.range(0)))); }
void BM_ReadOrdinaryKeys(benchmark::State& s) { read_only(s, ordinary_mapping(static_cast<std::uint64_t>(s.range(0)))); }
void BM_ReadCollidingElements(benchmark::State& s) { read_only(s, colliding_set(static_cast<std::uint64_t>(s.range(0)))); }
void BM_ReadOrdinaryElements(benchmark::State& s) { read_only(s, ordinary_set(static_cast<std::uint64_t>(s.range(0)))); }
BENCHMARK(BM_ReadCollidingKeys)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOrdinaryKeys)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCollidingElements)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOrdinaryElements)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
