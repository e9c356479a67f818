/*
 * Turns the numpy calls and BUILD states found in a pickle into Objects of plain arguments, or
 * throws Error for a form that isn't rebuilt. find_numpy_call() maps a name to a NumpyCall,
 * build_numpy_value() applies it, and numpy_build() later gives the object its state. An ordinary
 * array starts as the empty one from build_reconstruct(); BUILD first completes the dtype and then
 * fills the array with it, so that order matters. Array contents go through fill_array(), which
 * matches the data to shape and dtype before it stores anything. Dtypes are copied out of the
 * pickle's objects, so a later BUILD on one doesn't alter arrays already filled.
 */
#include "core/pickle/numpy_values.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "core/error.h"
#include "core/pickle/call_refusal.h"
#include "core/pickle/numpy_model.h"
#include "core/pickle/text_codecs.h"
#include "core/value/python_ops.h"

namespace lumeridge::core::pickle_names {

namespace {

using Args = std::vector<Value*>;
using numpy::Dtype;
using numpy::ElementKind;

struct NumpyName {
    std::string_view module;
    std::string_view name;
    NumpyCall call;
};

// Module and name must both match exactly. numpy 2 moved numpy.core to numpy._core, so those
// functions are listed under both modules.
constexpr NumpyName kNames[] = {
    {"numpy.core.multiarray", "_reconstruct", NumpyCall::Reconstruct},
    {"numpy._core.multiarray", "_reconstruct", NumpyCall::Reconstruct},
    {"numpy.core.numeric", "_frombuffer", NumpyCall::FromBuffer},
    {"numpy._core.numeric", "_frombuffer", NumpyCall::FromBuffer},
    {"numpy.core.multiarray", "scalar", NumpyCall::Scalar},
    {"numpy._core.multiarray", "scalar", NumpyCall::Scalar},
    {"numpy", "dtype", NumpyCall::Dtype},
    {"numpy.ma.core", "_mareconstruct", NumpyCall::MaskedReconstruct},
};

bool is_form(const Value* v, ObjectForm form) { return v->kind == Kind::Object && v->obj->form == form; }

bool is_small_int(const Value* v) { return v->kind == Kind::Int && !v->big; }

// What the dtype type codes that numpy can pickle but the reader doesn't
// rebuild stand for.
const char* unsupported_kind(char kind, std::size_t size) {
    // The limits are the widest sizes valid_numeric_size() takes: "f16" is named as a long double,
    // while "f8" gives null and goes on to be parsed.
    switch (kind) {
    case 'T': return "variable-width string";
    case 'f': return size > 8 ? "long double" : nullptr;
    case 'c': return size > 16 ? "long double complex" : nullptr;
    default: return nullptr;
    }
}

[[noreturn]] void unsupported_dtype(std::string_view code, const char* what) {
    std::string text = "numpy dtype '" + pickle_text::printable(code) + "'";
    if (what) text += std::string(" (") + what + ")";
    throw Error(text + " is not supported: only bool, integer, float, complex, bytes, str, object, datetime64 "
                       "and timedelta64 arrays are read");
}

// A type code as numpy's dtype pickles write it ("f8", "U5", "S3", "b1"),
// optionally led by a byte order; the order is the machine's until BUILD
// gives one.
Dtype dtype_from_code(std::string_view code) {
    // Splits the code into order mark, type letter and digits, then lets parse_descr() judge the
    // result. ">f8" gives order '>', letter 'f' and digits "8".
    std::string_view body = code;
    char order = '=';
    if (!body.empty() && std::string_view("<>|=").find(body[0]) != std::string_view::npos) {
        order = body[0];
        body.remove_prefix(1);
    }
    if (body.empty()) unsupported_dtype(code, nullptr);
    std::string_view digits = body.substr(1);
    std::size_t size = 0;
    if (!digits.empty()) {
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
        // The digits must run to the end, so a code with a unit, such as "M8[ns]", is refused
        // here. The unit of a datetime arrives with BUILD instead.
        if (ec != std::errc() || end != digits.data() + digits.size()) unsupported_dtype(code, nullptr);
    }
    if (const char* what = unsupported_kind(body[0], size)) unsupported_dtype(code, what);
    // A bare "S" or "U" is the unsized dtype, which BUILD gives its size.
    std::string tail = std::string(1, body[0]) + (digits.empty() ? "0" : std::string(digits));
    // parse_descr() insists on the mark that suits the type, and the code doesn't tell which one
    // that is. At most one of the two attempts succeeds: "b1" parses as "|b1", while "f8" fails as
    // "|f8" and parses as "<f8".
    auto d = numpy::parse_descr("|" + tail);
    if (!d) d = numpy::parse_descr("<" + tail);
    // Only bytes and str may lack a size. "f" already fails as "f0", but "V" would parse as "V0",
    // so the kind is tested too.
    if (!d || (digits.empty() && d->kind != ElementKind::Bytes && d->kind != ElementKind::Str))
        unsupported_dtype(code, nullptr);
    if (numpy::has_byte_order(*d)) d->big_endian = order == '>' || (order != '<' && numpy::host_big_endian());
    return *d;
}

Value* descr_value(const Dtype& d, Arena& arena) { return arena.str(numpy::descr_of(d)); }

// Declared ahead because dtype_object() below needs it.
Value* make(const char* module, const std::string& name, ObjectForm form, Value* args, Arena& arena);

// A dtype object of the reader's own, made afresh from d: what a structured
// array keeps, so that nothing the pickle does later to the dtype it gave
// changes the array.
Value* dtype_object(const Dtype& d, Arena& arena) {
    // A plain type gets the descr alone; a structured one gets descr, fields and aligned, the
    // three arguments that numpy::dtype_of() reads back. Field types that are structured are
    // rebuilt the same way, by recursion.
    Value* args = arena.tuple({descr_value(d, arena)});
    if (d.fields) {
        Value* fields = arena.tuple();
        for (const numpy::Field& f : *d.fields)
            fields->seq->items.push_back(arena.tuple({arena.str(f.name), dtype_object(f.type, arena),
                                                      arena.integer(static_cast<std::int64_t>(f.offset))}));
        args->seq->items.push_back(fields);
        args->seq->items.push_back(arena.boolean(d.aligned));
    }
    return make("numpy", "dtype", ObjectForm::NumpyDtype, args, arena);
}

// What an array or scalar keeps of its dtype: the descr, or for a
// structured one a dtype object.
Value* dtype_arg_value(const Dtype& d, Arena& arena) {
    // The descr of a structured type tells no more than its size, such as "|V16", so the fields
    // would be lost without the object.
    return d.fields ? dtype_object(d, arena) : descr_value(d, arena);
}

// Looks through nested records too, so an object field is found at any depth.
bool holds_objects(const Dtype& d) {
    if (d.kind == ElementKind::Object) return true;
    if (d.fields)
        for (const numpy::Field& f : *d.fields)
            if (holds_objects(f.type)) return true;
    return false;
}

// Void with no fields, either as the type itself or as a field at any depth.
bool holds_plain_void(const Dtype& d) {
    if (d.kind == ElementKind::Void && !d.fields) return true;
    if (d.fields)
        for (const numpy::Field& f : *d.fields)
            if (holds_plain_void(f.type)) return true;
    return false;
}

// A structured dtype's fields from the state's names and fields: each
// field (dtype, offset), in the order of names, inside the record.
std::shared_ptr<const std::vector<numpy::Field>> fields_of(const Value* names, const Value* fields,
                                                           std::size_t itemsize) {
    // Each name is looked up in the dict, so the result follows the order of names, whatever order
    // the dict has.
    if (names->kind != Kind::Tuple || fields->kind != Kind::Dict ||
        names->seq->items.size() != fields->dict->entries.size())
        throw Error("numpy structured dtype state of this form is not rebuilt");
    auto out = std::make_shared<std::vector<numpy::Field>>();
    for (const Value* name : names->seq->items) {
        if (name->kind != Kind::Str) throw Error("numpy structured dtype state of this form is not rebuilt");
        const Value* entry = dict_get(*fields, *name);
        if (!entry || entry->kind != Kind::Tuple || entry->seq->items.size() < 2)
            throw Error("numpy structured dtype state of this form is not rebuilt");
        const auto& t = entry->seq->items;
        if (t.size() != 2) throw Error("numpy structured dtype fields with titles are not supported");
        if (!is_form(t[0], ObjectForm::NumpyDtype) || !is_small_int(t[1]) || t[1]->i < 0)
            throw Error("numpy structured dtype state of this form is not rebuilt");
        // A copy of the field's dtype as it is now; a BUILD that reaches that object later doesn't
        // change this record.
        Dtype type = numpy::dtype_of(*t[0]);
        auto offset = static_cast<std::uint64_t>(t[1]->i);
        // Written as a subtraction so that a huge offset can't overflow a sum. In a 16-byte
        // record, an 8-byte field at offset 12 has 4 bytes left and is refused. check_elements()
        // depends on this bound when it cuts fields out of the raw data.
        if (offset > itemsize || type.itemsize > itemsize - offset)
            throw Error("numpy structured dtype field '" + pickle_text::printable(name->str()) + "' at offset " +
                        std::to_string(offset) + " passes the end of its " + std::to_string(itemsize) +
                        "-byte record");
        // Record arrays are kept as raw bytes, which have no place for the element values an
        // object field needs.
        if (holds_objects(type)) throw Error("numpy structured dtypes with object fields are not supported");
        out->push_back({std::string(name->str()), std::move(type), static_cast<std::size_t>(offset)});
    }
    return out;
}

// args may be null when the caller sets them next, as fill_array() does; until then the views in
// numpy_model.h throw for the object.
Value* make(const char* module, const std::string& name, ObjectForm form, Value* args, Arena& arena) {
    Value* o = arena.object(arena.global(module, name), form);
    o->obj->args = args;
    return o;
}

// The first argument is the type code. Up to two more may follow, each a bool or a small int; they
// are checked for kind and otherwise have no effect on the result.
Value* build_dtype(Value& callable, const Args& args, Arena& arena) {
    if (args.empty() || args.size() > 3 || args[0]->kind != Kind::Str) refuse_call(callable, args);
    for (std::size_t k = 1; k < args.size(); ++k)
        if (args[k]->kind != Kind::Bool && !is_small_int(args[k])) refuse_call(callable, args);
    Dtype d = dtype_from_code(args[0]->str());
    // Size, byte order, unit and fields may still be provisional: build_dtype_state() completes
    // them when BUILD comes.
    return make("numpy", "dtype", ObjectForm::NumpyDtype, arena.tuple({descr_value(d, arena)}), arena);
}

// A datetime dtype's state ends in its metadata: (dict, (unit, count, 1,
// events)), the unit as bytes; older numpy wrote (unit, count) alone.
void set_time_unit(Dtype& d, const Value* metadata) {
    auto refuse_unit = [](const std::string& why) {
        throw Error("numpy datetime dtype " + why + " is not rebuilt");
    };
    // With no ninth item in the state, the unit the dtype already had is kept, which is generic
    // for one fresh from build_dtype().
    if (!metadata) return;  // a generic unit
    if (metadata->kind != Kind::Tuple || metadata->seq->items.size() != 2 ||
        metadata->seq->items[1]->kind != Kind::Tuple)
        refuse_unit("metadata of this form");
    const auto& u = metadata->seq->items[1]->seq->items;
    if ((u.size() != 2 && u.size() != 4) || (u[0]->kind != Kind::Bytes && u[0]->kind != Kind::Str) ||
        !is_small_int(u[1]))
        refuse_unit("metadata of this form");
    auto unit = numpy::parse_unit(u[0]->str());
    if (!unit) refuse_unit("unit '" + pickle_text::printable(u[0]->str()) + "'");
    // The same range parse_unit_suffix() accepts, so the descr written from this dtype can be
    // parsed again.
    if (u[1]->i < 1 || u[1]->i > std::numeric_limits<std::int32_t>::max())
        refuse_unit("unit count " + std::to_string(u[1]->i));
    // Of the four-item form, the divisor must be 1; the events number has to be a small int, but
    // its value isn't kept.
    if (u.size() == 4 && (!is_small_int(u[2]) || u[2]->i != 1 || !is_small_int(u[3])))
        refuse_unit("unit of a divisor other than 1");
    d.unit = *unit;
    // descr_of() writes no count for a generic unit, so another count would be lost on the way
    // through the descr. Setting 1 keeps both sides equal.
    d.unit_count = *unit == numpy::TimeUnit::Generic ? 1 : u[1]->i;
}

// numpy's dtype state: (version, byteorder, subarray, names, fields, elsize,
// alignment, flags[, metadata]).
void build_dtype_state(Value& target, const Value* state, Arena& arena) {
    if (!state || state->kind != Kind::Tuple) throw Error("numpy dtype state of this form is not rebuilt");
    const auto& s = state->seq->items;
    // Eight items, or nine with the metadata. Items 1 and 5, the byte order and element size, are
    // read without further checks below, so their kinds are settled here.
    if ((s.size() != 8 && s.size() != 9) || !is_small_int(s[0]) || (s[0]->i != 3 && s[0]->i != 4) ||
        s[1]->kind != Kind::Str || !is_small_int(s[5]))
        throw Error("numpy dtype state of this form is not rebuilt");
    if (s[2]->kind != Kind::None) throw Error("numpy sub-array dtypes are not supported");
    // Names and fields come together or not at all.
    if ((s[3]->kind == Kind::None) != (s[4]->kind == Kind::None))
        throw Error("numpy structured dtype state of this form is not rebuilt");
    std::string_view order = s[1]->str();
    if (order.size() != 1 || std::string_view("<>|=").find(order[0]) == std::string_view::npos)
        throw Error("numpy dtype byte order '" + pickle_text::printable(order) + "' is not rebuilt");
    // Starts from what the constructor call made: the type letter, and the size of numbers, come
    // from there and the state only refines them.
    Dtype d = numpy::dtype_of(target);
    if (numpy::is_time_kind(d.kind)) set_time_unit(d, s.size() == 9 ? s[8] : nullptr);
    // A type without a byte order keeps big_endian false, as the equality of Dtype expects. For
    // the others '=' and '|' mean the machine's own order.
    if (numpy::has_byte_order(d))
        d.big_endian = order[0] == '>' || (order[0] != '<' && numpy::host_big_endian());
    // The state's element size is what a bytes or str dtype holds.
    std::int64_t elsize = s[5]->i;
    // For other kinds, fields aside, the size from the type code stands and elsize is ignored. A
    // negative elsize means the state gives none. A str of 5 characters has elsize 20, which must
    // divide by 4 because descr_of() writes characters.
    if ((d.kind == ElementKind::Bytes || d.kind == ElementKind::Str) && elsize >= 0) {
        if (d.kind == ElementKind::Str && elsize % 4 != 0)
            throw Error("numpy str dtype of " + std::to_string(elsize) + " bytes is not a whole number of characters");
        d.itemsize = static_cast<std::size_t>(elsize);
    }
    if (s[3]->kind != Kind::None) {
        if (d.kind != ElementKind::Void) throw Error("numpy dtype '" + numpy::descr_of(d) + "' given fields");
        // Has to come before fields_of(), which checks each field against this record size.
        if (elsize >= 0) d.itemsize = static_cast<std::size_t>(elsize);
        d.fields = fields_of(s[3], s[4], d.itemsize);
        // NPY_ALIGNED_STRUCT among the flags: made with align=True.
        d.aligned = is_small_int(s[7]) && (s[7]->i & 0x80) != 0;
    } else {
        d.fields.reset();
    }
    // The object stays the same and gets new arguments, so other references to it in the pickle
    // see the finished dtype. It happens last, after every check, so a state that throws leaves
    // the target as it was.
    target.obj->args = dtype_object(d, arena)->obj->args;
}

// The shape of an array: non-negative ints, at most kMaxDims of them, whose
// product numpy can index.
std::vector<std::uint64_t> shape_of(const Value* v) {
    // numpy takes a single int for a 1-d shape.
    std::vector<const Value*> dims = {v};
    // An empty tuple leaves no dimensions, which is the shape of a 0-d array with one element. A
    // lone int 5 is treated as (5,).
    if (v->kind == Kind::Tuple || v->kind == Kind::List) dims.assign(v->seq->items.begin(), v->seq->items.end());
    if (dims.size() > numpy::kMaxDims)
        throw Error("numpy array of " + std::to_string(dims.size()) + " dimensions is not rebuilt (numpy allows " +
                    std::to_string(numpy::kMaxDims) + ")");
    std::vector<std::uint64_t> shape;
    std::uint64_t product = 1;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (const Value* dim : dims) {
        if (!is_small_int(dim) || dim->i < 0) throw Error("numpy array shape holds something other than a size");
        auto n = static_cast<std::uint64_t>(dim->i);
        // Zeros are left out of the product so that they can't hide an overflow: (0, 2^62, 4) is
        // refused although it has no elements. For the shapes that pass, ArrayView::size() is
        // therefore exact and doesn't saturate.
        if (n != 0) {
            // Dividing first avoids the overflow that testing product * n would suffer.
            if (product > kMax / n) throw Error("numpy array shape is too large");
            product *= n;
        }
        shape.push_back(n);
    }
    return shape;
}

// The cast loses nothing, since shape_of() took each size from a non-negative int64.
Value* shape_value(const std::vector<std::uint64_t>& shape, Arena& arena) {
    Value* t = arena.tuple();
    for (std::uint64_t n : shape) t->seq->items.push_back(arena.integer(static_cast<std::int64_t>(n)));
    return t;
}

// The array's data as a Bytes value (the pickle's own when it is one), or
// for an object array a List of its elements.
Value* data_value(Value* v, Arena& arena) {
    // Leaves two kinds for fill_array() to deal with, Bytes and List. A bytearray is turned into a
    // Bytes value; a list is passed on as it is and copied there.
    if (v->kind == Kind::Bytes || v->kind == Kind::List) return v;
    if (v->kind == Kind::ByteArray) return arena.bytes(v->str());
    throw Error(std::string("numpy array data given as a '") + kind_type_name(v->kind) + "' value is not rebuilt");
}

// Accepts nothing but a dtype object, not a type code as text, and returns its present contents as
// a copy.
Dtype dtype_arg(const Value* v) {
    if (!is_form(v, ObjectForm::NumpyDtype)) throw Error("numpy array or scalar without a dtype is not rebuilt");
    return numpy::dtype_of(*v);
}

// numpy keeps str data as UCS-4 code units, which Python turns into
// characters when the data is shown: each must be a code point.
void check_characters(const Dtype& d, std::string_view raw) {
    if (d.kind != ElementKind::Str) return;
    // Steps through whole 4-byte units; other kinds have returned above.
    for (std::size_t at = 0; at + 4 <= raw.size(); at += 4) {
        auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(raw[at + k])); };
        // Put together byte by byte in the dtype's order, so the result doesn't depend on the
        // machine. The detour through unsigned char stops bytes above 0x7F from being
        // sign-extended. The little-endian bytes 41 00 00 00 give U+0041.
        std::uint32_t c = d.big_endian ? b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3)
                                       : b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0);
        if (c > 0x10FFFF) throw Error("numpy str data holds a code unit past U+10FFFF");
    }
}

