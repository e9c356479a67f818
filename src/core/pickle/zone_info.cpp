/*
 * Turns a pickled call of ZoneInfo._unpickle into a ZoneInfo value and reads the key back out of
 * such a value. build_zone_info checks the form of the arguments and hands the key to
 * make_zone_info, which demands a plain name that the zone data knows before it makes the object.
 * The key is held as the single keyword argument, which is where zone_info_key looks for it.
 */
#include "core/pickle/zone_info.h"

#include <string>

#include "core/error.h"
#include "core/pickle/ascii_identifier.h"
#include "core/pickle/pandas_model.h"
#include "core/pickle/text_codecs.h"
#include "core/value/python_ops.h"

namespace lumeridge::core {

bool plain_zone_name(std::string_view zone) {
    if (zone.empty() || zone.size() > 64 || zone.front() == '/' || zone.back() == '/') return false;
    std::size_t part = 0;
    for (char c : zone) {
        if (c == '/') {
            // part counts the characters since the last slash, so zero here means an empty part,
            // as in 'Europe//Paris'.
            if (part == 0) return false;
            part = 0;
            continue;
        }
        if (!is_ascii_name_char(static_cast<unsigned char>(c)) && c != '+' && c != '-') return false;
        ++part;
    }
    return true;
}

std::string_view zone_info_key(const Value& v) {
    if (v.kind != Kind::Object || v.obj->form != ObjectForm::ZoneInfo || !v.obj->kwargs) return {};
    const auto& entries = v.obj->kwargs->dict->entries;
    if (entries.size() != 1 || entries[0].value->kind != Kind::Str) return {};
    return entries[0].value->str();
}

Value* make_zone_info(std::string_view key, Arena& arena) {
    // Checked first, so zone_known sees plain names only and its error can quote the key as it is,
    // while this message needs printable.
    if (!plain_zone_name(key))
        throw Error("zoneinfo.ZoneInfo: the key '" + pickle_text::printable(key) +
                    "' is no plain zone name, which is not rebuilt");
    if (!pandas::zone_known(key)) throw Error("zoneinfo.ZoneInfo: no time zone found with key '" + std::string(key) + "'");
    Value* o = arena.object(arena.global("zoneinfo", "ZoneInfo"), ObjectForm::ZoneInfo);
    o->obj->kwargs = arena.dict();
    dict_set(*o->obj->kwargs, arena.str("key"), arena.str(key));
    return o;
}

}  // namespace lumeridge::core

namespace lumeridge::core::pickle_names {

bool is_zone_info_call(std::string_view module, std::string_view name) {
    return module == "zoneinfo" && name == "ZoneInfo._unpickle";
}

Value* build_zone_info(const std::vector<Value*>& args, const Value* kwargs, Arena& arena) {
    // The size is tested before args[1] is read, and a false flag ends the next condition before
    // args[0] is.
    const bool flag = args.size() == 2 && (args[1]->kind == Kind::Bool || (args[1]->kind == Kind::Int && !args[1]->big));
    if (!flag || args[0]->kind != Kind::Str || (kwargs && kwargs->kind == Kind::Dict && !kwargs->dict->entries.empty()))
        throw Error("call of zoneinfo.ZoneInfo._unpickle with arguments of this form is not rebuilt");
    // from_cache only decides whether the loader shares one object per key;
    // the zone is the same.
    return make_zone_info(args[0]->str(), arena);
}

}  // namespace lumeridge::core::pickle_names
