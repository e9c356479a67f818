#pragma once
// The body of a string or byte-string literal, as Python decodes it: escapes
// (simple, octal, \x, and for text \u, \U and \N{name}), unknown escapes kept
// as written, backslash-newline dropped, and line breaks of the source read
// as "\n". Raw literals keep every backslash.

#include <cstddef>
#include <string>

#include "core/literal/source_text.h"

namespace lumeridge::core::literal {

struct StringBody {
    std::size_t begin;  // offsets of the text between the quotes
    std::size_t end;
    bool bytes;
    bool raw;
};

// Appends the decoded body to out (UTF-8 for text, raw bytes for bytes).
void decode_string_body(const SourceText& src, const StringBody& body, std::string& out);

}  // namespace lumeridge::core::literal
