/*
 * Converts the time zones found in pickled pandas values, whether from pytz, datetime or zoneinfo,
 * into one common form that later code can read alike. Each entry point checks its input first and
 * throws on what it can't rebuild, then goes through one helper that makes the object. Calls to
 * pytz constructors come in with their raw argument lists, while a zone passed as an argument to
 * another pandas value is sorted by its kind.
 */
#include "core/pickle/pandas_zones.h"

#include <string>

#include "core/error.h"
#include "core/pickle/call_refusal.h"
#include "core/pickle/pandas_model.h"
#include "core/pickle/text_codecs.h"
#include "core/pickle/zone_info.h"

namespace lumeridge::core::pickle_names::pandas_zones {

namespace {

using Args = std::vector<Value*>;

constexpr std::int64_t kDay = 86400;

// Callers read i only after this test; an Int with big set is turned away.
bool is_small_int(const Value* v) { return v->kind == Kind::Int && !v->big; }

// The tuple's order is fixed: name, offset in seconds or None when the name alone decides it, then
// the source value or arguments, or None. The module tells which library the zone came from.
Value* make_zone(Arena& arena, const char* module, Value* name, Value* fixed, Value* shown) {
    Value* o = arena.object(arena.global(module, "tz"), ObjectForm::PandasPart);
    o->obj->args = arena.tuple({name, fixed, shown});
    return o;
}

void check_zone_name(std::string_view zone) {
    if (!plain_zone_name(zone)) throw Error("time zone name '" + pickle_text::printable(zone) + "' is not rebuilt");
    if (!pandas::zone_known(zone)) throw Error("time zone '" + std::string(zone) + "' is not known");
}

// A zone's abbreviation as pytz keeps it: a few printable characters.
bool plain_abbreviation(std::string_view name) {
    if (name.empty() || name.size() > 16) return false;
    // The range leaves out spaces, control characters, DEL and every byte of a non-ASCII
    // character.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) return false;
    return true;
}

// Reads a part given by keyword; one that is absent counts as 0.
std::int64_t timedelta_part(const Value& td, std::string_view name) {
    if (!td.obj->kwargs) return 0;
    for (const DictEntry& e : td.obj->kwargs->dict->entries)
        if (e.key->str() == name) return e.value->i;
    return 0;
}

// Takes non-negative values only: -5 would give "0-5", so offset_name drops the sign first.
std::string two(std::int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// str() of a datetime.timezone with no name of its own: "UTC+05:30".
std::string offset_name(std::int64_t seconds) {
    if (seconds == 0) return "UTC";
    std::string out = seconds < 0 ? "UTC-" : "UTC+";
    std::int64_t a = seconds < 0 ? -seconds : seconds;
    // For -12600, a is 12600, which gives 3 hours and 30 minutes: "UTC-03:30".
    out += two(a / 3600) + ":" + two(a / 60 % 60);
    if (a % 60) out += ":" + two(a % 60);
    return out;
}

Value* datetime_zone(std::string_view what, Value* tz, Arena& arena) {
    const Value& td = *tz->obj->args->seq->items[0];
    // The zone keeps its offset in whole seconds, so a fraction would be lost.
    if (timedelta_part(td, "microseconds") != 0)
        throw Error("pandas " + std::string(what) + ": its time zone's offset is not a whole number of seconds");
    // Days may be negative while seconds are positive: days -1 and seconds 68400 make -18000, five
    // hours behind UTC.
    std::int64_t seconds = timedelta_part(td, "days") * kDay + timedelta_part(td, "seconds");
    const auto& args = tz->obj->args->seq->items;
    // A second argument is the zone's own name and wins over the one made from the offset.
    Value* name = args.size() == 2 ? args[1] : arena.str(offset_name(seconds));
    return make_zone(arena, "datetime", name, arena.integer(seconds), tz);
}

}  // namespace

Value* named_zone(std::string_view name, Arena& arena) {
    check_zone_name(name);
    return make_zone(arena, "pytz", arena.str(name), arena.none(), arena.none());
}

Value* pytz_zone(const Value& callable, const Args& args, Arena& arena) {
    if (args.empty() || args[0]->kind != Kind::Str) refuse_call(callable, args);
    std::string_view zone = args[0]->str();
    if (args.size() == 1) {
        check_zone_name(zone);
        // pytz writes the zone alone only for a zone without transitions,
        // whose one offset the name says.
        if (zone != "UTC" && pandas::zone_has_transitions(zone))
            throw Error("pytz zone '" + std::string(zone) + "' is pickled without the offset it stands for");
        return named_zone(zone, arena);
    }
    // The count is tested first, so the later tests never index past the end.
    if (args.size() != 4 || !is_small_int(args[1]) || !is_small_int(args[2]) || args[3]->kind != Kind::Str)
        refuse_call(callable, args);
    check_zone_name(zone);
    // The offset and abbreviation name which of the zone's transitions the
    // value is; what the zone shows at an instant is worked out from the
    // zone's data instead.
    std::int64_t utcoffset = args[1]->i, dst = args[2]->i;
    // Both bounds are exclusive: 86399 passes, 86400 does not.
    if (utcoffset <= -kDay || utcoffset >= kDay || dst <= -kDay || dst >= kDay)
        throw Error("pytz zone '" + std::string(zone) + "': its offset is not less than a day");
    if (!plain_abbreviation(args[3]->str()))
        throw Error("pytz zone '" + std::string(zone) + "': its abbreviation '" +
                    pickle_text::printable(args[3]->str()) + "' is not one a zone has");
    return make_zone(arena, "pytz", args[0], arena.none(), arena.tuple({args[1], args[2], args[3]}));
}

// Minutes become seconds: 330 gives the name "pytz.FixedOffset(330)" and the offset 19800. Zero
// becomes the named zone UTC, which carries no fixed offset.
Value* pytz_fixed_offset(const Value& callable, const Args& args, Arena& arena) {
    if (args.size() != 1 || !is_small_int(args[0])) refuse_call(callable, args);
    std::int64_t minutes = args[0]->i;
    if (minutes <= -1440 || minutes >= 1440) throw Error("pytz.FixedOffset: its offset is not less than a day");
    if (minutes == 0) return named_zone("UTC", arena);
    return make_zone(arena, "pytz", arena.str("pytz.FixedOffset(" + std::to_string(minutes) + ")"),
                     arena.integer(minutes * 60), args[0]);
}

Value* zone_argument(std::string_view what, Value* tz, Arena& arena) {
    if (!tz || tz->kind == Kind::None) return arena.none();
    // A zone already converted is returned as the same object, so converting twice is harmless.
    if (pandas::is_zone(*tz)) return tz;
    // timezone.utc is pickled as a bare global with no timedelta to read, so it must be caught
    // before the TimeZone case.
    if (tz->kind == Kind::Global && tz->obj->module == "datetime" && tz->obj->qualname == "timezone.utc")
        return make_zone(arena, "datetime", arena.str("UTC"), arena.integer(std::int64_t{0}), tz);
    if (tz->kind == Kind::Object && tz->obj->form == ObjectForm::TimeZone) return datetime_zone(what, tz, arena);
    // A ZoneInfo's key was checked when it was read; pandas writes the key.
    std::string_view key = zone_info_key(*tz);
    // An empty key means tz gave no ZoneInfo key, and it falls through to the error.
    if (!key.empty()) return make_zone(arena, "zoneinfo", arena.str(key), arena.none(), tz);
    throw Error("pandas " + std::string(what) + ": its time zone is not one the reader rebuilds");
}

}  // namespace lumeridge::core::pickle_names::pandas_zones