// A datetime of no unit can only be missing (NaT): numpy can't write any
// other as a date.
void check_dates(const Dtype& d, std::string_view raw) {
    if (d.kind != ElementKind::DateTime || d.unit != numpy::TimeUnit::Generic) return;
    // NaT is the lowest 64-bit integer: a single 0x80 byte, first or last by byte order, and seven
    // zeros. The length 8 is passed because the literals contain zero bytes, which would otherwise
    // end the string_view early.
    for (std::size_t at = 0; at + 8 <= raw.size(); at += 8)
        if (raw.substr(at, 8) != std::string_view(d.big_endian ? "\x80\0\0\0\0\0\0\0" : "\0\0\0\0\0\0\0\x80", 8))
            throw Error("numpy datetime64 of no unit holds a date, which numpy can't show");
}

// The checks above on each element of data, and on each field of each
// record.
void check_elements(const Dtype& d, std::string_view raw, std::size_t count, std::size_t stride, std::size_t offset) {
    if (d.fields) {
        // stride stays that of the outermost record while the offsets add up. With 16-byte
        // records, a field at offset 4 that holds a subfield at 2 is read at 6, 22, 38 and so on.
        for (const numpy::Field& f : *d.fields) check_elements(f.type, raw, count, stride, offset + f.offset);
        return;
    }
    // Spares numeric arrays a pass over all their elements, as neither check applies to them.
    if (d.kind != ElementKind::Str && !(d.kind == ElementKind::DateTime && d.unit == numpy::TimeUnit::Generic)) return;
    for (std::size_t k = 0; k < count; ++k) {
        // Needs raw to hold count * stride bytes, which fill_array() has confirmed, and fields
        // that end inside the record, which fields_of() has confirmed.
        std::string_view item = raw.substr(offset + k * stride, d.itemsize);
        check_characters(d, item);
        check_dates(d, item);
    }
}

