/*
 * Turns a getattr call into a longer dotted name by joining text: the arguments' kinds are checked
 * first, then the attribute's spelling, and only then is a new global made in the arena.
 */
#include "core/pickle/attribute_names.h"

#include <string>

#include "core/error.h"
#include "core/pickle/ascii_identifier.h"
#include "core/pickle/text_codecs.h"

namespace lumeridge::core::pickle_names {

namespace {

// A dotted or empty text would make the joined name mean another path.
bool is_identifier(std::string_view s) { return s.size() <= 256 && is_ascii_identifier(s); }

}  // namespace

bool is_getattr(std::string_view module, std::string_view name) { return module == "builtins" && name == "getattr"; }

Value* build_attribute_name(const std::vector<Value*>& args, Arena& arena) {
    // The count is tested first, so args[0] and args[1] are read only when both exist.
    if (args.size() != 2 || args[0]->kind != Kind::Global || args[1]->kind != Kind::Str) {
        std::string given;
        for (std::size_t i = 0; i < args.size(); ++i) given += (i ? ", " : "") + std::string(kind_type_name(args[i]->kind));
        throw Error("calls 'builtins.getattr' on (" + given +
                    "), which is not rebuilt: only an attribute named by text of a class the pickle names is");
    }
    const Value& owner = *args[0];
    std::string_view attribute = args[1]->str();
    if (!is_identifier(attribute))
        throw Error("calls 'builtins.getattr' with the attribute '" + pickle_text::printable(attribute) +
                    "', which is no identifier and is not rebuilt");
    // The module stays as it is and only the qualname grows: owner `A` in `m` with attribute `B`
    // gives `A.B` in `m`.
    return arena.global(owner.obj->module, owner.obj->qualname + "." + std::string(attribute));
}

}  // namespace lumeridge::core::pickle_names
