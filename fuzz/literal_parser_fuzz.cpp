// The literal parser on arbitrary text: a value or a ParseError, also when
// objects' notations are read as the tree reads them. A parsed literal
// renders, its texts parse back to the same value, and it survives the
// pickle writer and reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/literal/parser.h"
#include "core/pickle/reader.h"
#include "core/pickle/writer.h"
#include "core/render/render.h"
#include "fuzz_values.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumeridge::core;
    using lumeridge::fuzz::report;
    using lumeridge::fuzz::same_value;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    {
        Arena shown;
        try {
            render_literal_line(*parse_literal(text, shown, ParseOptions{.objects = true}));
        } catch (const Error&) {
        }
    }
    Arena arena;
    Value* v = nullptr;
    try {
        v = parse_literal(text, arena);
    } catch (const ParseError&) {
        return 0;
    }

    const std::string panel = render_panel_text(*v);
    const std::string line = render_literal_line(*v);
    if (lumeridge::fuzz::literal_kinds_only(*v)) {
        for (const std::string* t : {&panel, &line}) {
            Arena again;
            Value* back = nullptr;
            try {
                back = parse_literal(*t + "\n", again);
            } catch (const ParseError& e) {
                report("a parsed value's text does not parse again", *t, e.what());
            }
            if (!same_value(*v, *back, t == &line)) report("the text parses to a different value", *t, render_literal_line(*back));
        }
    }

    Arena again;
    try {
        Value* back = read_pickle(write_pickle(*v), again);
        if (!same_value(*v, *back, true)) report("the written pickle reads back different", line, render_literal_line(*back));
    } catch (const Error& e) {
        report("a parsed value does not survive the writer and reader", line, e.what());
    }
    return 0;
}
