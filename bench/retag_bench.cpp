// The colouring's working out of new tags from a snapshot of the panel's
// tags: the first colouring of a freshly opened (untagged) text, and a
// colouring of the same text once more, when nothing comes out different.
//
//   retag_bench [--benchmark_...]
//   LUMERIDGE_RETAG_TEXT=/tmp/records.txt retag_bench
//
// Without the variable, the text is a generated records-like literal of
// about 20 MB, shaped like the panel text of a pretty-printed pickle;
// with it, the file's contents are the panel text (lumeridge-cli show FILE
// gives that of a pickle).
#include <benchmark/benchmark.h>

#include "core/lexer/python_lexer.h"

#include "colour/retag.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

using namespace lumeridge;

std::string makeRecords(std::size_t target) {
    std::mt19937 rng(5);
    const char* cities[] = {"Turin", "Kyoto", "Quito", "Oslo", "São Paulo"};
    const char* tags[] = {"'naïve'", "'south', 'tau'", "'café', 'epsilon'", "'pi', 'chi', 'Ωmega'", "'x'"};
    std::string out = "[";
    for (int id = 0; out.size() < target; ++id) {
        if (id > 0)
            out += ",\n ";
        out += " { 'active': " + std::string(rng() % 2 ? "True" : "False") + ",\n";
        out += "    'address': {'city': '" + std::string(cities[rng() % 5]) + "', 'street': '" +
               std::to_string(rng() % 1000) + " Nu Street', 'zip': '0" + std::to_string(rng() % 10000) + "'},\n";
        out += "    'age': " + std::to_string(rng() % 100) + ",\n";
        out += "    'balance': " + std::to_string(double(rng() % 100000000) / 101.0) + ",\n";
        out += "    'email': 'nu.delta" + std::to_string(id) + "@example.org',\n";
        out += "    'id': " + std::to_string(id) + ",\n";
        out += "    'name': 'Nu Delta',\n";
        out += "    'score': " + std::to_string(double(rng() % 1000000) / 1000.0) + ",\n";
        out += "    'tags': [" + std::string(tags[rng() % 5]) + "]}";
    }
    out += "]\n";
    return out;
}

const std::string& panelText() {
    static const std::string text = [] {
        if (const char* path = std::getenv("LUMERIDGE_RETAG_TEXT")) {
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "cannot read %s\n", path);
                std::exit(1);
            }
            std::ostringstream all;
            all << in.rdbuf();
            return all.str();
        }
        return makeRecords(20u << 20);
    }();
    return text;
}

// The panel's lines, untagged, as a freshly opened file has them.
TagSnapshot untagged() {
    std::vector<std::uint32_t> lengths{0};
    for (const char c : panelText()) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\n') {
            lengths.push_back(0);
            continue;
        }
        lengths.back() += ((b & 0xC0) != 0x80) + (b >= 0xF0);
    }
    TagLines lines;
    lines.assignLengths(lengths);
    return {lines.chunks(), std::make_shared<MaskTable>()};
}

void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

const TagBitOf bitOf = [](core::TokenType type) { return TagMask{1} << int(type); };

std::size_t retag(const TagSnapshot& before, std::vector<ChunkPtr>* after) {
    std::size_t reported = 0;
    retagTokens(panelText(), before, bitOf, [&](std::size_t index, const TagChunk*, ChunkPtr to) {
        ++reported;
        if (after)
            (*after)[index] = std::move(to);
    });
    return reported;
}

// The lexing alone, which every colouring includes.
void BM_Lexing(benchmark::State& state) {
    for (auto _ : state) {
        core::PythonLexer lexer(panelText());
        core::Token token;
        std::size_t tokens = 0;
        while (lexer.next(token))
            ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * panelText().size()));
}
BENCHMARK(BM_Lexing)->Unit(benchmark::kMillisecond);

void BM_FirstColouring(benchmark::State& state) {
    const TagSnapshot before = untagged();
    for (auto _ : state) {
        std::vector<ChunkPtr> after(before.chunks.size());
        benchmark::DoNotOptimize(retag(before, &after));
        state.PauseTiming();
        std::size_t segments = 0;
        for (const ChunkPtr& chunk : after)
            segments += chunk ? chunk->segmentCount() : 0;
        state.counters["segments"] = double(segments);
        after.clear();  // the chunks' freeing is no part of the colouring
        if (state.range(0) != 0)
            releaseFreedMemory();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * panelText().size()));
}
// Arg 0: the memory of the previous colouring's chunks is there to be
// reused. Arg 1: it is given back to the system first, so the new chunks
// take memory never touched, as on the first colouring after opening a file.
BENCHMARK(BM_FirstColouring)->Arg(0)->Arg(1)->ArgName("cold")->Unit(benchmark::kMillisecond);

void BM_ColouringUnchanged(benchmark::State& state) {
    TagSnapshot tagged = untagged();
    std::vector<ChunkPtr> after = tagged.chunks;
    retag(tagged, &after);
    tagged.chunks = std::move(after);
    std::size_t reported = 0;
    for (auto _ : state)
        reported += retag(tagged, nullptr);
    if (reported != 0)
        state.SkipWithError("a colouring of an unchanged text changed tags");
    state.SetBytesProcessed(std::int64_t(state.iterations() * panelText().size()));
}
BENCHMARK(BM_ColouringUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace
