// Hand-made pickles for the forms CPython rarely writes: how instances are
// rebuilt from each opcode and state shape, and which calls and arguments
// are still refused.
#include <gtest/gtest.h>

#include <string>

#include "core/literal/parser.h"
#include "core/pickle/reader.h"
#include "core/render/render.h"

using namespace lumeridge::core;
using namespace std::string_literals;

namespace {

// BINUNICODE of an ASCII text and BININT1 of a small number, written
// out so that no hex escape runs into the next character.
std::string u(const std::string& text) {
    // The opcode X takes a four-byte little-endian length, so u("RED") gives X, then 03 00 00 00,
    // then RED. Only the low byte is filled from the size, which limits a text to 255 bytes. The
    // three zero bytes come from the count constructor, because a literal of zeros would convert
    // to an empty string.
    return "X" + std::string(1, static_cast<char>(text.size())) + std::string(3, '\0') + text;
}
// K is followed by one unsigned byte, so n must lie in 0..255: k(5) gives the bytes 4B 05. A
// larger n would lose its high bits without an error.
std::string k(int n) { return "K" + std::string(1, static_cast<char>(n)); }

// Serves the rows that must succeed. The tree is rendered while the arena it was read with is
// still in scope, and only the finished string leaves the function. Errors from either step pass
// through to the caller, which reports them under the row's label.
std::string show(const std::string& data) {
    Arena arena;
    return render_panel_text(*read_pickle(data, arena));
}

// One pickle that must read, with the exact panel text expected for it. The data is a std::string
// and not a C string because pickles may hold zero bytes, such as the argument of BININT1 for 0.
struct Shown {
    const char* label;
    std::string data;
    const char* text;
};

// Literals that hold a zero byte need the s suffix, or the conversion from a C string would stop
// there. Some literals are split, as in "\x80\x02" "c", because a hex escape swallows any hex
// digit that follows it. To trace a row, take the bounded deque: the empty tuple and 2 become the
// arguments ((), 2), REDUCE makes a deque with maxlen 2, and APPENDS then adds 1, 2 and 3, which
// pushes out the 1. In the slots row, the state is the pair (None, {'a': 1}), so a is shown like
// any other attribute.
const Shown kShown[] = {
    {"a class on its own", "cmymod\nHelper\n.", "mymod.Helper"},
    {"NEWOBJ with arguments", "cmymod\nC\nK\x01K\x02\x86\x81."s, "mymod.C(1, 2)"},
    {"NEWOBJ_EX with keywords", "\x80\x04" "cmymod\nC\nK\x01\x85}X\x01\x00\x00\x00kK\x02s\x92."s, "mymod.C(1, k=2)"},
    {"copyreg.__newobj__", "ccopyreg\n__newobj__\ncmymod\nC\nK\x07\x86R."s, "mymod.C(7)"},
    {"_reconstructor on object", "ccopy_reg\n_reconstructor\n(cmymod\nC\nc__builtin__\nobject\nNtR}" + u("a") + k(1) + "sb.",
     "mymod.C(a=1)"},
    {"_reconstructor on int", "ccopy_reg\n_reconstructor\n(cmymod\nMyInt\nc__builtin__\nint\nI5\ntR.", "mymod.MyInt(5)"},
    {"a state that is no dict", "cmymod\nC\n)\x81" + k(5) + "b.", "mymod.C(__state__=5)"},
    {"a state dict with other keys", "cmymod\nC\n)\x81}K\x01K\x02sb."s, "mymod.C(__dict__={1: 2})"},
    {"slots without a dict", "cmymod\nC\n)\x81N}" + u("a") + k(1) + "s\x86" "b.", "mymod.C(a=1)"},
    {"items of a dict subclass", "cmymod\nD\n)\x81" + u("a") + k(1) + "s.", "mymod.D({'a': 1})"},
    {"items of a list subclass", "cmymod\nL\n)\x81(" + k(1) + k(2) + "e}" + u("t") + k(3) + "sb.", "mymod.L([1, 2], t=3)"},
    {"an object that holds itself", "cmymod\nNode\n)\x81q\x00}X\x04\x00\x00\x00selfh\x00sb."s, "mymod.Node(self=...)"},
    {"Python 2's xrange", "\x80\x02" "c__builtin__\nxrange\nK\x00K\x03K\x01\x87R."s, "range(0, 3)"},
    {"Python 2's long as a factory", "\x80\x02" "ccollections\ndefaultdict\nc__builtin__\nlong\n\x85R."s,
     "defaultdict(<class 'int'>, {})"},
    {"a bounded deque keeps its last items", "ccollections\ndeque\n)" + k(2) + "\x86R(" + k(1) + k(2) + k(3) + "e.",
     "deque([2, 3], maxlen=2)"},
    {"Decimal from an int", "cdecimal\nDecimal\nK\x07\x85R."s, "Decimal('7')"},
    {"Decimal text is shown as str() writes it", "cdecimal\nDecimal\nX\x08\x00\x00\x00 1.5e-7 \x85R."s,
     "Decimal('1.5E-7')"},
    {"getattr of a class names its attribute", "cbuiltins\ngetattr\n(cmymod\nColor\n" + u("RED") + "tR.",
     "mymod.Color.RED"},
    {"getattr in Python 2's names", "\x80\x02" "c__builtin__\ngetattr\ncmymod\nOuter\n" + u("Inner") + "\x86R)\x81.",
     "mymod.Outer.Inner()"},
    {"UTC as timezone's attribute", "cbuiltins\ngetattr\n(cdatetime\ntimezone\n" + u("utc") + "tR.",
     "datetime.timezone.utc"},
    {"a Windows path, which only Windows can load", "cpathlib\nWindowsPath\n(" + u("C:/x") + u("y") + "tR.",
     "WindowsPath('C:/x/y')"},
    {"Python 2's text as a path's part", "\x80\x02" "cpathlib\nPurePosixPath\nU\x03/ab\x85R."s,
     "PurePosixPath('/ab')"},
    {"a pattern of the first flags re had", "cre\n_compile\n(" + u("p") + "K\x01tR.", "re.compile('p', re.TEMPLATE)"},
    {"a partial of a partial with attributes stays nested",
     "cfunctools\npartial\n(cfunctools\npartial\n(cm\nf\ntR(cm\nf\n)N}" + u("a") + k(1) + "stbK\x02tR.",
     "functools.partial(functools.partial(m.f), 2)"},
    {"a partial that holds itself", "cfunctools\npartial\n(cm\nf\ntRq\x00(cm\nf\nh\x00\x85NNtb."s,
     "functools.partial(m.f, ...)"},
    {"UTC by its name", "cdatetime\ntimezone\ncdatetime\ntimedelta\nK\x00K\x00K\x00\x87R\x85R."s,
     "datetime.timezone.utc"},
};

// Compares the whole text, not a part of it, so a change in spacing or in the order of arguments
// fails the row. The try block sits inside the loop so that a row that throws is reported and the
// rows after it still run.
TEST(ObjectReading, ShowsEachForm) {
    for (const Shown& c : kShown) {
        SCOPED_TRACE(c.label);
        try {
            std::string text = show(c.data);
            EXPECT_EQ(text, c.text);
            Arena arena;
            // The text names a class, a function or an attribute, so it must not parse back as
            // plain data. This keeps the shown forms apart from what the literal parser takes.
            EXPECT_THROW(parse_literal(text, arena), ParseError);
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// One pickle that must be refused, with a part of the message it must be refused with. Checking
// the message shows that the row failed for its own reason and not for a slip in the hand-written
// bytes.
struct Refused {
    const char* label;
    std::string data;
    // Matched as a substring, so it can leave out the opcode and offset. The first row spells them
    // out: in "cmymod\nf\n)R." the R is byte 10, counted from 0.
    const char* says;
};

// Many rows sit just past a limit. The UUID's int is 2 to the power 128, one more than 128 bits
// hold. The timedelta's J argument is 80 51 01 00, little-endian for 86400, while normalised
// seconds end at 86399. A date is stored as two big-endian bytes of year, then month and day, so
// 07 E8 02 1E is 30 February 2024. J with FD FF FF FF is the signed number -3. When adding a row
// whose message gives a byte offset, recount it after any change to the data.
const Refused kRefused[] = {
    {"REDUCE of a function", "cmymod\nf\n)R.", "REDUCE at byte 10: calls 'mymod.f', which is not rebuilt"},
    {"REDUCE of a class", "cmymod\nC\nK\x01\x85R."s, "calls 'mymod.C'"},
    {"INST", "(imymod\nC\n.", "INST at byte 1: calls 'mymod.C'"},
    {"OBJ", "(cmymod\nC\no.", "OBJ at byte 10: calls 'mymod.C'"},
    {"REDUCE of an instance", "cmymod\nC\n)\x81)R."s, "'object' value called"},
    {"NEWOBJ of a module that reaches the system", "cos.path\njoin\n)\x81."s, "'os.path.join', which is not rebuilt"},
    {"NEWOBJ of a built-in function", "cbuiltins\nopen\n)\x81."s, "'builtins.open'"},
    {"Python 2 built-ins at protocol 3", "\x80\x03" "c__builtin__\nobject\n)\x81."s, "'__builtin__.object'"},
    {"a second state", "cmymod\nC\n)\x81" + k(1) + "b" + k(2) + "b.", "second state"},
    {"a date in month 13", "cdatetime\ndate\nC\x04\x07\xe8\x0d\x01\x85R."s, "month must be in 1..12"},
    {"February 30", "cdatetime\ndate\nC\x04\x07\xe8\x02\x1e\x85R."s, "day is out of range"},
    {"a date of the wrong size", "cdatetime\ndate\nC\x03\x07\xe8\x01\x85R."s, "call datetime.date(bytes) is not rebuilt"},
    {"a time at hour 24", "cdatetime\ntime\nC\x06\x18\x00\x00\x00\x00\x00\x85R."s, "out of range"},
    {"a time zone that is no tzinfo", "cdatetime\ntime\nC\x06\x01\x00\x00\x00\x00\x00K\x01\x86R."s,
     "call datetime.time(bytes, int) is not rebuilt"},
    {"seconds past a day", "cdatetime\ntimedelta\nK\x00J\x80Q\x01\x00K\x00\x87R."s, "not normalised"},
    {"an offset of a day", "cdatetime\ntimezone\ncdatetime\ntimedelta\nK\x01K\x00K\x00\x87R\x85R."s,
     "strictly between"},
    {"no decimal number", "cdecimal\nDecimal\n" + u("abc") + "\x85R.", "no decimal number"},
    {"a factory that is no built-in type", "ccollections\ndefaultdict\ncmymod\nf\n\x85R."s,
     "call collections.defaultdict(type) is not rebuilt"},
    {"a UUID past 128 bits", "cuuid\nUUID\n)\x81}X\x03\x00\x00\x00intL340282366920938463463374607431768211456L\nsb."s,
     "out of range"},
    {"a UUID without its int", "cuuid\nUUID\n)\x81}b."s, "holds no 'int'"},
    {"a range of step 0", "cbuiltins\nrange\nK\x00K\x01K\x00\x87R."s, "must not be zero"},
    {"state for a range", "cbuiltins\nrange\n" + k(3) + "\x85R" + k(1) + "b.", "BUILD gives it a 'int' state"},
    {"items appended to an OrderedDict", "ccollections\nOrderedDict\n)R" + k(1) + "a.", "cannot append"},
    {"items set on a deque", "ccollections\ndeque\n)RK\x01K\x02s."s, "cannot set items"},
    {"getattr of a built value", "cbuiltins\ngetattr\ncbuiltins\nset\n)R" + u("add") + "\x86R.",
     "calls 'builtins.getattr' on (set, str), which is not rebuilt"},
    {"getattr of a name by a number", "cbuiltins\ngetattr\ncmymod\nC\nK\x01\x86R."s,
     "calls 'builtins.getattr' on (type, int)"},
    {"getattr with a default", "cbuiltins\ngetattr\n(cmymod\nC\n" + u("x") + "NtR.",
     "calls 'builtins.getattr' on (type, str, NoneType)"},
    {"getattr of a dotted path", "cbuiltins\ngetattr\ncmymod\nC\n" + u("os.system") + "\x86R.",
     "the attribute 'os.system', which is no identifier"},
    {"an attribute called", "cbuiltins\ngetattr\ncmymod\nC\n" + u("run") + "\x86R)R.",
     "calls 'mymod.C.run', which is not rebuilt"},
    // pathlib imports os: CPython's load would run os.system here.
    {"an attribute of a module's import called", "cbuiltins\ngetattr\n(cpathlib\nos\nS'system'\ntR(S'true'\ntR.",
     "calls 'pathlib.os.system', which is not rebuilt"},
    {"a zone key that climbs out of the zone data",
     "cbuiltins\ngetattr\nczoneinfo\nZoneInfo\n" + u("_unpickle") + "\x86R" + u("../../etc/passwd") + k(1) + "\x86R.",
     "the key '../../etc/passwd' is no plain zone name"},
    {"an absolute zone key",
     "cbuiltins\ngetattr\nczoneinfo\nZoneInfo\n" + u("_unpickle") + "\x86R" + u("/etc/localtime") + k(1) + "\x86R.",
     "the key '/etc/localtime' is no plain zone name"},
    {"a zone no zone data knows",
     "cbuiltins\ngetattr\nczoneinfo\nZoneInfo\n" + u("_unpickle") + "\x86R" + u("Mars/Olympus") + k(1) + "\x86R.",
     "no time zone found with key 'Mars/Olympus'"},
    {"a zone without its cache flag",
     "cbuiltins\ngetattr\nczoneinfo\nZoneInfo\n" + u("_unpickle") + "\x86R" + u("UTC") + "\x85R.",
     "ZoneInfo._unpickle with arguments of this form is not rebuilt"},
    {"a path's part that is no text", "cpathlib\nPosixPath\n(" + u("a") + k(1) + "tR.",
     "argument should be a str or an os.PathLike object, not 'int'"},
    {"a fraction over zero", "cfractions\nFraction\nJ\xfd\xff\xff\xffK\x00\x86R."s, "Fraction(-3, 0)"},
    {"a fraction of text over zero", "cfractions\nFraction\n" + u("1/0") + "\x85R.", "Fraction(1, 0)"},
    {"a fraction of text that is no number", "cfractions\nFraction\n" + u("1/-2") + "\x85R.",
     "invalid literal for Fraction: '1/-2'"},
    {"a fraction of a float", "cfractions\nFraction\nG?\xe0\x00\x00\x00\x00\x00\x00\x85R."s,
     "call fractions.Fraction(float) is not rebuilt"},
    {"a fraction whose exponent makes a number of megabytes", "cfractions\nFraction\n" + u("1e9999999") + "\x85R.",
     "an exponent past 10000 is not rebuilt"},
    {"a str pattern with the locale flag", "cre\n_compile\n(" + u("p") + "K\x04tR.",
     "cannot use LOCALE flag with a str pattern"},
    {"a str pattern both ASCII and Unicode", "cre\n_compile\n(" + u("(?a)p") + "K\x20tR.",
     "ASCII and UNICODE flags are incompatible"},
    {"a bytes pattern with the Unicode flag", "cre\n_compile\n(C\x01pK\x20tR."s,
     "cannot use UNICODE flag with a bytes pattern"},
    {"a pattern of no text", "cre\n_compile\n(K\x01K\x00tR."s, "arguments of this form are not rebuilt"},
    {"a partial of a number", "cfunctools\npartial\n(K\x01tR."s, "the first argument must be a callable"},
    {"a partial's state of another form", "cfunctools\npartial\n(cm\nf\ntR(cm\nf\n)Ntb."s, "invalid partial state"},
    {"a partial's keyword that is no name", "cfunctools\npartial\n(cm\nf\ntR(cm\nf\n)}" + u("a b") + k(1) + "sNtb.",
     "a keyword that is no name is not rebuilt"},
    {"keywords to a library type", "\x80\x04" "cdatetime\ndate\n)}X\x01\x00\x00\x00yK\x01s\x92."s,
     "keyword arguments to datetime.date"},
};

// Only PickleError counts as a refusal. Any other exception type leaves the loop and fails the
// test there, so the rows after it are not checked. Each row gets an arena of its own, so nothing
// from a half-read pickle reaches the next one.
TEST(ObjectReading, CallsAndBadArgumentsStayRefused) {
    for (const Refused& c : kRefused) {
        SCOPED_TRACE(c.label);
        Arena arena;
        try {
            read_pickle(c.data, arena);
            // Reached only when read_pickle returns, which means that a call or argument meant to
            // be refused was accepted.
            ADD_FAILURE() << "was read";
        } catch (const PickleError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// A chain of objects each holding the next: read in full, then refused by
// the renderer's nesting limit instead of exhausting the stack.
TEST(ObjectReading, DeepChainsOfObjectsFailCleanly) {
    // Goes 50 past the limit so that the test does not depend on the exact depth at which
    // rendering stops. It follows kMaxNesting if that changes.
    const int n = kMaxNesting + 50;
    std::string data;
    for (int k = 0; k < n; ++k) data += "cmymod\nC\n)\x81"s;
    // The loop leaves n separate objects on the stack, and each b (BUILD) pops the top one and
    // makes it the state of the one below. With n = 3, the first b puts object 3 into object 2 and
    // the second puts object 2 into object 1, which STOP returns. That takes n - 1 builds; one
    // more would find no object under the state.
    data += std::string(n - 1, 'b') + ".";
    Arena arena;
    // Stands outside any expectation: if reading threw, the test would fail here, before the
    // renderers are tried.
    Value* root = read_pickle(data, arena);
    EXPECT_THROW(render_panel_text(*root), Error);
    EXPECT_THROW(render_literal_line(*root), Error);
}

}  // namespace