// Sets an array's contents, once its data is known to be exactly what the
// shape and dtype call for.
void fill_array(Value& array, const Dtype& d, const std::vector<std::uint64_t>& shape, Value* data, bool fortran,
                Arena& arena) {
    // Built without data, only to count the elements.
    numpy::ArrayView view{d, shape, {}, fortran};
    std::size_t count = view.size();
    // An object array must come with a list and any other array with bytes; a mismatch either way
    // is refused.
    if ((d.kind == ElementKind::Object) != (data->kind == Kind::List))
        throw Error(d.kind == ElementKind::Object ? "numpy object array data given as bytes is not rebuilt"
                                                  : "numpy array of dtype '" + numpy::descr_of(d) +
                                                        "' given its data as a list is not rebuilt");
    if (data->kind == Kind::List) {
        // Copied: the pickle may go on to change the list it gave.
        const auto& items = data->seq->items;
        if (items.size() != count)
            throw Error("numpy object array data holds " + std::to_string(items.size()) + " elements, not the " +
                        std::to_string(count) + " its shape needs");
        // The elements stay in the list's C order even when fortran is true; ArrayView::offset()
        // knows this and ignores the flag for objects.
        array.obj->args = arena.tuple(
            {descr_value(d, arena), shape_value(shape, arena), arena.tuple(items), arena.boolean(fortran)});
        return;
    }
    std::string_view raw = data->str();
    // Without this, an array of zero-sized items would pass the length test below with no data,
    // whatever its shape. With no elements, size 0 is fine.
    if (count != 0 && d.itemsize == 0)
        throw Error("numpy array of empty '" + numpy::descr_of(d) + "' items is not rebuilt");
    // The product is only trusted once this rules out a wrap. Shape (3,) of "<f8" needs exactly 24
    // bytes; more is refused just as less is.
    bool overflow = count != 0 && d.itemsize > std::numeric_limits<std::size_t>::max() / count;
    if (overflow || count * d.itemsize != raw.size())
        throw Error("numpy array data holds " + std::to_string(raw.size()) + " bytes, not the " +
                    (overflow ? std::string("far more") : std::to_string(count * d.itemsize)) +
                    " its shape and dtype '" + numpy::descr_of(d) + "' need");
    if (holds_plain_void(d)) throw Error("numpy void arrays without fields are not rebuilt");
    // Must follow the length test, since it cuts items out of raw by position.
    check_elements(d, raw, count, d.itemsize, 0);
    // The arguments are replaced only now, when nothing is left to check. The Bytes value itself
    // is kept here, while the dtype goes in as a copy.
    array.obj->args =
        arena.tuple({dtype_arg_value(d, arena), shape_value(shape, arena), data, arena.boolean(fortran)});
}

