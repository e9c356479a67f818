// numpy pickles the reader takes apart by hand: forms numpy rarely or never
// writes, and damaged or hostile ones, which must fail with a text naming
// what is wrong before anything the size of the claimed array is allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/pickle/reader.h"
#include "core/render/render.h"
#include "core/render/size_bound.h"
#include "../fixture_manifest.h"

using namespace lumeridge::core;
using namespace std::string_literals;

namespace {

// A tiny protocol-3 pickle writer.
std::string le32(std::int64_t v) {
    std::string s;
    // Lowest byte first, as pickle's 4-byte fields are laid out. The cast to unsigned makes the
    // shift of a negative value plain bit extraction: -1 gives ff ff ff ff and -2 gives fe ff ff
    // ff. Bits above the 32nd are dropped, so callers with larger values have to go through num.
    for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * k)) & 0xFF));
    return s;
}
std::string num(std::int64_t v) {
    // BININT carries a signed 32-bit value, so anything wider falls through to the long form
    // below.
    if (v >= INT32_MIN && v <= INT32_MAX) return "J" + le32(v);
    // LONG1 with a length byte of 8, then the value in little-endian two's complement. A dimension
    // of 1 << 62, for example, becomes seven zero bytes and 40. Without this form the huge shapes
    // and record sizes in the tests would be cut to 32 bits.
    std::string s = "\x8a\x08"s;
    for (int k = 0; k < 8; ++k) s.push_back(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * k)) & 0xFF));
    return s;
}
// BINUNICODE counts bytes of UTF-8, not characters; t.size() is that count as long as t is already
// encoded.
std::string text(const std::string& t) { return "X" + le32(static_cast<std::int64_t>(t.size())) + t; }
// BINBYTES exists from protocol 3 on, which is why pickle() writes that version in its header. The
// length comes from the string, so embedded NUL bytes survive if the caller built it with the s
// suffix.
std::string raw(const std::string& b) { return "B" + le32(static_cast<std::int64_t>(b.size())) + b; }
// The GLOBAL opcode reads two lines, so both newlines are part of the format and neither name may
// contain one.
std::string global(const std::string& module, const std::string& name) { return "c" + module + "\n" + name + "\n"; }
// Each item is a complete pickle fragment that leaves one value on the stack; MARK and TUPLE
// gather whatever lies between them. Fragments can therefore nest freely, and an empty list gives
// "(t", the empty tuple.
std::string tuple(const std::vector<std::string>& items) {
    std::string s = "(";
    for (const std::string& i : items) s += i;
    return s + "t";
}
// REDUCE takes the callable and its argument tuple off the stack and leaves the result there. A
// caller that wants to give the result a state appends the state's fragment and "b" (BUILD), in
// that order.
std::string call(const std::string& callable, const std::vector<std::string>& args) {
    return callable + tuple(args) + "R";
}
// Each is a complete one-opcode fragment, so it can stand wherever an item, an argument or a state
// is expected.
const std::string kNone = "N", kTrue = "\x88", kFalse = "\x89";

// Writes the dtype call followed by numpy's eight-item version 3 state. An elsize of -1 leaves the
// size to the type code, while dtype("U0", "<", 8) gets its length from the state: 8 bytes at 4 a
// character is '<U2'. The names argument fills both the names and the fields slot, so None makes a
// plain dtype, and a tuple makes a state that claims fields without the dict that would describe
// them.
std::string dtype(const std::string& code, const std::string& order = "<", std::int64_t elsize = -1,
                  const std::string& names = kNone) {
    return call(global("numpy", "dtype"), {text(code), kFalse, kTrue}) +
           tuple({num(3), text(order), kNone, names, names, num(elsize), num(-1), num(0)}) + "b";
}

