/*
 * Turns the globals a pickle names, and the calls it makes on them, into values rebuilt here.
 * Names come in through name_role, which classifies them, or resolve_global, which makes a Global;
 * both first bring Python 2 spellings to Python 3 ones below protocol 3, and the exact lookups
 * afterwards depend on that. call_global then tries its own table, getattr, and the zone, library,
 * numpy, pandas and torch lookups in turn, and the first match builds the value. The copyreg
 * helpers in the table call back into call_global with the class they were handed. State and items
 * that arrive later are routed by the object's form, or recorded on a plain Instance.
 */
#include "core/pickle/named_constructors.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/error.h"
#include "core/pickle/attribute_names.h"
#include "core/pickle/call_refusal.h"
#include "core/pickle/class_calls.h"
#include "core/pickle/library_values.h"
#include "core/pickle/numpy_model.h"
#include "core/pickle/numpy_values.h"
#include "core/pickle/pandas_model.h"
#include "core/pickle/pandas_values.h"
#include "core/pickle/text_codecs.h"
#include "core/pickle/torch_values.h"
#include "core/pickle/zone_info.h"
#include "core/value/python_ops.h"

namespace lumeridge::core::pickle_names {

namespace {

using Args = std::vector<Value*>;
using Builder = Value* (*)(const Args& args, CallForm form, Arena& arena);

// One row of the table below. A builder gets its arguments unchecked, so it must test their number
// and kinds itself before reading them. Keyword arguments never reach it: call_global refuses them
// first.
struct Constructor {
    std::string_view module;
    std::string_view name;
    Builder build;
};

void expect_at_most(std::string_view what, const Args& args, std::size_t n) {
    if (args.size() > n) refuse_call(what, args);
}

// The elements a constructor would get by iterating its argument.
std::span<Value* const> iterable_items(std::string_view what, const Args& args, const Value& v,
                                       std::vector<Value*>& scratch) {
    // The span returned points into v's own items or into scratch, so both must stay alive and
    // unchanged while it is walked.
    switch (v.kind) {
    case Kind::List:
    case Kind::Tuple:
    case Kind::Set:
    case Kind::FrozenSet: return v.seq->items;
    // Iterating a dict gives its keys, so set({1: 'a'}) becomes {1}.
    case Kind::Dict:
        scratch.clear();
        for (const DictEntry& e : v.dict->entries) scratch.push_back(e.key);
        return scratch;
    // Text and bytes land here too and are refused, though Python could iterate them.
    default: refuse_call(what, args);
    }
}

// result is the empty container the caller made; it is filled in place and handed back, which lets
// set and frozenset share this code.
Value* build_set_like(std::string_view what, Value* result, const Args& args) {
    expect_at_most(what, args, 1);
    if (args.empty()) return result;
    std::vector<Value*> scratch;
    for (Value* item : iterable_items(what, args, *args[0], scratch)) set_add(*result, item);
    return result;
}

Value* build_set(const Args& args, CallForm form, Arena& arena) {
    // set.__new__ ignores its arguments; __init__ would fill it.
    if (form == CallForm::New) return arena.set();
    return build_set_like("set", arena.set(), args);
}

// Unlike set, a frozenset takes its items in __new__, so the call form makes no difference and is
// ignored.
Value* build_frozenset(const Args& args, CallForm, Arena& arena) {
    return build_set_like("frozenset", arena.frozenset(), args);
}

double as_double(std::string_view what, const Args& args, const Value& v) {
    switch (v.kind) {
    case Kind::Bool: return v.b ? 1.0 : 0.0;
    case Kind::Float: return v.f;
    case Kind::Int: {
        if (!v.big) return static_cast<double>(v.i);
        // Through decimal text so that the result is rounded as Python rounds.
        double d = std::strtod(v.bigint->get_str().c_str(), nullptr);
        // strtod gives infinity for a number beyond the range of double, such as 10**400, where
        // Python raises OverflowError with this text.
        if (std::isinf(d)) throw Error("int too large to convert to float");
        return d;
    }
    // Text is refused as well, so complex('1+2j') isn't rebuilt.
    default: refuse_call(what, args);
    }
}

Value* build_complex(const Args& args, CallForm, Arena& arena) {
    expect_at_most("complex", args, 2);
    // A missing part counts as zero: complex() is 0j and complex(2) is 2+0j.
    double re = args.size() > 0 ? as_double("complex", args, *args[0]) : 0.0;
    double im = args.size() > 1 ? as_double("complex", args, *args[1]) : 0.0;
    return arena.complex(re, im);
}

// U+D800 to U+DFFF take the UTF-8 form ED A0..BF xx, while ED followed by a byte below A0 is an
// ordinary character: U+D7FF is ED 9F BF. ED is never a continuation byte, so a plain byte scan
// can't mistake the middle of another character for a surrogate. Writing the bound as i + 1 keeps
// empty text from wrapping the unsigned size.
bool has_surrogate(std::string_view utf8) {
    for (std::size_t i = 0; i + 1 < utf8.size(); ++i)
        if (static_cast<unsigned char>(utf8[i]) == 0xED && static_cast<unsigned char>(utf8[i + 1]) >= 0xA0)
            return true;
    return false;
}

// str.encode(encoding) for the encodings pickles use.
std::string encode_text(std::string_view what, const Args& args, const Value& text, const Value* encoding) {
    std::string_view enc = "utf-8";
    if (encoding) {
        if (encoding->kind != Kind::Str) refuse_call(what, args);
        enc = encoding->str();
    }
    if (pickle_text::is_latin1_name(enc)) return pickle_text::utf8_to_latin1(text.str());
    // Text is held as UTF-8 already, so both encodings need only a check and a copy. The surrogate
    // test comes first because a surrogate's bytes are also above 0x7F and would otherwise be
    // reported as merely non-ASCII.
    if (pickle_text::is_utf8_name(enc) || pickle_text::is_ascii_name(enc)) {
        if (has_surrogate(text.str())) throw Error("text holds a surrogate that " + std::string(enc) + " can't encode");
        if (pickle_text::is_ascii_name(enc))
            for (char c : text.str())
                if (static_cast<unsigned char>(c) >= 0x80) throw Error("text holds a non-ASCII character");
        return std::string(text.str());
    }
    throw Error("encoding '" + pickle_text::printable(enc) + "' is not rebuilt");
}

// The argument forms bytes() and bytearray() share.
std::string byte_content(std::string_view what, const Args& args) {
    expect_at_most(what, args, 2);
    if (args.empty()) return {};
    const Value& a = *args[0];
    if (a.kind == Kind::Str) return encode_text(what, args, a, args.size() > 1 ? args[1] : nullptr);
    // Only text can come with an encoding, so bytes(b'a', 'latin-1') is refused here.
    if (args.size() > 1) refuse_call(what, args);
    if (a.kind == Kind::Bytes || a.kind == Kind::ByteArray) return std::string(a.str());
    if (a.kind == Kind::List || a.kind == Kind::Tuple) {
        std::string out;
        for (const Value* item : a.seq->items) {
            // A Python bool is an int, so bytes([True, 65]) gives the two bytes 01 41.
            if (item->kind == Kind::Bool) {
                out.push_back(item->b ? 1 : 0);
                continue;
            }
            // big is tested before i because a big integer keeps its value in bigint, not in i.
            if (item->kind != Kind::Int || item->big || item->i < 0 || item->i > 255)
                throw Error(std::string(what) + "() needs integers in range(0, 256)");
            out.push_back(static_cast<char>(item->i));
        }
        return out;
    }
    // A lone integer ends here: bytes(5), five zero bytes in Python, is refused.
    refuse_call(what, args);
}

Value* build_bytes(const Args& args, CallForm, Arena& arena) {
    return arena.bytes(byte_content("bytes", args));
}

// As with set, __new__ leaves the array empty and __init__ would fill it, so only the Call form
// reads the arguments.
Value* build_bytearray(const Args& args, CallForm form, Arena& arena) {
    if (form == CallForm::New) return arena.bytearray({});
    return arena.bytearray(byte_content("bytearray", args));
}

Value* build_codecs_encode(const Args& args, CallForm, Arena& arena) {
    if (args.empty() || args.size() > 3 || args[0]->kind != Kind::Str) refuse_call("_codecs.encode", args);
    // The third argument is the error handler. Only 'strict' is taken, since another one could
    // change the bytes that come out.
    if (args.size() == 3 && (args[2]->kind != Kind::Str || args[2]->str() != "strict"))
        refuse_call("_codecs.encode", args);
    const Value& text = *args[0];
    // Null here makes encode_text use UTF-8. In the Latin-1 path below, the UTF-8 size passed to
    // bytes_made is an upper bound: a character up to U+00FF takes one or two bytes in UTF-8 and
    // one in Latin-1, so 'é' goes from two bytes to one.
    const Value* encoding = args.size() > 1 ? args[1] : nullptr;
    // Protocol 2 carries every byte string this way, an array's data too:
    // its bytes are written straight into the arena.
    if (encoding && encoding->kind == Kind::Str && pickle_text::is_latin1_name(encoding->str()))
        return arena.bytes_made(text.str().size(), [&](char* out) { return pickle_text::utf8_to_latin1(text.str(), out); });
    return arena.bytes(encode_text("_codecs.encode", args, text, encoding));
}

// Compares names rather than addresses, since one class may be held as two separate Values. Both
// must be Globals, which the caller has to check first.
bool same_name(const Value& a, const Value& b) {
    return a.obj->module == b.obj->module && a.obj->qualname == b.obj->qualname;
}

// Built-in types that copyreg._reconstructor may name as the base whose
// __new__ and __init__ take the state: they only store it.
constexpr std::string_view kStoringBases[] = {"int",  "float", "complex", "str",       "bytes",    "bytearray",
                                              "list", "tuple", "dict",    "frozenset", "set"};

bool is_storing_base(const Value& base) {
    if (base.obj->module != "builtins") return false;
    for (std::string_view b : kStoringBases)
        if (base.obj->qualname == b) return true;
    return false;
}

// copyreg._reconstructor(cls, base, state) is base.__new__(cls, state) plus
// base.__init__(obj, state). For cls == base among the kinds above that is
// cls(state); for base object it is object.__new__(cls); for a built-in base
// it is an instance of cls holding state.
Value* build_reconstructor(const Args& args, CallForm, Arena& arena) {
    if (args.size() != 3 || args[0]->kind != Kind::Global || args[1]->kind != Kind::Global)
        refuse_call("copyreg._reconstructor", args);
    Value& cls = *args[0];
    const Value& base = *args[1];
    Args inner;
    // A None state stands for no argument at all, so the class is then called with an empty list.
    if (args[2]->kind != Kind::None) inner.push_back(args[2]);
    // This has to come before the storing-base test: _reconstructor(set, set, [1, 2]) needs the
    // Call form to give {1, 2}, while the New form would leave the set empty.
    if (same_name(cls, base)) return call_global(cls, inner, nullptr, CallForm::Call, arena);
    if (base.obj->module == "builtins" && base.obj->qualname == "object")
        return call_global(cls, {}, nullptr, CallForm::New, arena);
    // cls differs from its base here. A class that none of the lookups know, say app.Tags based on
    // set with state [1, 2], becomes an Instance of app.Tags whose args are the one-item tuple
    // ([1, 2],).
    if (is_storing_base(base)) return call_global(cls, inner, nullptr, CallForm::New, arena);
    refuse_call("copyreg._reconstructor", args);
}

// The first argument is the class and the others are what its __new__ gets, as with the NEWOBJ
// opcode.
Value* build_newobj(const Args& args, CallForm, Arena& arena) {
    if (args.empty() || args[0]->kind != Kind::Global) refuse_call("copyreg.__newobj__", args);
    Args rest(args.begin() + 1, args.end());
    return call_global(*args[0], rest, nullptr, CallForm::New, arena);
}

Value* build_newobj_ex(const Args& args, CallForm, Arena& arena) {
    if (args.size() != 3 || args[0]->kind != Kind::Global || args[1]->kind != Kind::Tuple ||
        args[2]->kind != Kind::Dict)
        refuse_call("copyreg.__newobj_ex__", args);
    const auto& positional = args[1]->seq->items;
    return call_global(*args[0], Args(positional.begin(), positional.end()), args[2], CallForm::New, arena);
}

// Modules and names are in their Python 3 spelling and matched exactly, so an entry under an old
// name such as copy_reg would not be found below protocol 3.
constexpr Constructor kConstructors[] = {
    {"builtins", "set", build_set},
    {"builtins", "frozenset", build_frozenset},
    {"builtins", "complex", build_complex},
    {"builtins", "bytes", build_bytes},
    {"builtins", "bytearray", build_bytearray},
    {"_codecs", "encode", build_codecs_encode},
    {"copyreg", "_reconstructor", build_reconstructor},
    {"copyreg", "__newobj__", build_newobj},
    {"copyreg", "__newobj_ex__", build_newobj_ex},
};

const Constructor* find(std::string_view module, std::string_view name) {
    for (const Constructor& c : kConstructors)
        if (c.module == module && c.name == name) return &c;
    return nullptr;
}

// The result is a literal or the caller's own view, so it must not outlive the argument.
std::string_view python3_module(std::string_view module) {
    if (module == "__builtin__") return "builtins";
    if (module == "copy_reg") return "copyreg";
    return module;
}

// Python 2 built-ins that Python 3 writes under their old names in
// protocols below 3.
std::string_view python3_builtin(std::string_view name) {
    if (name == "xrange") return "range";
    if (name == "long") return "int";
    if (name == "unicode" || name == "basestring") return "str";
    return name;
}

// Built-in names that stand for data: the types and the two singletons.
// Every other built-in is a function (eval, exec, getattr, __import__,
// open, ...) or an exception, never data.
constexpr std::string_view kDataBuiltins[] = {
    "object", "int",   "float", "complex",   "str",  "bytes", "bytearray",      "list",
    "tuple",  "dict",  "set",   "frozenset", "bool", "range", "slice", "Ellipsis", "NotImplemented",
};

// Modules (by their top-level package) that reach the system, start
// programs or run code.
constexpr std::string_view kRefusedModules[] = {
    "os",     "posix",   "nt",      "subprocess", "sys",      "shutil",       "importlib", "runpy",
    "pty",    "socket",  "ctypes",  "pickle",     "_pickle",  "marshal",      "code",      "codeop",
    "webbrowser", "multiprocessing", "io", "_io", "commands", "popen2",       "platform",  "signal",
    "__builtin__", "_posixsubprocess", "asyncio", "threading", "_thread", "pydoc", "timeit", "pdb", "bdb", "tempfile",
};

// Built-ins go by a list of what is allowed, so an unknown one is refused; other modules go by a
// list of what is refused, so an unknown one passes. Only the part before the first dot counts:
// os.path is cut to os. '__builtin__' is in that list because from protocol 3 on it isn't renamed
// to builtins.
bool refused(std::string_view module, std::string_view name) {
    if (module == "builtins") {
        for (std::string_view n : kDataBuiltins)
            if (name == n) return false;
        return true;
    }
    std::string_view top = module.substr(0, module.find('.'));
    for (std::string_view m : kRefusedModules)
        if (top == m) return true;
    return false;
}

// Null, None and an empty dict all mean that nothing was given, both for keyword arguments and for
// a BUILD state.
bool empty_or_none(const Value* v) {
    return !v || v->kind == Kind::None || (v->kind == Kind::Dict && v->dict->entries.empty());
}

// cls.__new__(cls, *args, **kwargs) of a class outside the list: an object
// that only records how it was made.
Value* make_instance(Value& cls, const std::vector<Value*>& args, Value* kwargs, Arena& arena) {
    // args and kwargs stay unset when there is nothing to record. kwargs is kept by pointer, not
    // copied.
    Value* o = arena.object(&cls);
    if (!args.empty()) o->obj->args = arena.tuple(args);
    if (!empty_or_none(kwargs)) o->obj->kwargs = kwargs;
    return o;
}

}  // namespace

NameRole name_role(std::string_view module, std::string_view name, int protocol) {
    if (protocol < 3) {
        module = python3_module(module);
        if (module == "builtins") name = python3_builtin(name);
    }
    // getattr is rebuilt on constant names only (attribute_names.h), but a
    // load runs it on anything; torch's _load_from_bytes is read as the
    // legacy stream it holds (torch_values.h), but a load hands that to
    // torch.load, which runs the pickles in it unrestricted and calls its
    // persistent_load. The scan reports both as running code.
    if (refused(module, name) || (module == "torch.storage" && name == "_load_from_bytes")) return NameRole::Refused;
    // These are the lookups call_global goes through, so one added there belongs here too. Calls
    // known only to is_modelled_call are not covered and come out as Other.
    if (find(module, name) || is_zone_info_call(module, name) || find_library_type(module, name) || find_numpy_call(module, name) ||
        find_pandas_call(module, name) || find_torch_call(module, name))
        return NameRole::Constructor;
    return NameRole::Other;
}

Value* resolve_global(std::string_view module, std::string_view name, int protocol, Arena& arena) {
    if (protocol < 3) {
        module = python3_module(module);
        if (module == "builtins") name = python3_builtin(name);
    }
    // Null tells the caller that the name is refused. getattr is let through although refused()
    // names it, because call_global rebuilds it on constant names.
    if (refused(module, name) && !is_getattr(module, name)) return nullptr;
    return arena.global(std::string(module), std::string(name));
}

// Expects names as resolve_global left them. The order of the tests decides which builder gets a
// name that more than one lookup would know.
Value* call_global(Value& callable, const std::vector<Value*>& args, Value* kwargs, CallForm form, Arena& arena) {
    if (callable.kind != Kind::Global)
        throw Error(std::string("'") + kind_type_name(callable.kind) + "' value called, which is not rebuilt");
    const std::string& module = callable.obj->module;
    const std::string& name = callable.obj->qualname;
    if (const Constructor* c = find(module, name)) {
        if (!empty_or_none(kwargs))
            throw Error("keyword arguments to " + std::string(c->module) + "." + std::string(c->name) +
                        " are not rebuilt");
        return c->build(args, form, arena);
    }
    if (is_getattr(module, name)) {
        if (!empty_or_none(kwargs)) throw Error("keyword arguments to builtins.getattr are not rebuilt");
        if (form == CallForm::New) throw Error("builtins.getattr is a function, not a class to make an instance of");
        return build_attribute_name(args, arena);
    }
    // This builder and the library, numpy and torch ones aren't given form, so they can't tell
    // NEWOBJ from REDUCE; pandas is given it.
    if (is_zone_info_call(module, name)) return build_zone_info(args, kwargs, arena);
    if (const LibraryType* lib = find_library_type(module, name))
        return build_library_value(callable, *lib, args, kwargs, arena);
    if (const NumpyCall* call = find_numpy_call(module, name))
        return build_numpy_value(callable, *call, args, kwargs, arena);
    if (const PandasCall* call = find_pandas_call(module, name))
        return build_pandas_value(callable, *call, args, kwargs, form, arena);
    if (const TorchCall* call = find_torch_call(module, name))
        return build_torch_value(callable, *call, args, kwargs, arena);
    // Making an instance comes before the modelled calls, so the New form of a modelled class is
    // only recorded, while the Call form goes to model_class_call.
    if (form == CallForm::New) return make_instance(callable, args, kwargs, arena);
    if (is_modelled_call(module, name)) {
        if (!empty_or_none(kwargs)) throw Error("keyword arguments to " + global_name(callable) + " are not rebuilt");
        return model_class_call(callable, args, arena);
    }
    throw Error("calls '" + global_name(callable) + "', which is not rebuilt: calling it would run its code");
}

void apply_build(Value& target, Value* state, Arena& arena) {
    if (target.kind == Kind::Object) {
        // The numpy and pandas forms are tested first because they are not Instance either and
        // would otherwise fall to library_build.
        if (numpy::is_numpy_form(target.obj->form)) return numpy_build(target, state, arena);
        if (pandas::is_pandas_form(target.obj->form)) return pandas_build(target, state, arena);
        if (target.obj->form != ObjectForm::Instance) return library_build(target, state, arena);
        // An empty state is dropped before the check for a second one, so BUILD with None followed
        // by BUILD with a dict is accepted.
        if (empty_or_none(state)) return;
        if (target.obj->state) throw Error("BUILD gives " + global_name(target) + " a second state, which is not rebuilt");
        target.obj->state = state;
        return;
    }
    // Values that aren't Objects accept only an empty state, which changes nothing.
    if (empty_or_none(state)) return;
    throw Error(std::string("BUILD gives state to a '") + kind_type_name(target.kind) + "' value, which takes none");
}

// Only Objects are handled; a plain List ends in the error, so the caller has to append to it
// itself. trims matters to library values alone.
void append_items(Value& target, const std::vector<Value*>& items, Arena& arena, DequeTrims* trims) {
    if (target.kind == Kind::Object) {
        if (target.obj->form != ObjectForm::Instance) return library_append(target, items, arena, trims);
        // The list is made at the first append and later batches join it in order: 1000 items and
        // then 500 leave 1500. An Instance that was never appended to keeps it null.
        if (!target.obj->list_items) target.obj->list_items = arena.list();
        auto& held = target.obj->list_items->seq->items;
        held.insert(held.end(), items.begin(), items.end());
        return;
    }
    throw Error(std::string("cannot append to a '") + kind_type_name(target.kind) + "' value");
}

void set_items(Value& target, const std::vector<Value*>& keys_and_values, Arena& arena) {
    if (target.kind == Kind::Object) {
        if (target.obj->form != ObjectForm::Instance) return library_set_items(target, keys_and_values, arena);
        if (!target.obj->dict_items) target.obj->dict_items = arena.dict();
        // Keys and values alternate, so [a, 1, b, 2] sets a and then b. Testing k + 1 keeps the
        // value's index in range and handles an empty vector.
        for (std::size_t k = 0; k + 1 < keys_and_values.size(); k += 2)
            dict_set(*target.obj->dict_items, keys_and_values[k], keys_and_values[k + 1]);
        return;
    }
    throw Error(std::string("cannot set items of a '") + kind_type_name(target.kind) + "' value");
}

// No target is accepted here, Objects included, so a set must be filled by the caller before it
// gets this far.
void add_items(Value& target, const std::vector<Value*>&) {
    throw Error(std::string("cannot add items to a '") + kind_type_name(target.kind) + "' value");
}

}  // namespace lumeridge::core::pickle_names