// An int8 array of shape (0,) with complete arguments, so the views can read it even if no BUILD
// follows.
Value* new_array(Arena& arena) {
    Value* a = make("numpy", "ndarray", ObjectForm::NumpyArray, nullptr, arena);
    fill_array(*a, Dtype{ElementKind::Int, 1, false}, {0}, arena.bytes({}), false, arena);
    return a;
}

// _reconstruct(ndarray, shape, typecode) is ndarray.__new__: numpy pickles
// make an empty int8 array with it, which BUILD then fills.
Value* build_reconstruct(Value& callable, const Args& args, Arena& arena) {
    // The type code may be bytes or str, and its value isn't looked at: the dtype comes with the
    // state.
    if (args.size() != 3 || (args[2]->kind != Kind::Bytes && args[2]->kind != Kind::Str)) refuse_call(callable, args);
    const Value* cls = args[0];
    // Only ndarray itself is accepted. A subclass is refused by name rather than shown as a plain
    // array.
    if (cls->kind != Kind::Global || cls->obj->module != "numpy" || cls->obj->qualname != "ndarray") {
        std::string what = cls->kind == Kind::Global ? "'" + global_name(*cls) + "'" : "a value the pickle made";
        throw Error("numpy array subclass " + what + " is not rebuilt");
    }
    numpy::ArrayView shape{{}, shape_of(args[1]), {}, false};
    // numpy passes (0,). A shape of () would mean one element with no data to fill it, so it is
    // refused as well.
    if (shape.size() != 0) throw Error("numpy _reconstruct of a non-empty array is not rebuilt");
    return new_array(arena);
}

