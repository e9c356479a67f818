// Lexing speed on pretty-printed literal data, beside the speed of merely
// reading the same buffer (memchr for an absent byte, and a plain byte loop).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/lexer/python_lexer.h"

namespace {

using namespace lumeridge::core;

// About `target` bytes shaped like pprint output with indent 2: a list of
// records mixing strings, numbers, floats, bytes, constants and nesting.
std::string make_literal_text(std::size_t target) {
    // The fixed seed makes repeated runs of one build lex the same text, so their figures can be
    // compared.
    std::mt19937 rng(7);
    std::string out = "[";
    const char* words[] = {"alpha", "beta gamma", "it's", "naïve café", "tab\\there", "x"};
    int record = 0;
    // The size is tested only between whole records, so the text ends a little past target and no
    // record is cut short.
    while (out.size() < target) {
        // The separator goes before each record but the first, which leaves no comma in front of
        // the closing bracket.
        if (record++ > 0) out += ",\n ";
        out += " { 'id': " + std::to_string(rng() % 100000) + ",\n";
        out += "    'name': '" + std::string(words[rng() % 6]) + "',\n";
        out += "    'score': " + std::to_string((rng() % 100000) / 7.0) + ",\n";
        out += "    'flags': (True, False, None),\n";
        // The doubled backslashes write the escapes out as characters, so the buffer holds a
        // backslash, x, 0, 0 and no zero byte.
        out += "    'raw': b'\\x00\\xff" + std::to_string(rng() % 1000) + "',\n";
        out += "    'tags': [ 'red',\n              'green',\n              'blue'],\n";
        out += "    'point': (" + std::to_string(rng() % 1000) + ", -" + std::to_string(rng() % 1000) + ".5, 2j)}";
    }
    out += "]\n";
    return out;
}

const std::string& text() {
    // 4 << 20 is 4194304 bytes. The text is built on the first call and then shared; the
    // benchmarks call this before their loops, so building it is not timed.
    static const std::string t = make_literal_text(4 << 20);
    return t;
}

void BM_ReadMemchr(benchmark::State& state) {
    const std::string& t = text();
    // Nothing in the generated text writes a 0x01 byte, so memchr has to go through the whole
    // buffer. A byte that did occur would end the scan early, and the bytes reported below would
    // be too many.
    for (auto _ : state) benchmark::DoNotOptimize(std::memchr(t.data(), '\x01', t.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_ReadMemchr);

void BM_ReadByteLoop(benchmark::State& state) {
    const std::string& t = text();
    for (auto _ : state) {
        std::size_t lines = 0;
        for (char c : t) lines += c == '\n';
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_ReadByteLoop);

void BM_LexCountTokens(benchmark::State& state) {
    const std::string& t = text();
    std::size_t count = 0;
    for (auto _ : state) {
        PythonLexer lexer(t);
        Token token;
        // Starting from zero in each pass leaves the count of one pass after the loop, not a sum
        // that grows with the number of iterations.
        count = 0;
        while (lexer.next(token)) ++count;
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
    state.counters["tokens"] = static_cast<double>(count);
}
BENCHMARK(BM_LexCountTokens);

void BM_LexIntoReusedVector(benchmark::State& state) {
    const std::string& t = text();
    // Declared outside the loop so that storage grown in the first pass can serve the later ones.
    std::vector<Token> tokens;
    for (auto _ : state) {
        lex_python(t, tokens);
        benchmark::DoNotOptimize(tokens.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_LexIntoReusedVector);

}  // namespace
