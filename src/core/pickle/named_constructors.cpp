#include "core/pickle/named_constructors.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/error.h"
#include "core/pickle/text_codecs.h"
#include "core/value/python_ops.h"

namespace lumeridge::core::pickle_names {

namespace {

using Args = std::vector<Value*>;
using Builder = Value* (*)(const Args& args, CallForm form, Arena& arena);

struct Constructor {
    std::string_view module;
    std::string_view name;
    Builder build;
};

[[noreturn]] void not_rebuilt(std::string_view what, const Args& args) {
    std::string text = std::string(what) + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) text += ", ";
        text += kind_type_name(args[i]->kind);
    }
    throw Error("call " + text + ") is not rebuilt");
}

void expect_at_most(std::string_view what, const Args& args, std::size_t n) {
    if (args.size() > n) not_rebuilt(what, args);
}

// The elements a constructor would get by iterating its argument.
const std::vector<Value*>* iterable_items(std::string_view what, const Args& args, const Value& v,
                                          std::vector<Value*>& scratch) {
    switch (v.kind) {
    case Kind::List:
    case Kind::Tuple:
    case Kind::Set:
    case Kind::FrozenSet: return &v.seq->items;
    case Kind::Dict:
        scratch.clear();
        for (const DictEntry& e : v.dict->entries) scratch.push_back(e.key);
        return &scratch;
    default: not_rebuilt(what, args);
    }
}

Value* build_set_like(std::string_view what, Value* result, const Args& args) {
    expect_at_most(what, args, 1);
    if (args.empty()) return result;
    std::vector<Value*> scratch;
    for (Value* item : *iterable_items(what, args, *args[0], scratch)) set_add(*result, item);
    return result;
}

Value* build_set(const Args& args, CallForm form, Arena& arena) {
    // set.__new__ ignores its arguments; __init__ would fill it.
    if (form == CallForm::New) return arena.set();
    return build_set_like("set", arena.set(), args);
}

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
        if (std::isinf(d)) throw Error("int too large to convert to float");
        return d;
    }
    default: not_rebuilt(what, args);
    }
}

Value* build_complex(const Args& args, CallForm, Arena& arena) {
    expect_at_most("complex", args, 2);
    double re = args.size() > 0 ? as_double("complex", args, *args[0]) : 0.0;
    double im = args.size() > 1 ? as_double("complex", args, *args[1]) : 0.0;
    return arena.complex(re, im);
}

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
        if (encoding->kind != Kind::Str) not_rebuilt(what, args);
        enc = encoding->str();
    }
    if (pickle_text::is_latin1_name(enc)) return pickle_text::utf8_to_latin1(text.str());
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
    if (args.size() > 1) not_rebuilt(what, args);
    if (a.kind == Kind::Bytes || a.kind == Kind::ByteArray) return std::string(a.str());
    if (a.kind == Kind::List || a.kind == Kind::Tuple) {
        std::string out;
        for (const Value* item : a.seq->items) {
            if (item->kind == Kind::Bool) {
                out.push_back(item->b ? 1 : 0);
                continue;
            }
            if (item->kind != Kind::Int || item->big || item->i < 0 || item->i > 255)
                throw Error(std::string(what) + "() needs integers in range(0, 256)");
            out.push_back(static_cast<char>(item->i));
        }
        return out;
    }
    not_rebuilt(what, args);
}

Value* build_bytes(const Args& args, CallForm, Arena& arena) {
    return arena.bytes(byte_content("bytes", args));
}

Value* build_bytearray(const Args& args, CallForm form, Arena& arena) {
    if (form == CallForm::New) return arena.bytearray({});
    return arena.bytearray(byte_content("bytearray", args));
}

Value* build_codecs_encode(const Args& args, CallForm, Arena& arena) {
    if (args.empty() || args.size() > 3 || args[0]->kind != Kind::Str) not_rebuilt("_codecs.encode", args);
    if (args.size() == 3 && (args[2]->kind != Kind::Str || args[2]->str() != "strict"))
        not_rebuilt("_codecs.encode", args);
    return arena.bytes(encode_text("_codecs.encode", args, *args[0], args.size() > 1 ? args[1] : nullptr));
}

// copyreg._reconstructor(cls, base, state) is base.__new__(cls, state) plus
// base.__init__(obj, state); for the kinds above that is cls(state).
Value* build_reconstructor(const Args& args, CallForm, Arena& arena) {
    if (args.size() != 3 || args[0]->kind != Kind::Global || args[1]->kind != Kind::Global ||
        args[0]->obj->module != args[1]->obj->module || args[0]->obj->qualname != args[1]->obj->qualname)
        not_rebuilt("copyreg._reconstructor", args);
    Args inner;
    if (args[2]->kind != Kind::None) inner.push_back(args[2]);
    return call_global(*args[0], inner, nullptr, CallForm::Call, arena);
}

Value* build_newobj(const Args& args, CallForm, Arena& arena) {
    if (args.empty() || args[0]->kind != Kind::Global) not_rebuilt("copyreg.__newobj__", args);
    Args rest(args.begin() + 1, args.end());
    return call_global(*args[0], rest, nullptr, CallForm::New, arena);
}

Value* build_newobj_ex(const Args& args, CallForm, Arena& arena) {
    if (args.size() != 3 || args[0]->kind != Kind::Global || args[1]->kind != Kind::Tuple ||
        args[2]->kind != Kind::Dict)
        not_rebuilt("copyreg.__newobj_ex__", args);
    return call_global(*args[0], args[1]->seq->items, args[2], CallForm::New, arena);
}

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

std::string_view python3_module(std::string_view module) {
    if (module == "__builtin__") return "builtins";
    if (module == "copy_reg") return "copyreg";
    return module;
}

bool empty_or_none(const Value* v) {
    return !v || v->kind == Kind::None || (v->kind == Kind::Dict && v->dict->entries.empty());
}

}  // namespace

Value* resolve_global(std::string_view module, std::string_view name, int protocol, Arena& arena) {
    if (protocol < 3) module = python3_module(module);
    const Constructor* c = find(module, name);
    if (!c) return nullptr;
    return arena.global(std::string(c->module), std::string(c->name));
}

Value* call_global(const Value& callable, const std::vector<Value*>& args, const Value* kwargs, CallForm form,
                   Arena& arena) {
    const Constructor* c =
        callable.kind == Kind::Global ? find(callable.obj->module, callable.obj->qualname) : nullptr;
    if (!c) throw Error(std::string("'") + kind_type_name(callable.kind) + "' value called, which is not rebuilt");
    if (!empty_or_none(kwargs))
        throw Error("keyword arguments to " + std::string(c->module) + "." + std::string(c->name) +
                    " are not rebuilt");
    return c->build(args, form, arena);
}

void apply_build(Value& target, Value* state) {
    if (empty_or_none(state)) return;
    throw Error(std::string("BUILD gives state to a '") + kind_type_name(target.kind) + "' value, which takes none");
}

void append_items(Value& target, const std::vector<Value*>&) {
    throw Error(std::string("cannot append to a '") + kind_type_name(target.kind) + "' value");
}

void set_items(Value& target, const std::vector<Value*>&) {
    throw Error(std::string("cannot set items of a '") + kind_type_name(target.kind) + "' value");
}

void add_items(Value& target, const std::vector<Value*>&) {
    throw Error(std::string("cannot add items to a '") + kind_type_name(target.kind) + "' value");
}

}  // namespace lumeridge::core::pickle_names
