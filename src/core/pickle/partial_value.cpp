#include "core/pickle/partial_value.h"

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/pickle/ascii_identifier.h"
#include "core/value/python_ops.h"

namespace lumeridge::core::pickle_names {

namespace {

[[noreturn]] void invalid(const std::string& why) { throw Error("functools.partial: " + why); }

// A function or class the pickle names, or a partial: what can be called
// without knowing anything else. An instance may or may not be callable.
bool is_callable(const Value& v) {
    return v.kind == Kind::Global || (v.kind == Kind::Object && v.obj->form == ObjectForm::Partial);
}

// Keywords as the repr writes them, key=value: keys that are not names
// would write other text.
Value* keywords(const Value* kw) {
    if (!kw || kw->kind == Kind::None || kw->dict->entries.empty()) return nullptr;
    for (const DictEntry& e : kw->dict->entries)
        if (e.key->kind != Kind::Str || !is_ascii_identifier(e.key->str()))
            invalid("a keyword that is no name is not rebuilt");
    return const_cast<Value*>(kw);
}

}  // namespace

Value* build_partial(Value& type, const std::vector<Value*>& args, const Value* kwargs, Arena& arena) {
    if (args.empty()) invalid("type 'partial' takes at least one argument");
    if (!is_callable(*args[0])) invalid("the first argument must be a callable the pickle names");
    Value* kw = keywords(kwargs && kwargs->kind == Kind::Dict ? kwargs : nullptr);
    std::vector<Value*> all = args;
    const Value& inner = *args[0];
    // A partial of a partial without attributes is flattened, as partial()
    // itself does: partial(partial(f, 1), 2) is partial(f, 1, 2).
    if (inner.kind == Kind::Object && !inner.obj->state) {
        const auto& held = inner.obj->args->seq->items;
        all.assign(held.begin(), held.end());
        all.insert(all.end(), args.begin() + 1, args.end());
        if (inner.obj->kwargs) {
            Value* merged = arena.dict();
            for (const DictEntry& e : inner.obj->kwargs->dict->entries) dict_set(*merged, e.key, e.value);
            if (kw)
                for (const DictEntry& e : kw->dict->entries) dict_set(*merged, e.key, e.value);
            kw = merged;
        }
    }
    Value* o = arena.object(&type, ObjectForm::Partial);
    o->obj->args = arena.tuple(std::move(all));
    o->obj->kwargs = kw;
    return o;
}

void partial_build(Value& target, Value* state, Arena& arena) {
    if (!state || state->kind != Kind::Tuple || state->seq->items.size() != 4) invalid("invalid partial state");
    const auto& s = state->seq->items;
    if (!is_callable(*s[0]) || s[1]->kind != Kind::Tuple || (s[2]->kind != Kind::None && s[2]->kind != Kind::Dict) ||
        (s[3]->kind != Kind::None && s[3]->kind != Kind::Dict))
        invalid("invalid partial state");
    std::vector<Value*> args{s[0]};
    args.insert(args.end(), s[1]->seq->items.begin(), s[1]->seq->items.end());
    target.obj->args = arena.tuple(std::move(args));
    target.obj->kwargs = keywords(s[2]);
    // Only whether it has attributes matters, to a partial made of it.
    target.obj->state = s[3]->kind == Kind::Dict ? s[3] : nullptr;
}

}  // namespace lumeridge::core::pickle_names
