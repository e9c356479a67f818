// Reader -> renderer -> literal parser -> writer -> reader. Whatever the
// reader accepts must render (or fail with the renderer's Error), be written
// as protocol 3 and read back the same; a value of the literal kinds must
// also parse back from both of its texts to the same value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/literal/parser.h"
#include "core/pickle/reader.h"
#include "core/pickle/writer.h"
#include "core/render/render.h"
#include "core/render/size_bound.h"
#include "fuzz_values.h"

namespace {

using namespace lumeridge::core;
using lumeridge::fuzz::report;
using lumeridge::fuzz::same_value;

constexpr std::size_t kLargestRoundTrip = std::size_t{4} << 20;

void parses_back(const Value& v, const std::string& text, bool ordered_dicts) {
    Arena arena;
    Value* back = nullptr;
    try {
        back = parse_literal(text + "\n", arena);
    } catch (const ParseError& e) {
        report("a literal value's text does not parse", text, e.what());
    }
    if (!same_value(v, *back, ordered_dicts)) report("the parsed text differs", text, render_literal_line(*back));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Arena arena;
    Value* v = nullptr;
    try {
        v = read_pickle(std::string_view(reinterpret_cast<const char*>(data), size), arena);
    } catch (const PickleError&) {
        return 0;
    }

    // A few bytes of shared structure can denote a text of hundreds of
    // megabytes; rendering it, and parsing it back, takes seconds per input
    // and teaches the fuzzer nothing the small ones don't. The size bound
    // is cheap and never above the real text; its quick walk has met shared
    // parts again once it has entered more containers than the arena holds.
    WalkBudget walk;
    walk.containers = std::min(walk.containers, arena.value_count());
    if (render::text_size_lower_bound(*v, walk) > kLargestRoundTrip) return 0;
    std::string panel, line;
    try {
        panel = render_panel_text(*v);
    } catch (const Error&) {
        return 0;  // too deep or too large; the unit tests pin the texts
    }
    if (panel.size() > kLargestRoundTrip) return 0;
    try {
        line = render_literal_line(*v);
    } catch (const Error& e) {
        report("the panel text renders but the literal line fails", panel, e.what());
    }

    if (!lumeridge::fuzz::has_named_objects(*v)) {
        std::string written;
        try {
            written = write_pickle(*v);
        } catch (const Error& e) {
            report("the writer refuses a value without named objects", line, e.what());
        }
        Arena again;
        try {
            Value* back = read_pickle(written, again);
            if (!same_value(*v, *back, true)) report("the written pickle reads back different", line, render_literal_line(*back));
        } catch (const PickleError& e) {
            report("the written pickle does not read back", line, e.what());
        }
    }

    if (lumeridge::fuzz::literal_kinds_only(*v)) {
        parses_back(*v, panel, false);
        parses_back(*v, line, true);
    }
    return 0;
}