// A datetime64 ("M8") or timedelta64 ("m8") dtype with its unit metadata.
std::string time_dtype(const std::string& code, const std::string& unit, std::int64_t count = 1,
                       std::int64_t divisor = 1) {
    // The version 4 state has a ninth item, a pair of an empty dict and the unit tuple: unit name
    // as bytes, count, divisor and a final 1. Count and divisor are parameters so that the refusal
    // cases can pass a count of 0 or a divisor of 3.
    return call(global("numpy", "dtype"), {text(code), kFalse, kTrue}) +
           tuple({num(4), text("<"), kNone, kNone, kNone, num(-1), num(-1), num(0),
                  tuple({"}", tuple({raw(unit), num(count), num(divisor), num(1)})})}) +
           "b";
}

// The name is plain text that record() encodes, while dtype is already a pickle fragment. The
// offset counts bytes from the start of the record and isn't checked here, so a test can place a
// field outside it.
struct FieldSpec {
    std::string name;
    std::string dtype;
    std::int64_t offset;
};

// A structured dtype of records of itemsize bytes.
std::string record(std::int64_t itemsize, const std::vector<FieldSpec>& fields) {
    // Names go in twice: as a tuple, which gives the order of the fields, and as keys of a dict
    // that maps each to its (dtype, offset) pair. The mark opened by "}(" stays open through the
    // loop and is closed by the "u" (SETITEMS) added in the return statement, so the dict isn't a
    // complete fragment before that.
    std::vector<std::string> names;
    std::string dict = "}(";
    for (const FieldSpec& f : fields) {
        names.push_back(text(f.name));
        dict += text(f.name) + tuple({f.dtype, num(f.offset)});
    }
    // The item size appears both in the type code and in the state, here with the same value: an
    // itemsize of 4 writes 'V4' and 4.
    return call(global("numpy", "dtype"), {text("V" + std::to_string(itemsize)), kFalse, kTrue}) +
           tuple({num(3), text("|"), kNone, tuple(names), dict + "u", num(itemsize), num(1), num(16)}) + "b";
}

// Dimensions pass through num unchecked, so negative and 64-bit ones can be written too. An empty
// list gives the empty tuple, the shape of an array of no dimension.
std::string shape(const std::vector<std::int64_t>& dims) {
    std::vector<std::string> items;
    for (std::int64_t d : dims) items.push_back(num(d));
    return tuple(items);
}

// Follows numpy's own two steps: _reconstruct makes an empty array of shape (0,), then BUILD gives
// it the real shape, dtype, order flag and data. The data is a pickle fragment and not bare bytes,
// because object arrays carry a list and some refusals need data of the wrong type; callers with
// bytes wrap them in raw().
std::string array(const std::string& shape_pickle, const std::string& dtype_pickle, const std::string& data,
                  bool fortran = false) {
    return call(global("numpy.core.multiarray", "_reconstruct"),
                {global("numpy", "ndarray"), tuple({num(0)}), raw("b")}) +
           tuple({num(1), shape_pickle, dtype_pickle, fortran ? kTrue : kFalse, data}) + "b";
}

// Like array(), with the mask and the fill value as two more state items, both of them fragments.
// The order flag is fixed to False, so the Fortran-order case in the tests spells its state out by
// hand.
std::string masked(const std::string& shape_pickle, const std::string& dtype_pickle, const std::string& data,
                   const std::string& mask, const std::string& fill) {
    return call(global("numpy.ma.core", "_mareconstruct"),
                {global("numpy.ma.core", "MaskedArray"), global("numpy", "ndarray"), tuple({num(0)}), text("b")}) +
           tuple({num(1), shape_pickle, dtype_pickle, kFalse, data, mask, fill}) + "b";
}

// Takes bare bytes and wraps them itself, unlike array(). Everything is in the call's arguments,
// so no BUILD follows.
std::string frombuffer(const std::string& data, const std::string& dtype_pickle, const std::string& shape_pickle,
                       const std::string& order) {
    return call(global("numpy._core.numeric", "_frombuffer"), {raw(data), dtype_pickle, shape_pickle, text(order)});
}

// The element's bytes are an argument of the call, so the fragment is complete without a state;
// the test of a scalar given one adds its own BUILD.
std::string scalar(const std::string& dtype_pickle, const std::string& data) {
    return call(global("numpy._core.multiarray", "scalar"), {dtype_pickle, raw(data)});
}

