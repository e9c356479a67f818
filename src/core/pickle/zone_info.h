#pragma once
// zoneinfo.ZoneInfo, Python's IANA time zone, as pickle writes it:
// getattr(ZoneInfo, '_unpickle') called with (key, from_cache). A zone is
// its key alone (the rules come from the zone database when loaded), so it
// is rebuilt as a value of ObjectForm::ZoneInfo holding {'key': key}, shown
// as its repr: zoneinfo.ZoneInfo(key='Europe/Paris'). The key is checked to
// be a plain zone name: ZoneInfo joins it to the database's folders, and a
// key such as '../../etc/passwd' would reach out of them.

#include <string_view>
#include <vector>

#include "core/value/value.h"

namespace lumeridge::core {

// An IANA zone name: letters, digits and "_+-" in parts joined by "/",
// never "." or ".." and never absolute.
bool plain_zone_name(std::string_view zone);

// The key of a ZoneInfo value the reader made, or empty when v is none.
std::string_view zone_info_key(const Value& v);

// A ZoneInfo value for a plain zone name that the zone data knows. Throws
// Error otherwise.
Value* make_zone_info(std::string_view key, Arena& arena);

}  // namespace lumeridge::core

namespace lumeridge::core::pickle_names {

// Whether module.name is the function ZoneInfo's pickle calls.
bool is_zone_info_call(std::string_view module, std::string_view name);

// ZoneInfo._unpickle(key, from_cache). Throws Error for other arguments.
Value* build_zone_info(const std::vector<Value*>& args, const Value* kwargs, Arena& arena);

}  // namespace lumeridge::core::pickle_names
