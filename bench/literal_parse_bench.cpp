// Parsing speed of the literal parser on panel text (what saving and the data
// tree parse): ~10 MB of rendered records, numbers, long texts and nesting.
// Reports bytes of text read per second.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "core/literal/parser.h"
#include "core/render/render.h"
#include "core/value/python_ops.h"

namespace lumeridge::core {
namespace {

// A lower bound in decimal megabytes: the size is tested after a complete rendering, so the text
// can be well above it.
constexpr std::size_t kTextBytes = 10'000'000;

// Appends values made by make until the rendered text reaches kTextBytes.
template <typename Make>
std::string rendered(Make make) {
    // The arena and its values are needed only until the text is rendered; the returned string
    // does not refer to them.
    Arena arena;
    Value* top = arena.list();
    std::mt19937_64 rng(5);
    std::string text;
    std::size_t batch = 256;
    while (text.size() < kTextBytes) {
        for (std::size_t k = 0; k < batch; ++k) top->seq->items.push_back(make(arena, rng));
        // The whole list is rendered again and replaces the text, since the brackets must enclose
        // all items added so far.
        text = render_panel_text(*top);
        // Batches of 256, 512 and 1024 bring the list to 256, 768 and 1792 items. Doubling keeps
        // the repeated renderings few; a fixed batch would render an ever longer list many more
        // times.
        batch *= 2;
    }
    return text;
}

const char* kWords[] = {"alpha", "beta", "gamma", "delta", "north", "south", "ready", "done", "caf\u00e9"};

Value* record(Arena& a, std::mt19937_64& rng) {
    Value* row = a.dict();
    dict_set(*row, a.str("id"), a.integer(static_cast<std::int64_t>(rng() % 1000000)));
    dict_set(*row, a.str("name"), a.str(std::string(kWords[rng() % 9]) + " " + kWords[rng() % 9]));
    dict_set(*row, a.str("score"), a.floating(static_cast<double>(rng() % 100000) / 1000.0));
    dict_set(*row, a.str("active"), a.boolean(rng() % 2));
    // Nine rows in ten get a float of up to about 6.1 million (2^64 / 3e12), mostly with a long
    // fraction; the tenth gets None, so the key holds mixed types.
    dict_set(*row, a.str("balance"), rng() % 10 ? a.floating(static_cast<double>(rng()) / 3e12) : a.none());
    dict_set(*row, a.str("tags"), a.list({a.str(kWords[rng() % 9]), a.str(kWords[rng() % 9])}));
    Value* address = a.dict();
    dict_set(*address, a.str("city"), a.str(kWords[rng() % 9]));
    dict_set(*address, a.str("zip"), a.str(std::to_string(rng() % 100000)));
    dict_set(*row, a.str("address"), address);
    return row;
}

Value* numbers(Arena& a, std::mt19937_64& rng) {
    std::vector<Value*> row;
    // Even places hold integers and odd ones floats, four of each. The shift by 8 leaves 56 bits,
    // so the integers are never negative.
    for (int k = 0; k < 8; ++k)
        row.push_back(k % 2 ? a.floating(static_cast<double>(rng()) / 7e15) : a.integer(static_cast<std::int64_t>(rng() >> 8)));
    return a.list(std::move(row));
}

Value* long_text(Arena& a, std::mt19937_64& rng) {
    std::string text;
    // Every thirteenth piece, from k = 0 on, ends a line: 31 line ends in 400 pieces, with twelve
    // words between two of them.
    for (int k = 0; k < 400; ++k) text += k % 13 ? std::string(kWords[rng() % 9]) + " " : "line\n";
    return a.str(text);
}

Value* tree(Arena& a, std::mt19937_64& rng, int depth) {
    if (depth == 0) return a.integer(static_cast<std::int64_t>(rng() % 1000));
    // Only one child recurses, so size grows linearly with depth: depth 30 gives 30 containers, 30
    // strings and one integer. A braced list is evaluated left to right, so the inner tree draws
    // its random numbers before the word does.
    std::vector<Value*> children{tree(a, rng, depth - 1), a.str(kWords[rng() % 9])};
    return depth % 2 ? a.list(std::move(children)) : a.tuple(std::move(children));
}

// Fixes the depth, because rendered calls its maker with the arena and the generator alone.
Value* nested(Arena& a, std::mt19937_64& rng) { return tree(a, rng, 30); }

void parse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        // A new arena per pass keeps parsed values from piling up; its construction and
        // destruction fall inside the timed loop and count towards the figure.
        Arena arena;
        benchmark::DoNotOptimize(parse_literal(text, arena));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ParseRecords(benchmark::State& state) {
    // The library may call this function several times to settle the iteration count; the static
    // keeps the text from being built anew each time, and it is ready before the timed loop
    // starts.
    static const std::string text = rendered(record);
    parse(state, text);
}
void BM_ParseNumbers(benchmark::State& state) {
    static const std::string text = rendered(numbers);
    parse(state, text);
}
void BM_ParseLongTexts(benchmark::State& state) {
    static const std::string text = rendered(long_text);
    parse(state, text);
}
void BM_ParseNested(benchmark::State& state) {
    static const std::string text = rendered(nested);
    parse(state, text);
}

BENCHMARK(BM_ParseRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseLongTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseNested)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumeridge::core