// Compares the names a Global holds; a value of any other kind gives false.
bool is_global(const Value* v, std::string_view module, std::string_view name) {
    return v->kind == Kind::Global && v->obj->module == module && v->obj->qualname == name;
}

// _mareconstruct(MaskedArray, ndarray, (0,), 'b'): an empty masked array
// that BUILD fills.
Value* build_mareconstruct(Value& callable, const Args& args, Arena& arena) {
    if (args.size() != 4 || (args[3]->kind != Kind::Bytes && args[3]->kind != Kind::Str)) refuse_call(callable, args);
    if (!is_global(args[0], "numpy.ma.core", "MaskedArray") || !is_global(args[1], "numpy", "ndarray")) {
        // Picks the argument to blame: if the second is ndarray as it should be, the first must be
        // the wrong one.
        const Value* cls = is_global(args[1], "numpy", "ndarray") ? args[0] : args[1];
        std::string what = cls->kind == Kind::Global ? "'" + global_name(*cls) + "'" : "a value the pickle made";
        throw Error("numpy masked array of class " + what + " is not rebuilt");
    }
    numpy::ArrayView shape{{}, shape_of(args[2]), {}, false};
    if (shape.size() != 0) throw Error("numpy _mareconstruct of a non-empty array is not rebuilt");
    Value* a = new_array(arena);
    // Only the class shown changes. The form stays NumpyArray, so array_of() still reads the first
    // four arguments.
    a->obj->qualname = "MaskedArray";
    a->obj->module = "numpy.ma.core";
    // The empty mask, for zero elements, and the absent fill value bring the arguments to six.
    // is_masked_array() goes by that number, and numpy_build() needs it to choose the masked
    // state.
    a->obj->args->seq->items.push_back(arena.bytes({}));
    a->obj->args->seq->items.push_back(arena.none());
    return a;
}

