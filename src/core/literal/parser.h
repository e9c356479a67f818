#pragma once
// The literal parser: one Python literal expression in, a document value out.
//
// It reads what Python's own tokenizer reads for the literal kinds (string
// prefixes, triple quotes, every escape, adjacent literals, integers in every
// base, floats, imaginary and complex forms, comments, line breaks inside
// brackets, backslash continuation) and nothing beyond them: no names other
// than True, False and None, no calls, no operators except one sign before a
// number and "real +/- imaginary". The line on which the expression starts
// must start with it. ParseOptions::objects widens this for display only.
// Nesting deeper than kMaxNesting brackets fails; the
// parser keeps its own stack, so it is safe on threads with small stacks.

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/value/value.h"

namespace lumeridge::core {

// A parse failure. what() is "line L, column C: message"; lines count from 1,
// columns from 0 in code points, as positions in the text panel do.
class ParseError : public Error {
public:
    ParseError(int line, int column, const std::string& message);

    int line() const { return line_; }
    int column() const { return column_; }
    // The failure without its position.
    const std::string& message() const { return message_; }

private:
    int line_;
    int column_;
    std::string message_;
};

// What the parser accepts beyond literals.
struct ParseOptions {
    // The notations the renderer writes for values that have no literal
    // form, read back for display only (never for saving):
    // - a dotted name (`mod.Point`, `int`) is a Global, split after its first
    //   part into module and qualname; an undotted name has an empty module;
    // - a name followed by `(positional, ..., keyword=value, ...)` is an
    //   Object whose callable is that Global, with its arguments in `args`
    //   (a Tuple) and `kwargs` (a Dict, or null without keywords);
    // - an angle form such as `<class 'int'>` or a recursion marker, and
    //   `...`, are Globals with an empty module whose qualname is the text;
    // - inf, nan, infj and nanj are the floats and imaginary numbers that
    //   the renderer writes by those names.
    bool objects = false;
};

// Parses text into a value owned by arena. Throws ParseError.
Value* parse_literal(std::string_view text, Arena& arena, const ParseOptions& options = {});

}  // namespace lumeridge::core
