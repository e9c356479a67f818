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

// Takes the parts of a literal as the parser completes them, in the order
// of the text, where no value tree is needed (writing a pickle straight from
// the text). Scalars come whole; a container comes as its opening, its
// items and its closing. The values handed over live only during the call.
class LiteralSink {
public:
    virtual ~LiteralSink() = default;
    // A value without parts, or an empty list, tuple or dict.
    virtual void scalar(const Value& v) = 0;
    // The commonest scalars without a Value made for them; by default they
    // go to scalar().
    virtual void integer(std::int64_t i);
    virtual void floating(double d);
    virtual void text(bool bytes, std::string_view chars);
    // A list with items, which follow.
    virtual void begin_list() = 0;
    // Known from its first key or element: with `first_given`, that key or
    // element (a tuple) has already been handed over; otherwise it follows.
    virtual void begin_dict(bool first_given) = 0;
    virtual void begin_set(bool first_given) = 0;
    // A tuple is known as one only after its first item: that and the items
    // after it are handed over as they come. The first call about a tuple
    // is this one, once three items were given and a fourth follows, or the
    // closing of a tuple of at most three.
    virtual void tuple_grows() = 0;
    // A list, set, dict (count: its entries) or grown tuple continues after
    // `count` items.
    virtual void more(Kind container, std::size_t count) = 0;
    virtual void end_list() = 0;
    virtual void end_dict() = 0;
    virtual void end_set() = 0;
    // grown: tuple_grows() was called for it; otherwise it holds `count` (1 to 3).
    virtual void end_tuple(std::size_t count, bool grown) = 0;
};

// Parses text as parse_literal does (without objects' notations), handing
// the value to sink part by part instead of building it. Fails as
// parse_literal fails, with the same ParseError, possibly after some parts
// were handed over.
void parse_literal_into(std::string_view text, LiteralSink& sink);

}  // namespace lumeridge::core