// MaskedArray.__setstate__: (version, shape, dtype, is_fortran, data,
// mask, fill_value). The mask holds one byte per element; the fill value is
// None or a 0-d array of the array's dtype, as numpy keeps it.
void build_masked_state(Value& target, const Value* state, Arena& arena) {
    if (!state || state->kind != Kind::Tuple || state->seq->items.size() != 7)
        throw Error("numpy masked array state of this form is not rebuilt");
    const auto& s = state->seq->items;
    Dtype d = dtype_arg(s[2]);
    // Refused before any data is looked at. This also means the data below can't be a list, which
    // fill_array() takes for objects alone.
    if (d.kind == ElementKind::Object || d.kind == ElementKind::Void || numpy::is_time_kind(d.kind))
        throw Error("numpy masked arrays of dtype '" + numpy::descr_of(d) + "' are not rebuilt");
    const Value* fortran = s[3];
    if (fortran->kind != Kind::Bool && !is_small_int(fortran))
        throw Error("numpy masked array state of this form is not rebuilt");
    // The flag may come as an int, where anything but 0 is true.
    bool is_fortran = fortran->kind == Kind::Bool ? fortran->b : fortran->i != 0;
    std::vector<std::uint64_t> shape = shape_of(s[1]);
    // The state is put together in a separate array, so the target keeps its old contents if the
    // mask or fill value turns out wrong.
    Value* inner = make("numpy", "ndarray", ObjectForm::NumpyArray, nullptr, arena);
    fill_array(*inner, d, shape, data_value(s[4], arena), is_fortran, arena);
    if (s[5]->kind != Kind::Bytes) throw Error("numpy masked array mask given as a '" +
                                               std::string(kind_type_name(s[5]->kind)) + "' value is not rebuilt");
    // The mask is counted in elements, not data bytes: shape (2, 3) of "<f8" has 48 bytes of data
    // and 6 of mask.
    std::size_t count = numpy::ArrayView{d, shape, {}, is_fortran}.size();
    if (s[5]->str().size() != count)
        throw Error("numpy masked array mask holds " + std::to_string(s[5]->str().size()) + " bytes, not the " +
                    std::to_string(count) + " of its data");
    Value* fill = arena.none();
    if (s[6]->kind != Kind::None) {
        if (!is_form(s[6], ObjectForm::NumpyArray) || numpy::is_masked_array(*s[6]))
            throw Error("numpy masked array fill value of this form is not rebuilt");
        // numpy keeps the fill value in a dtype of its own, often wider than
        // the data's; it is shown as that scalar.
        numpy::ArrayView f = numpy::array_of(*s[6]);
        ElementKind k = f.dtype.kind;
        // No dimensions means one element, so f.data is exactly one item of f.dtype and can serve
        // as a scalar's data unchanged.
        if (!f.shape.empty() || k == ElementKind::Object || k == ElementKind::Void || numpy::is_time_kind(k))
            throw Error("numpy masked array fill value of this form is not rebuilt");
        fill = make("numpy", numpy::dtype_name(f.dtype), ObjectForm::NumpyScalar,
                    arena.tuple({descr_value(f.dtype, arena), arena.bytes(f.data)}), arena);
    }
    // The order counts: masked_of() reads the mask at index 4 and the fill value at 5.
    auto& items = inner->obj->args->seq->items;
    items.push_back(arena.bytes(s[5]->str()));
    items.push_back(fill);
    // Hands all six arguments to the target at once. Its class name, set by build_mareconstruct(),
    // isn't touched.
    target.obj->args = inner->obj->args;
}