// PROTO 3 in front and STOP behind turn a fragment into a whole stream. Since STOP returns the top
// of the stack, a body may leave other values beneath its result.
std::string pickle(const std::string& body) { return "\x80\x03"s + body + "."; }

// The arena has to live until the text is made, because the value read is held in it; only the
// string leaves this function.
std::string show(const std::string& body) {
    Arena arena;
    return render_panel_text(*read_pickle(pickle(body), arena));
}

// Keeps the low two bytes of the 4-byte form, which are the little-endian int16: 258 gives 02 01,
// and -1 gives ff ff. Values outside 16 bits would lose their upper part.
std::string int16s(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += le32(v).substr(0, 2);
    return s;
}

// The body is a fragment without header or STOP, which show() adds; the text must match the
// rendering exactly, line breaks and padding included.
struct Shown {
    const char* label;
    std::string body;
    const char* text;
};

// Memory order and byte order decide most of the expected numbers. For the six values 0 to 5 in
// shape (2, 3), C order puts element (r, c) at position 3r + c, and Fortran order at r + 2c, so
// the first row is 0, 2, 4. In big-endian int16 the bytes 01 00 are 256, where little-endian would
// give 1. In the 25-second unit a stored 1 is 25 seconds past the epoch, and the smallest int64 is
// NaT.
TEST(NumpyReading, FormsNumpyRarelyWrites) {
    const std::string i2 = dtype("i2");
    // The self-holding array is memoised (q) between REDUCE and BUILD, so its own data list can
    // fetch it (h) before it has a state. In the appended case the data list is memoised, gets an
    // 8 after BUILD and is popped, yet the array still shows only 7: its elements are fixed when
    // the state is applied. In the records with gaps, 01 00 00 02 gives x = 1 from byte 0 and y =
    // 2 from bytes 2 and 3, skipping byte 1. The Fortran-order mask 0, 1, 0, 0 hides row 1, column
    // 0.
    const Shown cases[] = {
        {"_frombuffer in C order", frombuffer(int16s({0, 1, 2, 3, 4, 5}), i2, shape({2, 3}), "C"),
         "array([[0, 1, 2],\n       [3, 4, 5]], dtype=int16)"},
        {"_frombuffer in Fortran order", frombuffer(int16s({0, 1, 2, 3, 4, 5}), i2, shape({2, 3}), "F"),
         "array([[0, 2, 4],\n       [1, 3, 5]], dtype=int16)"},
        {"a Fortran-order state", array(shape({2, 3}), i2, raw(int16s({0, 1, 2, 3, 4, 5})), true),
         "array([[0, 2, 4],\n       [1, 3, 5]], dtype=int16)"},
        {"a big-endian dtype", array(shape({2}), dtype("i2", ">"), raw("\x01\x00\x00\x02"s)),
         "array([256,   2], dtype='>i2')"},
        {"an array state without version", 
         call(global("numpy.core.multiarray", "_reconstruct"), {global("numpy", "ndarray"), tuple({num(0)}), raw("b")}) +
             tuple({shape({1}), dtype("u1", "|"), kFalse, raw("\xff")}) + "b",
         "array([255], dtype=uint8)"},
        {"an array never given its state",
         call(global("numpy.core.multiarray", "_reconstruct"), {global("numpy", "ndarray"), tuple({num(0)}), raw("b")}),
         "array([], dtype=int8)"},
        {"a dtype never given its state", call(global("numpy", "dtype"), {text("f8"), kFalse, kTrue}),
         "dtype('float64')"},
        {"native and not-applicable orders", tuple({dtype("f8", "="), dtype("i4", "|")}),
         "(dtype('float64'), dtype('int32'))"},
        {"a str dtype sized by its state", dtype("U0", "<", 8), "dtype('<U2')"},
        {"an unsized bytes dtype", dtype("S", "|", 0), "dtype('S')"},
        {"a bool stored as 2", array(shape({2}), dtype("b1", "|"), raw("\x02\x00"s)), "array([ True, False])"},
        {"a zero dimension beside a huge one", array(shape({0, int64_t{1} << 62}), dtype("f8"), raw("")),
         "array([], shape=(0, 4611686018427387904), dtype=float64)"},
        {"a zero-size str array", array(shape({3, 0}), dtype("U0", "<", 0), raw("")),
         "array([], shape=(3, 0), dtype='<U0')"},
        {"scalars of both module names",
         tuple({scalar(dtype("f4"), "\x00\x00\xc0\x3f"s),
                call(global("numpy.core.multiarray", "scalar"), {dtype("U2", "<", 8), raw("a\0\0\0\0\0\0\0"s)})}),
         "(np.float32(1.5), np.str_('a'))"},
        {"a str scalar in big-endian order", scalar(dtype("U1", ">", 4), "\0\0\0b"s), "np.str_('b')"},
        {"an object array holding itself",
         call(global("numpy.core.multiarray", "_reconstruct"), {global("numpy", "ndarray"), tuple({num(0)}), raw("b")}) +
             "q\x01" + tuple({num(1), shape({2}), dtype("O8", "|"), kFalse, "](h\x01]h\x01" "ae"}) + "b",
         "array([array(..., dtype=object), list([array(..., dtype=object)])],\n      dtype=object)"},
        {"an object array appended to after it was built",
         "]q\x01" + array(shape({1}), dtype("O8", "|"), "](" + num(7) + "eq\x02") + "h\x02" + num(8) + "a0",
         "array([7], dtype=object)"},
        {"datetimes of a big-endian dtype in a 25-second unit",
         array(shape({2}), call(global("numpy", "dtype"), {text("M8"), kFalse, kTrue}) +
             tuple({num(4), text(">"), kNone, kNone, kNone, num(-1), num(-1), num(0),
                    tuple({"}", tuple({text("s"), num(25)})})}) + "b",
               raw("\0\0\0\0\0\0\0\x01\x80\0\0\0\0\0\0\0"s)),
         "array(['1970-01-01T00:00:25',                 'NaT'], dtype='>M8[25s]')"},
        {"records whose fields leave gaps", array(shape({2}), record(4, {{"x", dtype("u1", "|"), 0}, {"y", dtype("i2", ">"), 2}}),
                                                raw("\x01\0\0\x02\x02\0\xff\xfe"s)),
         "array([(1,  2), (2, -2)],\n      dtype={'names': ['x', 'y'], 'formats': ['u1', '>i2'], 'offsets': [0, 2], "
         "'itemsize': 4})"},
        {"a masked array in Fortran order, filled by a scalar of its own",
         call(global("numpy.ma.core", "_mareconstruct"),
              {global("numpy.ma.core", "MaskedArray"), global("numpy", "ndarray"), tuple({num(0)}), text("b")}) +
             tuple({num(1), shape({2, 2}), i2, kTrue, raw(int16s({1, 2, 3, 4})), raw("\0\1\0\0"s),
                    array(shape({}), dtype("f8"), raw("\0\0\0\0\0\0\xf8\x3f"s))}) + "b",
         "masked_array(\n  data=[[1, 3],\n        [--, 4]],\n  mask=[[False, False],\n        [ True, False]],\n"
         "  fill_value=1.5,\n  dtype=int16)"},
        {"a timedelta scalar", scalar(time_dtype("m8", "ms"), "\xff\xff\xff\xff\xff\xff\xff\xff"s),
         "np.timedelta64(-1,'ms')"},
        {"a lone surrogate in a str array", array(shape({1}), dtype("U1", "<", 4), raw("\x00\xd8\x00\x00"s)),
         "array(['\\ud800'], dtype='<U1')"},
    };
    for (const Shown& c : cases) {
        SCOPED_TRACE(c.label);
        // One form that fails to read is reported under its label without ending the loop.
        try {
            EXPECT_EQ(show(c.body), c.text);
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// The message is matched as a substring, so a row can give just the part that tells its reason
// from the others.
struct Refused {
    const char* label;
    std::string body;
    const char* message;  // a part of the failure's text
};

TEST(NumpyReading, RefusesWhatIsNotRebuiltWithItsReason) {
    // An f8 element takes 8 bytes and an i1 element one, so with b the byte count equals the
    // element count and with f8 it is eight times that.
    const std::string f8 = dtype("f8"), b = dtype("i1", "|");
    // The size cases fail at different steps. Dimensions of 2^32 by 2^32 overflow the element
    // count itself, while 2^61 elements fit but their 8 bytes each come to 2^64. A million records
    // of 2^40 bytes still fit in 64 bits, so that message can state the exact need,
    // 1099511627776000000. The LONG1 of nine bytes, eight ff and a zero, is 2^64 - 1: positive,
    // but past a signed 64-bit size.
    const Refused cases[] = {
        {"a datetime unit numpy doesn't know", time_dtype("M8", "xs"), "numpy datetime dtype unit 'xs' is not rebuilt"},
        {"a datetime unit count of 0", time_dtype("m8", "s", 0), "numpy datetime dtype unit count 0"},
        {"a datetime unit with a divisor", time_dtype("M8", "s", 1, 3), "unit of a divisor other than 1"},
        {"datetime metadata of another shape", call(global("numpy", "dtype"), {text("M8"), kFalse, kTrue}) +
             tuple({num(4), text("<"), kNone, kNone, kNone, num(-1), num(-1), num(0), text("s")}) + "b",
         "numpy datetime dtype metadata of this form is not rebuilt"},
        {"a date in a datetime of no unit", array(shape({1}), dtype("M8"), raw(std::string(8, '\1'))),
         "numpy datetime64 of no unit holds a date"},
        {"a time unit on another kind", dtype("i8[s]"), "numpy dtype 'i8[s]' is not supported"},
        {"a long double dtype", dtype("f16"), "'f16' (long double)"},
        {"a long double complex dtype", dtype("c32"), "'c32' (long double complex)"},
        {"a variable-width string dtype", dtype("T16"), "'T16' (variable-width string)"},
        {"an unknown type code", dtype("x3"), "numpy dtype 'x3' is not supported"},
        {"an odd float size", dtype("f3"), "numpy dtype 'f3' is not supported"},
        {"a dtype state with fields", dtype("i4", "<", -1, tuple({text("a")})), "numpy dtype '<i4' given fields"},
        {"a field past the end of its record", record(8, {{"a", f8, 4}}),
         "numpy structured dtype field 'a' at offset 4 passes the end of its 8-byte record"},
        {"a field at a negative offset", record(8, {{"a", b, -1}}), "numpy structured dtype state of this form"},
        {"names that the fields don't hold",
         call(global("numpy", "dtype"), {text("V8"), kFalse, kTrue}) +
             tuple({num(3), text("|"), kNone, tuple({text("a")}), "}" + text("b") + tuple({f8, num(0)}) + "s",
                    num(8), num(1), num(16)}) + "b",
         "numpy structured dtype state of this form is not rebuilt"},
        {"records of the wrong size", array(shape({3}), record(2, {{"a", b, 0}, {"b", b, 1}}), raw("abcd")),
         "numpy array data holds 4 bytes, not the 6"},
        {"records of a huge claimed size", array(shape({1000000}), record(int64_t{1} << 40, {{"a", b, 0}}), raw("")),
         "numpy array data holds 0 bytes, not the 1099511627776000000"},
        {"a record holding itself",
         call(global("numpy", "dtype"), {text("V8"), kFalse, kTrue}) + "q\x01" +
             tuple({num(3), text("|"), kNone, tuple({text("a")}), "}" + text("a") + tuple({"h\x01", num(0)}) + "s",
                    num(8), num(1), num(16)}) + "b" + "0" + array(shape({1}), "h\x01", raw("12345678")),
         "numpy void arrays without fields are not rebuilt"},
        {"a byte order numpy doesn't know", dtype("f8", "x"), "numpy dtype byte order 'x'"},
        {"a str dtype of a broken size", dtype("U1", "<", 6), "not a whole number of characters"},
        {"an array subclass",
         call(global("numpy.core.multiarray", "_reconstruct"), {global("numpy", "matrix"), tuple({num(0)}), raw("b")}),
         "numpy array subclass 'numpy.matrix' is not rebuilt"},
        {"_reconstruct of uninitialised memory",
         call(global("numpy.core.multiarray", "_reconstruct"), {global("numpy", "ndarray"), shape({5}), raw("b")}),
         "numpy _reconstruct of a non-empty array is not rebuilt"},
        {"data one element short", array(shape({3}), f8, raw(std::string(16, '\0'))),
         "numpy array data holds 16 bytes, not the 24 its shape and dtype '<f8' need"},
        {"a shape whose product overflows", array(shape({int64_t{1} << 32, int64_t{1} << 32}), b, raw("x")),
         "numpy array shape is too large"},
        {"a shape whose byte count overflows", array(shape({int64_t{1} << 61}), f8, raw("x")),
         "not the far more its shape"},
        {"a negative dimension", array(shape({-1}), b, raw("")), "numpy array shape holds something other than a size"},
        {"a dimension past 64 bits", array(tuple({"\x8a\x09" + std::string(8, '\xff') + std::string(1, '\0')}), b, raw("")),
         "numpy array shape holds something other than a size"},
        {"65 dimensions", array(shape(std::vector<std::int64_t>(65, 1)), b, raw("x")),
         "numpy array of 65 dimensions is not rebuilt (numpy allows 64)"},
        {"elements of no size", array(shape({1000000}), dtype("S0", "|", 0), raw("")),
         "numpy array of empty '|S0' items is not rebuilt"},
        {"a code unit past Unicode", array(shape({1}), dtype("U1", "<", 4), raw("\x00\x00\x11\x00"s)),
         "numpy str data holds a code unit past U+10FFFF"},
        {"float data in a list", array(shape({1}), f8, "]"), "dtype '<f8' given its data as a list is not rebuilt"},
        {"object data one element short", array(shape({3}), dtype("O8", "|"), "](" + num(1) + num(2) + "e"),
         "numpy object array data holds 2 elements, not the 3 its shape needs"},
        {"object data as bytes", array(shape({1}), dtype("O8", "|"), raw("12345678")),
         "numpy object array data given as bytes is not rebuilt"},
        {"an object scalar", scalar(dtype("O8", "|"), "12345678"), "call numpy._core.multiarray.scalar("},
        {"an object pointer of odd size", dtype("O3", "|"), "numpy dtype 'O3' is not supported"},
        {"data given as text", array(shape({1}), b, text("x")), "numpy array data given as a 'str' value"},
        {"an array state of another shape",
         call(global("numpy.core.multiarray", "_reconstruct"), {global("numpy", "ndarray"), tuple({num(0)}), raw("b")}) +
             tuple({num(1), num(2)}) + "b",
         "numpy array state of this form is not rebuilt"},
        {"an array without a dtype", array(shape({1}), text("f8"), raw("x")),
         "numpy array or scalar without a dtype is not rebuilt"},
        {"a scalar of the wrong size", scalar(f8, "abc"), "numpy scalar data holds 3 bytes, not the 8 of its dtype '<f8'"},
        {"a scalar given a state", scalar(b, "x") + "}" + text("a") + num(1) + "sb",
         "BUILD gives a numpy scalar a state"},
        {"an unknown order", frombuffer("", f8, shape({0}), "A"), "numpy array order 'A' is not rebuilt"},
        {"a buffer of the wrong size", frombuffer("abc", f8, shape({1}), "C"), "numpy array data holds 3 bytes"},
        {"a masked array's mask one byte short", masked(shape({3}), dtype("i1", "|"), raw("abc"), raw("\1\1"), kNone),
         "numpy masked array mask holds 2 bytes, not the 3 of its data"},
        {"a masked array's mask as a list", masked(shape({1}), dtype("i1", "|"), raw("a"), "](" + kTrue + "e", kNone),
         "numpy masked array mask given as a 'list' value is not rebuilt"},
        {"a masked array filled with a list", masked(shape({1}), dtype("i1", "|"), raw("a"), raw("\1"), "]"),
         "numpy masked array fill value of this form is not rebuilt"},
        {"a masked array of records", masked(shape({1}), record(1, {{"a", dtype("i1", "|"), 0}}), raw("a"), raw("\1"), kNone),
         "numpy masked arrays of dtype '|V1' are not rebuilt"},
        {"a masked array of another class",
         call(global("numpy.ma.core", "_mareconstruct"),
              {global("numpy.ma.core", "MaskedConstant"), global("numpy", "ndarray"), tuple({num(0)}), text("b")}),
         "numpy masked array of class 'numpy.ma.core.MaskedConstant' is not rebuilt"},
        {"keyword arguments", global("numpy", "dtype") + tuple({text("f8")}) + "}" + text("align") + kTrue + "s\x92",
         "keyword arguments to numpy.dtype are not rebuilt"},
        {"appending to an array", array(shape({0}), f8, raw("")) + "(" + num(1) + "e",
         "cannot append to a numpy.ndarray value"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh arena for each case, so nothing left by a refused pickle is carried into the
        // next one.
        Arena arena;
        try {
            read_pickle(pickle(c.body), arena);
            // Reached only when the read returned normally. ADD_FAILURE records this without
            // throwing, so the loop goes on to the next case.
            ADD_FAILURE() << "was read";
        } catch (const PickleError& e) {
            // Only PickleError is accepted as a refusal; an exception of another type isn't caught
            // here and ends the test as a failure. The full text is printed on a mismatch, since
            // the search alone wouldn't show what was said.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Pickles numpy itself made of values the reader doesn't rebuild.
TEST(NumpyReading, RefusesNumpysOtherKinds) {
    const std::filesystem::path dir = LUMERIDGE_TEST_DATA "/numpy";
    // A row of the table is a pickle's file name, a tab and the part of the message its refusal
    // must contain.
    std::istringstream table(fixture_manifest::slurp(dir / "refused.tsv"));
    std::string row;
    int count = 0;
    while (std::getline(table, row)) {
        // Splits at the first tab, so any later tab stays in the message. A row without a tab
        // would give the whole row for both parts, because npos + 1 wraps to 0.
        std::string file = row.substr(0, row.find('\t')), message = row.substr(row.find('\t') + 1);
        SCOPED_TRACE(file);
        try {
            read_pickle_file((dir / file).string());
            ADD_FAILURE() << "was read";
        } catch (const PickleError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
        // Counts rows, not successes: it is reached after a refusal and after an unexpected read
        // alike.
        ++count;
    }
    // Without a lower limit, an empty table would skip the loop and pass having tested nothing.
    EXPECT_GE(count, 6);
}

// One array of 1000 shown elements named 100000 times through the memo: a
// small pickle whose text would be huge is refused by the size bound,
// before any of the text is written.
TEST(NumpyReading, TheSizeBoundCountsArrayElements) {
    // Opens a list and leaves its mark pending, then builds the array and memoises it as entry 1.
    // The s suffix matters for the first literal, which contains a NUL byte as its memo index.
    std::string body = "]q\x00("s + array(shape({1000}), dtype("i1", "|"), raw(std::string(1000, '\x07'))) + "q\x01";
    // Each reference is two bytes, so 200,000 bytes name the array 100,000 more times. With the
    // original that makes 100,001 items of 1000 elements, over 100 million digits to write,
    // although the array's data is stored just once.
    for (int k = 0; k < 100000; ++k) body += "h\x01";
    // APPENDS closes the mark opened with the list and adds all the gathered items to it in one
    // step.
    body += "e";
    // Declared in the test and not in a helper such as show(), because the same tree is measured
    // and then rendered twice.
    Arena arena;
    Value* root = read_pickle(pickle(body), arena);
    // Checks the bound directly first, so a failure shows whether the estimate is too low or a
    // renderer doesn't consult it. Counting the array as a single item would leave out its
    // thousand elements on every reference.
    EXPECT_GT(render::text_size_lower_bound(*root), kMaxRenderedBytes);
    // The panel and one-line forms are separate entry points, so each has to refuse the tree on
    // its own.
    EXPECT_THROW(render_panel_text(*root), Error);
    EXPECT_THROW(render_literal_line(*root), Error);
}

}  // namespace
