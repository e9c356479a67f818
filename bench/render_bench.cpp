// Rendering speed of the panel text form and the literal line on shapes of
// data a pickle typically holds. Reports bytes of text written per second.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "core/render/render.h"
#include "core/value/python_ops.h"

namespace lumeridge::core {
namespace {

// ~10 MB of panel text: records with a handful of fields each.
Value* records(Arena& arena, int count) {
    std::mt19937_64 rng(7);
    const char* words[] = {"alpha", "beta", "gamma", "delta", "north", "south", "ready", "done"};
    Value* rows = arena.list();
    for (int k = 0; k < count; ++k) {
        Value* row = arena.dict();
        dict_set(*row, arena.str("id"), arena.integer(k));
        dict_set(*row, arena.str("name"), arena.str(std::string(words[rng() % 8]) + " " + words[rng() % 8]));
        dict_set(*row, arena.str("score"), arena.floating(static_cast<double>(rng() % 100000) / 1000.0));
        dict_set(*row, arena.str("active"), arena.boolean(rng() % 2));
        dict_set(*row, arena.str("tags"), arena.list({arena.str(words[rng() % 8]), arena.str(words[rng() % 8])}));
        dict_set(*row, arena.str("note"), arena.str(std::string(40 + rng() % 80, 'n')));
        rows->seq->items.push_back(row);
    }
    return rows;
}

Value* numbers(Arena& arena, int count) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    Value* out = arena.list();
    for (int k = 0; k < count; ++k)
        out->seq->items.push_back(k % 2 ? arena.floating(real(rng)) : arena.integer(static_cast<std::int64_t>(rng())));
    return out;
}

Value* long_texts(Arena& arena, int count) {
    std::string text;
    for (int k = 0; k < 2000; ++k) text += k % 13 ? "word " : "line\n";
    Value* out = arena.list();
    for (int k = 0; k < count; ++k) out->seq->items.push_back(arena.str(text));
    return out;
}

Value* nested(Arena& arena, int count) {
    Value* out = arena.list();
    for (int k = 0; k < count; ++k) {
        Value* v = arena.integer(k);
        for (int d = 0; d < 30; ++d) v = d % 2 ? arena.list({v, arena.str("x")}) : arena.tuple({v});
        out->seq->items.push_back(v);
    }
    return out;
}

template <Value* (*Make)(Arena&, int)>
void panel(benchmark::State& state) {
    Arena arena;
    Value* v = Make(arena, static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = render_panel_text(*v);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

template <Value* (*Make)(Arena&, int)>
void literal_line(benchmark::State& state) {
    Arena arena;
    Value* v = Make(arena, static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = render_literal_line(*v);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

BENCHMARK(panel<records>)->Name("panel/records")->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(panel<numbers>)->Name("panel/numbers")->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(panel<long_texts>)->Name("panel/long_texts")->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(panel<nested>)->Name("panel/nested")->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(literal_line<records>)->Name("line/records")->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumeridge::core