// Takes (buffer, dtype, shape, order) and makes a finished array in one step, with no BUILD
// needed. The order is "C" or "F" and becomes the fortran flag.
Value* build_frombuffer(Value& callable, const Args& args, Arena& arena) {
    if (args.size() != 4 || args[3]->kind != Kind::Str) refuse_call(callable, args);
    std::string_view order = args[3]->str();
    if (order != "C" && order != "F") throw Error("numpy array order '" + pickle_text::printable(order) + "' is not rebuilt");
    Dtype d = dtype_arg(args[1]);
    std::vector<std::uint64_t> shape = shape_of(args[2]);
    Value* a = make("numpy", "ndarray", ObjectForm::NumpyArray, nullptr, arena);
    fill_array(*a, d, shape, data_value(args[0], arena), order == "F", arena);
    return a;
}

// Takes (dtype, data), where data must be the bytes of exactly one item. The same character and
// date checks apply as for array elements.
Value* build_scalar(Value& callable, const Args& args, Arena& arena) {
    if (args.size() != 2) refuse_call(callable, args);
    Dtype d = dtype_arg(args[0]);
    if (args[1]->kind != Kind::Bytes || d.kind == ElementKind::Object) refuse_call(callable, args);
    if (d.kind == ElementKind::Void) throw Error("numpy structured and void scalars are not rebuilt");
    std::string_view raw = args[1]->str();
    // An "<f8" scalar needs 8 bytes. scalar_of() later relies on this match.
    if (raw.size() != d.itemsize)
        throw Error("numpy scalar data holds " + std::to_string(raw.size()) + " bytes, not the " +
                    std::to_string(d.itemsize) + " of its dtype '" + numpy::descr_of(d) + "'");
    check_characters(d, raw);
    check_dates(d, raw);
    // For numbers the class has the dtype's name, such as "float64". The four kinds below have one
    // class for all sizes or units, so "datetime64[ns]" becomes "datetime64" and "str96" becomes
    // "str_".
    std::string type = numpy::dtype_name(d);
    if (d.kind == ElementKind::DateTime) type = "datetime64";
    if (d.kind == ElementKind::TimeDelta) type = "timedelta64";
    if (d.kind == ElementKind::Bytes) type = "bytes_";
    if (d.kind == ElementKind::Str) type = "str_";
    return make("numpy", type, ObjectForm::NumpyScalar, arena.tuple({descr_value(d, arena), arena.bytes(raw)}), arena);
}

