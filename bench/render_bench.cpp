// Rendering speed of the panel text form and the literal line on shapes of
// data a pickle typically holds. Reports bytes of text written per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/render/big_decimal.h"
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
        // The first word is made a std::string because two char pointers cannot be added.
        dict_set(*row, arena.str("name"), arena.str(std::string(words[rng() % 8]) + " " + words[rng() % 8]));
        dict_set(*row, arena.str("score"), arena.floating(static_cast<double>(rng() % 100000) / 1000.0));
        dict_set(*row, arena.str("active"), arena.boolean(rng() % 2));
        dict_set(*row, arena.str("tags"), arena.list({arena.str(words[rng() % 8]), arena.str(words[rng() % 8])}));
        // Between 40 and 119 characters long.
        dict_set(*row, arena.str("note"), arena.str(std::string(40 + rng() % 80, 'n')));
        rows->seq->items.push_back(row);
    }
    return rows;
}

Value* numbers(Arena& arena, int count) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    Value* out = arena.list();
    // Odd places hold floats between -1e6 and 1e6; even ones use all 64 random bits as a signed
    // integer, so about half of those are negative.
    for (int k = 0; k < count; ++k)
        out->seq->items.push_back(k % 2 ? arena.floating(real(rng)) : arena.integer(static_cast<std::int64_t>(rng())));
    return out;
}

Value* long_texts(Arena& arena, int count) {
    std::string text;
    // Both pieces are five bytes long, so the text is 10000 bytes with 154 line ends, and a count
    // of 1000 makes 10 MB.
    for (int k = 0; k < 2000; ++k) text += k % 13 ? "word " : "line\n";
    Value* out = arena.list();
    for (int k = 0; k < count; ++k) out->seq->items.push_back(arena.str(text));
    return out;
}

Value* nested(Arena& arena, int count) {
    Value* out = arena.list();
    for (int k = 0; k < count; ++k) {
        Value* v = arena.integer(k);
        // Builds from the inside out: d = 0 wraps the integer in a one-item tuple, d = 1 puts that
        // tuple in a list beside "x", and so on. After 30 steps there are 15 of each, with a list
        // outermost.
        for (int d = 0; d < 30; ++d) v = d % 2 ? arena.list({v, arena.str("x")}) : arena.tuple({v});
        out->seq->items.push_back(v);
    }
    return out;
}

// The shapes of the benchmark corpus (bench/gen_corpus.py), about 10 MB of
// text each: multi-line texts of words, some of them non-ASCII; random byte
// strings; rows of mixed floats and integers; integers of 50 to 4000 digits.
const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "theta", "kappa", "lambda",
                              "omega", "caf\u00e9", "na\u00efve", "Z\u00fcrich", "\u03a9mega",
                              "\u6771\u4eac", "data", "value", "record", "total", "north"};

Value* word_texts(Arena& arena, int count) {
    std::mt19937_64 rng(13);
    Value* out = arena.list();
    for (int k = 0; k < count; ++k) {
        std::string text;
        // The line count, 5 to 119, is drawn once in the loop's initialiser and counted down;
        // testing against a fresh draw on each round would skew the lengths. The words per line, 3
        // to 29, work the same way.
        for (int lines = 5 + static_cast<int>(rng() % 115); lines > 0; --lines) {
            for (int w = 3 + static_cast<int>(rng() % 27); w > 0; --w) {
                text += kWords[rng() % std::size(kWords)];
                // The last word of a line, at w == 1, gets the line end instead of a space, so no
                // line has a trailing space and the text ends with a line end.
                text += w > 1 ? ' ' : '\n';
            }
        }
        out->seq->items.push_back(arena.str(text));
    }
    return out;
}

Value* byte_strings(Arena& arena, int count) {
    std::mt19937_64 rng(17);
    const std::size_t sizes[] = {16, 64, 256, 1024, 4096};
    Value* out = arena.list();
    for (int k = 0; k < count; ++k) {
        // The five sizes are equally likely, so the 4096-byte strings hold about three quarters of
        // all the bytes (4096 of 5456).
        std::string raw(sizes[rng() % 5], '\0');
        // The cast keeps the low eight bits of each draw, so all byte values can occur, zero
        // included; the std::string carries its length and is not cut at a zero.
        for (char& b : raw) b = static_cast<char>(rng());
        out->seq->items.push_back(arena.bytes(raw));
    }
    return out;
}

