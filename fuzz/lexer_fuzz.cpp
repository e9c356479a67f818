// The Python lexer on arbitrary bytes: tokens are never empty and follow one
// another without gaps or overlaps from the first byte to the last, so that
// joined they give back the input.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/lexer/python_lexer.h"
#include "fuzz_values.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumeridge::core;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<Token> tokens = lex_python(text);
    std::size_t at = 0;
    for (const Token& t : tokens) {
        if (t.offset != at || t.length == 0 || t.offset + t.length > size)
            lumeridge::fuzz::report("tokens leave a gap, overlap or run past the end", std::string(text),
                                    "at byte " + std::to_string(at));
        at += t.length;
    }
    if (at != size) lumeridge::fuzz::report("tokens stop before the end", std::string(text), std::to_string(at));
    return 0;
}