// ndarray.__setstate__: (version, shape, dtype, is_fortran, rawdata), or
// the same without the version.
void build_array_state(Value& target, const Value* state, Arena& arena) {
    if (!state || state->kind != Kind::Tuple) throw Error("numpy array state of this form is not rebuilt");
    const auto& s = state->seq->items;
    // The index of the shape: 1 when a version leads the state, 0 when it doesn't. The dtype, flag
    // and data follow at first + 1, + 2 and + 3.
    std::size_t first = s.size() == 5 ? 1 : 0;
    if ((s.size() != 4 && s.size() != 5) || (first && (!is_small_int(s[0]) || s[0]->i < 0 || s[0]->i > 1)))
        throw Error("numpy array state of this form is not rebuilt");
    Dtype d = dtype_arg(s[first + 1]);
    const Value* fortran = s[first + 2];
    if (fortran->kind != Kind::Bool && !is_small_int(fortran)) throw Error("numpy array state of this form is not rebuilt");
    bool is_fortran = fortran->kind == Kind::Bool ? fortran->b : fortran->i != 0;
    // Fills the target in place, so references the pickle already holds to the empty array see the
    // contents.
    fill_array(target, d, shape_of(s[first]), data_value(s[first + 3], arena), is_fortran, arena);
}

}  // namespace

// Makes an array from parts the caller already has, under the same checks as one read from a
// pickle's state. data may be a Bytes, ByteArray or List value.
Value* make_numpy_array(const Value& dtype, const Value& shape, Value* data, bool fortran, Arena& arena) {
    Dtype d = dtype_arg(&dtype);
    Value* a = make("numpy", "ndarray", ObjectForm::NumpyArray, nullptr, arena);
    fill_array(*a, d, shape_of(&shape), data_value(data, arena), fortran, arena);
    return a;
}

// The pointer leads into the constant table, so it stays valid and isn't the caller's to free.
// Null means the name isn't one of these calls.
const NumpyCall* find_numpy_call(std::string_view module, std::string_view name) {
    for (const NumpyName& n : kNames)
        if (n.module == module && n.name == name) return &n.call;
    return nullptr;
}

Value* build_numpy_value(Value& callable, NumpyCall call, const std::vector<Value*>& args, const Value* kwargs,
                         Arena& arena) {
    // An empty dict is the same as no keyword arguments and passes.
    if (kwargs && !(kwargs->kind == Kind::Dict && kwargs->dict->entries.empty()))
        throw Error("keyword arguments to " + global_name(callable) + " are not rebuilt");
    switch (call) {
    case NumpyCall::Reconstruct: return build_reconstruct(callable, args, arena);
    case NumpyCall::FromBuffer: return build_frombuffer(callable, args, arena);
    case NumpyCall::Scalar: return build_scalar(callable, args, arena);
    case NumpyCall::Dtype: return build_dtype(callable, args, arena);
    case NumpyCall::MaskedReconstruct: return build_mareconstruct(callable, args, arena);
    }
    refuse_call(callable, args);
}

// target must be an Object, as its form decides how the state is read.
void numpy_build(Value& target, Value* state, Arena& arena) {
    switch (target.obj->form) {
    case ObjectForm::NumpyDtype: return build_dtype_state(target, state, arena);
    case ObjectForm::NumpyArray:
        // Has to be tested first: both sorts of array have the same form, but their states have
        // different layouts.
        if (numpy::is_masked_array(target)) return build_masked_state(target, state, arena);
        return build_array_state(target, state, arena);
    default: break;
    }
    // What remains here is complete already, so only a state that says nothing is accepted.
    bool empty = !state || state->kind == Kind::None || (state->kind == Kind::Dict && state->dict->entries.empty());
    if (!empty) throw Error("BUILD gives a numpy scalar a state, which is not rebuilt");
}

}  // namespace lumeridge::core::pickle_names