Value* number_rows(Arena& arena, int count) {
    std::mt19937_64 rng(19);
    std::uniform_real_distribution<double> unit(-1, 1);
    Value* out = arena.list();
    for (int k = 0; k < count; ++k) {
        Value* row = arena.list();
        for (int c = 0; c < 8; ++c) {
            int pick = static_cast<int>(rng() % 10);
            // Of the ten picks, 0 to 3 give floats within 1000 of zero, 4 and 5 floats of widely
            // varying magnitude, 6 to 8 integers from -1000000 to 999999, and 9 any 64-bit
            // integer. The exponent is cast to int before 20 is taken off: a draw of 0 must give
            // -20, where unsigned arithmetic would wrap to a huge number. The exponents run from
            // -20 to 19.
            Value* v = pick < 4   ? arena.floating(unit(rng) * 1e3)
                       : pick < 6 ? arena.floating(unit(rng) * std::pow(10.0, static_cast<int>(rng() % 40) - 20))
                       : pick < 9 ? arena.integer(static_cast<std::int64_t>(rng() % 2000000) - 1000000)
                                  : arena.integer(static_cast<std::int64_t>(rng()));
            row->seq->items.push_back(v);
        }
        out->seq->items.push_back(row);
    }
    return out;
}

Value* big_integers(Arena& arena, int count) {
    gmp_randclass rng(gmp_randinit_default);
    rng.seed(23);
    const unsigned long digits[] = {50, 100, 300, 1000, 4000};
    Value* out = arena.list();
    for (int k = 0; k < count; ++k) {
        mpz_class low;
        // The smallest number with the wanted count of digits: for 50 digits, 10^49.
        mpz_ui_pow_ui(low.get_mpz_t(), 10, digits[k % 5] - 1);
        // get_z_range(n) yields 0 to n - 1, so v lies between low and 10 * low - 1 and has exactly
        // the wanted number of digits.
        mpz_class v = low + rng.get_z_range(9 * low);
        // Every third number is negative. Lengths repeat every 5 items and signs every 3, so each
        // length occurs with both signs. The explicit mpz_class is needed because -v is a GMP
        // expression object of another type, and both branches must agree.
        out->seq->items.push_back(arena.integer(k % 3 ? v : mpz_class(-v)));
    }
    return out;
}

// Taking the maker as a template argument gives each shape its own function with the plain
// signature that BENCHMARK registers.
template <Value* (*Make)(Arena&, int)>
void panel(benchmark::State& state) {
    // Declared before the loop: the value is built once, untimed, and the arena has to outlive
    // every rendering of it.
    Arena arena;
    Value* v = Make(arena, static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The string is local to the pass, so allocating and freeing the output is part of the
        // measured time.
        std::string text = render_panel_text(*v);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    // The size of one rendering, not of all passes together; it shows whether the count given to
    // Arg still yields the intended amount of text.
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// The same measurement as panel, with the single-line form as the renderer.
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

// The decimal text of one integer of state.range(0) digits, ours against
// GMP's own conversion, over 64 different integers of that size.
template <bool kGmp>
void integer_text(benchmark::State& state) {
    gmp_randclass rng(gmp_randinit_default);
    rng.seed(29);
    const auto digits = static_cast<unsigned long>(state.range(0));
    mpz_class low;
    mpz_ui_pow_ui(low.get_mpz_t(), 10, digits - 1);
    std::vector<mpz_class> values;
    for (int k = 0; k < 64; ++k) values.push_back(low + rng.get_z_range(9 * low));
    std::string text;
    text.reserve(digits + 2);
    std::size_t k = 0;
    for (auto _ : state) {
        mpz_srcptr z = values[k++ % values.size()].get_mpz_t();
        text.clear();
        if (kGmp) {
            text.resize(digits + 2);
            mpz_get_str(text.data(), 10, z);
        } else {
            render::append_big_decimal(text, z);
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(digits) * state.iterations());
}

BENCHMARK(integer_text<false>)->Name("integer_text/ours")->Arg(50)->Arg(100)->Arg(300)->Arg(1000)->Arg(4000);
BENCHMARK(integer_text<true>)->Name("integer_text/gmp")->Arg(50)->Arg(100)->Arg(300)->Arg(1000)->Arg(4000);

// Arg is the count handed to the maker, and the library appends it to the name, as in
// panel/records/40000. Shapes with larger items need smaller counts for a similar amount of text.
BENCHMARK(panel<records>)->Name("panel/records")->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(panel<numbers>)->Name("panel/numbers")->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(panel<long_texts>)->Name("panel/long_texts")->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(panel<word_texts>)->Name("panel/word_texts")->Arg(1200)->Unit(benchmark::kMillisecond);
BENCHMARK(panel<byte_strings>)->Name("panel/byte_strings")->Arg(9000)->Unit(benchmark::kMillisecond);
// 120000 rows of 8 make 960000 numbers.
BENCHMARK(panel<number_rows>)->Name("panel/number_rows")->Arg(120000)->Unit(benchmark::kMillisecond);
BENCHMARK(panel<big_integers>)->Name("panel/big_integers")->Arg(22000)->Unit(benchmark::kMillisecond);
BENCHMARK(panel<nested>)->Name("panel/nested")->Arg(5000)->Unit(benchmark::kMillisecond);
// Uses the same shape and count as panel/records, so the two forms can be compared on equal data.
BENCHMARK(literal_line<records>)->Name("line/records")->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumeridge::core
