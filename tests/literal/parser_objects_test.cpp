// Reading objects' shown notations (ParseOptions::objects): names, calls,
// angle forms and the float names become Globals, Objects and numbers, while
// the strict parser keeps refusing every one of them.

#include <gtest/gtest.h>

#include <string>

#include "core/literal/parser.h"
#include "core/render/render.h"
#include "literal_test_support.h"

using namespace lumeridge::core;

namespace {

const ParseOptions kObjects{.objects = true};

// Kinds spelled out where render_literal_line alone would hide them: a
// Global as G(module|qualname), an Object as O(module|qualname: positional;
// keyword=value), floats and complex numbers tagged.
std::string shape(const Value& v) {
    auto joined = [](std::span<Value* const> items) {
        std::string out;
        for (std::size_t k = 0; k < items.size(); ++k) out += (k ? ", " : "") + shape(*items[k]);
        return out;
    };
    switch (v.kind) {
    case Kind::Global: return "G(" + v.obj->module + "|" + v.obj->qualname + ")";
    case Kind::Object: {
        std::string out = "O(" + v.obj->module + "|" + v.obj->qualname + ":";
        if (v.obj->args) out += " " + joined(v.obj->args->seq->items);
        if (v.obj->kwargs) {
            out += ";";
            const char* separator = " ";
            for (const DictEntry& e : v.obj->kwargs->dict->entries) {
                out += separator + std::string(e.key->str()) + "=" + shape(*e.value);
                separator = ", ";
            }
        }
        return out + ")";
    }
    case Kind::List: return "[" + joined(v.seq->items) + "]";
    case Kind::Tuple: return "(" + joined(v.seq->items) + ")";
    case Kind::Set: return "{" + joined(v.seq->items) + "}";
    case Kind::Dict: {
        std::string out = "{";
        for (const DictEntry& e : v.dict->entries)
            out += (out.size() > 1 ? ", " : "") + shape(*e.key) + ": " + shape(*e.value);
        return out + "}";
    }
    case Kind::Float: return "f:" + render_literal_line(v);
    case Kind::Complex: return "c:" + render_literal_line(v);
    default: return render_literal_line(v);
    }
}

std::string times(const std::string& s, int n) {
    std::string out;
    while (n--) out += s;
    return out;
}

struct Reading {
    std::string text;
    std::string shape;
};

const Reading kReadings[] = {
    // Names: dotted ones split after their first part.
    {"builtins.int", "G(builtins|int)"},
    {"mymod.Point", "G(mymod|Point)"},
    {"datetime.timezone.utc", "G(datetime|timezone.utc)"},
    {"Caf\u00e9.\u00c9t\u00e9", "G(Caf\u00e9|\u00c9t\u00e9)"},
    {"[builtins.int, None, True]", "[G(builtins|int), None, True]"},
    // Calls.
    {"set()", "O(|set: )"},
    {"mymod.Point(x=1, y=2)", "O(mymod|Point: ; x=1, y=2)"},
    {"shapes.Outer.Inner(v=1)", "O(shapes|Outer.Inner: ; v=1)"},
    {"Decimal('1.5')", "O(|Decimal: '1.5')"},
    {"range(0, 5)", "O(|range: 0, 5)"},
    {"f(1,)", "O(|f: 1)"},
    {"f (1, k='v',)", "O(|f: 1; k='v')"},
    {"f(k=1, k=2)", "O(|f: ; k=2)"},
    {"OrderedDict([('a', 1)])", "O(|OrderedDict: [('a', 1)])"},
    {"deque([], maxlen=3)", "O(|deque: []; maxlen=3)"},
    {"defaultdict(<class 'int'>, {'a': 1})", "O(|defaultdict: G(|<class 'int'>), {'a': 1})"},
    {"a.f(b=c.g(d=[1, {'k': h()}]), e=...)", "O(a|f: ; b=O(c|g: ; d=[1, {'k': O(|h: )}]), e=G(|...))"},
    {"{datetime.date(2020, 1, 2): 'x'}", "{O(datetime|date: 2020, 1, 2): 'x'}"},
    {"{f(), f()}", "{O(|f: ), O(|f: )}"},
    {"np.float64(1.5)", "O(np|float64: f:1.5)"},
    {"array([[1, 2],\n       [3, 4]], dtype=int32)", "O(|array: [[1, 2], [3, 4]]; dtype=G(|int32))"},
    {"array([0, 1, ..., 9])", "O(|array: [0, 1, G(|...), 9])"},
    {"f(\n  a=1,  # first\n  b=2)", "O(|f: ; a=1, b=2)"},
    // Angle forms and markers.
    {"<Recursion on list>", "G(|<Recursion on list>)"},
    {"<function <lambda> at 0x7f>", "G(|<function <lambda> at 0x7f>)"},
    {"<class 'a>b'>", "G(|<class 'a>b'>)"},
    {"<class 'it\\'s'>", "G(|<class 'it\\'s'>)"},
    {"[...]", "[G(|...)]"},
    // A compiled pattern's repr: its flag union, and its pattern's repr cut
    // at 200 code points without the closing quote (then taken as it
    // stands, however it goes on), never one that closes in time.
    {"re.compile('a+', re.IGNORECASE|re.MULTILINE)", "O(re|compile: 'a+', G(|re.IGNORECASE|re.MULTILINE))"},
    {"re.compile('x', re.ASCII|re.DEBUG|0x400)", "O(re|compile: 'x', G(|re.ASCII|re.DEBUG|0x400))"},
    {"re.compile('" + std::string(199, 'x') + ", re.DOTALL)", "O(re|compile: G(|'" + std::string(199, 'x') + "), G(re|DOTALL))"},
    {"[re.compile(b\"" + std::string(198, ')') + "), 1]", "[O(re|compile: G(|b\"" + std::string(198, ')') + ")), 1]"},
    {"re.compile('" + std::string(198, 'a') + "\\)", "O(re|compile: G(|'" + std::string(198, 'a') + "\\))"},
    {"re.compile('\\'" + std::string(197, 'a') + ")", "O(re|compile: G(|'\\'" + std::string(197, 'a') + "))"},
    {"re.compile('" + times("\u00e9", 199) + ")", "O(re|compile: G(|'" + times("\u00e9", 199) + "))"},
    {"re.compile('" + std::string(198, 'x') + "')", "O(re|compile: '" + std::string(198, 'x') + "')"},
    // The floats and imaginary numbers written by name.
    {"[inf, -inf, nan, +inf]", "[f:inf, f:-inf, f:nan, f:inf]"},
    {"(infj, nanj, 1+infj, inf-1j, -inf-infj, (nan+nanj))",
     "(c:infj, c:nanj, c:(1+infj), c:(inf-1j), c:(-inf-infj), c:(nan+nanj))"},
};

// Literals read the same in both modes.
const std::string kLiterals[] = {
    "{'a': [1, (2.5, -3j)], b'x': {None}}", "-1-0j", "'a' 'b'", "(1,)", "[\n1, # c\n]", "{1: 2, 1.0: 3}",
};

TEST(ObjectNotations, ReadAsGlobalsObjectsAndNumbers) {
    for (const Reading& r : kReadings) {
        SCOPED_TRACE(r.text);
        Arena arena;
        try {
            EXPECT_EQ(shape(*parse_literal(r.text, arena, kObjects)), r.shape);
        } catch (const ParseError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(ObjectNotations, TheStrictParserRefusesEveryNotation) {
    for (const Reading& r : kReadings) {
        SCOPED_TRACE(r.text);
        Arena arena;
        EXPECT_THROW(parse_literal(r.text, arena), ParseError);
    }
}

TEST(ObjectNotations, LiteralsReadAsTheStrictParserReadsThem) {
    for (const std::string& text : kLiterals) {
        SCOPED_TRACE(text);
        Arena strict, objects;
        EXPECT_EQ(lumeridge::test::dump(*parse_literal(text, objects, kObjects)),
                  lumeridge::test::dump(*parse_literal(text, strict)));
    }
}

TEST(ObjectNotations, ACallReadsBackFromItsOwnLine) {
    for (const Reading& r : kReadings) {
        SCOPED_TRACE(r.text);
        Arena arena;
        const Value* first = parse_literal(r.text, arena, kObjects);
        const std::string line = render_literal_line(*first);
        Arena again;
        EXPECT_EQ(shape(*parse_literal(line, again, kObjects)), r.shape) << line;
    }
}

struct Refusal {
    std::string text;
    std::string failure;
};

const Refusal kRefusals[] = {
    {"f(a=1, 2)", "line 1, column 7: positional argument follows keyword argument"},
    {"f(1", "line 1, column 3: expected ',' or ')', got end of text"},
    {"f(a=)", "line 1, column 4: expected a value, got ')'"},
    {"f(,)", "line 1, column 2: expected a value, got ','"},
    {"f(a.b=1)", "line 1, column 5: expected ',' or ')', got '='"},
    {"f(a=b=1)", "line 1, column 5: expected ',' or ')', got '='"},
    {"[a.b=1]", "line 1, column 4: expected ',' or ']', got '='"},
    {"a.b=1", "line 1, column 3: expected ',' or end of text, got '='"},
    {"f(1)(2)", "line 1, column 4: expected ',' or end of text, got '('"},
    {"f.g[0]", "line 1, column 3: expected ',' or end of text, got '['"},
    {"None(1)", "line 1, column 4: expected ',' or end of text, got '('"},
    {"-f.g", "line 1, column 1: expected a number after '-', got a value of type 'type'"},
    {"1+f", "line 1, column 2: expected an imaginary number after '+', got 'f'"},
    {"1 < 2", "line 1, column 2: operator '<' is not allowed"},
    {"f() == f()", "line 1, column 4: operator '==' is not allowed"},
    {"<class 'int'", "line 1, column 0: unterminated '<' form"},
    {"<a\n>", "line 1, column 0: unterminated '<' form"},
    {"{[1]: f()}", "line 1, column 1: unhashable type: 'list'"},
    {" f()", "line 1, column 1: the expression must start at the beginning of its line"},
    {"f(1) g", "line 1, column 5: expected ',' or end of text, got 'g'"},
    {"a.b..c", "line 1, column 3: operator '..' is not allowed"},
    // A bare word is none of the notations the panel writes: only a call,
    // a dotted name or a keyword's value inside a call may be one.
    {"int", "line 1, column 0: name 'int' is not allowed"},
    {"{'name': foo, 'kw': 1}", "line 1, column 9: name 'foo' is not allowed"},
    {"[None, f(x), 1]", "line 1, column 9: name 'x' is not allowed"},
    {"-f", "line 1, column 1: name 'f' is not allowed"},
    // Only re.compile's first argument may be a cut repr, and only one that
    // runs to 200 code points; a flag union joins dotted names and numbers.
    {"re.compile('" + std::string(150, 'x') + ")", "line 1, column 11: unterminated string literal"},
    {"f('" + std::string(199, 'x') + ")", "line 1, column 2: unterminated string literal"},
    {"re.compile(('" + std::string(199, 'x') + "))", "line 1, column 12: unterminated string literal"},
    {"re.I|x", "line 1, column 4: operator '|' is not allowed"},
    {"f(k=x|re.I)", "line 1, column 5: operator '|' is not allowed"},
    {"re.I|", "line 1, column 4: operator '|' is not allowed"},
    {"re.I||re.M", "line 1, column 4: operator '||' is not allowed"},
    {"re.I|0x", "line 1, column 4: operator '|' is not allowed"},
    // Reserved words are never names, dotted or called.
    {"{'kw': if}", "line 1, column 7: name 'if' is not allowed"},
    {"lambda(1)", "line 1, column 0: name 'lambda' is not allowed"},
    {"mod.class", "line 1, column 0: name 'mod.class' is not allowed"},
    {"f(k=for)", "line 1, column 4: name 'for' is not allowed"},
};

TEST(ObjectNotations, RefusedWithTheirFailure) {
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.text);
        Arena arena;
        try {
            parse_literal(r.text, arena, kObjects);
            ADD_FAILURE() << "accepted";
        } catch (const ParseError& e) {
            EXPECT_EQ(std::string(e.what()), r.failure);
        }
    }
}

TEST(ObjectNotations, CallsNestNoDeeperThanBrackets) {
    std::string deep;
    for (int k = 0; k < kMaxNesting; ++k) deep += "f(";
    deep += "1";
    deep += std::string(kMaxNesting, ')');
    Arena arena;
    EXPECT_NO_THROW(parse_literal(deep, arena, kObjects));
    EXPECT_THROW(parse_literal("[" + deep + "]", arena, kObjects), ParseError);
}

}  // namespace
