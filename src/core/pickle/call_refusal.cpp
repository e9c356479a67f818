/*
 * Words the refusal from the callable's dotted name and the arguments' kinds; the overload taking
 * a Value works out that name and hands it to the text one, which throws.
 */
#include "core/pickle/call_refusal.h"

#include "core/error.h"

namespace lumeridge::core::pickle_names {

std::string global_name(const Value& global) { return global.obj->module + "." + global.obj->qualname; }

void refuse_call(const Value& callable, const std::vector<Value*>& args) { refuse_call(global_name(callable), args); }

void refuse_call(std::string_view callable, const std::vector<Value*>& args) {
    std::string text = std::string(callable) + "(";
    // With no arguments the loop adds nothing and the text reads `call m.f() is not rebuilt`.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) text += ", ";
        text += kind_type_name(args[i]->kind);
    }
    throw Error("call " + text + ") is not rebuilt");
}

}  // namespace lumeridge::core::pickle_names
