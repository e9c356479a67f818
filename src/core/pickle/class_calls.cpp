/*
 * Turns calls into arena objects that record what they were given. One function decides by name
 * whether a call is taken; the other then picks between the Cython form, with its fixed three
 * arguments, and a plain instance that accepts arguments of whatever number and kind.
 */
#include "core/pickle/class_calls.h"

#include <string>

#include "core/error.h"
#include "core/pickle/call_refusal.h"

namespace lumeridge::core::pickle_names {

namespace {

struct ClassName {
    std::string_view module;
    std::string_view name;
};

// Extension classes that pickle as a call of the class on plain arguments
// and keep them: Tree(n_features, n_classes, n_outputs).
constexpr ClassName kStoringClasses[] = {
    {"sklearn.tree._tree", "Tree"},
};

constexpr std::string_view kCythonUnpickle = "__pyx_unpickle_";

Value* instance(Value& cls, const std::vector<Value*>& args, Arena& arena) {
    Value* o = arena.object(&cls);
    // Without arguments, args stays as arena.object() left it instead of being set to an empty
    // tuple.
    if (!args.empty()) o->obj->args = arena.tuple(args);
    return o;
}

Value* cython_unpickle(Value& callable, const std::vector<Value*>& args, Arena& arena) {
    // The checksum must be an integer, but its value is compared with nothing.
    if (args.size() != 3 || args[0]->kind != Kind::Global || args[1]->kind != Kind::Int ||
        (args[2]->kind != Kind::None && args[2]->kind != Kind::Tuple))
        throw Error("call of " + global_name(callable) + " with arguments of this form is not rebuilt");
    Value* o = arena.object(args[0]);
    if (args[2]->kind == Kind::Tuple) o->obj->state = args[2];
    return o;
}

}  // namespace

bool is_modelled_call(std::string_view module, std::string_view name) {
    // The bare prefix is not enough, and the module is not looked at here; a listed class must
    // match in both module and name.
    if (name.starts_with(kCythonUnpickle) && name.size() > kCythonUnpickle.size()) return true;
    for (const ClassName& c : kStoringClasses)
        if (c.module == module && c.name == name) return true;
    return false;
}

Value* model_class_call(Value& callable, const std::vector<Value*>& args, Arena& arena) {
    const std::string& name = callable.obj->qualname;
    // The name is not checked against the list again, so is_modelled_call() has to be asked first:
    // an unlisted class would become a plain instance too.
    if (std::string_view(name).starts_with(kCythonUnpickle)) return cython_unpickle(callable, args, arena);
    return instance(callable, args, arena);
}

}  // namespace lumeridge::core::pickle_names
