// The literal parser on arbitrary text: a value or a ParseError, also when
// objects' notations are read as the tree reads them. A parsed literal
// renders, its texts parse back to the same value, and it survives the
// pickle writer and reader. The packer, which writes the pickle straight
// from the text, accepts what the parser accepts and fails as it does;
// its pickle reads back to the parsed value.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "core/literal/parser.h"
#include "core/pickle/literal_pack.h"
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
    std::string refused;
    try {
        v = parse_literal(text, arena);
    } catch (const ParseError& e) {
        refused = e.what();
    }
    std::string packed;
    try {
        packed = pack_literal(text);
    } catch (const Error& e) {
        if (v) report("the packer refuses a text the parser accepts", std::string(text), e.what());
        if (e.what() != refused) report("the packer refuses with another failure", refused, e.what());
    }
    if (!v) {
        if (!packed.empty()) report("the packer accepts a text the parser refuses", std::string(text), refused);
        return 0;
    }
    {
        std::ostringstream streamed;
        pack_literal(text, streamed);
        if (streamed.str() != packed) report("the streamed pickle differs from the packed one", std::string(text), "");
    }
    try {
        Arena read;
        Value* back = read_pickle(packed, read);
        if (!same_value(*v, *back, true)) report("the packed pickle reads back different", render_literal_line(*v), render_literal_line(*back));
    } catch (const Error& e) {
        report("the packed pickle does not read back", std::string(text), e.what());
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
