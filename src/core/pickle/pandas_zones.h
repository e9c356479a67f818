#pragma once
// The time zones pandas values carry, rebuilt without pytz or zoneinfo:
// pytz's named zones (pytz._p, pytz._UTC), pytz.FixedOffset, and the
// datetime.timezone and zoneinfo.ZoneInfo values the reader already makes. Each becomes a
// PandasPart "tz" of pandas_model.h. A zone name must be an IANA name ICU's
// data knows, never a path; an offset must be less than a day.

#include <string_view>
#include <vector>

#include "core/value/value.h"

namespace lumeridge::core::pickle_names::pandas_zones {

// pytz._p(zone[, utcoffset, dst, tzname]).
Value* pytz_zone(const Value& callable, const std::vector<Value*>& args, Arena& arena);
// pytz.FixedOffset(minutes).
Value* pytz_fixed_offset(const Value& callable, const std::vector<Value*>& args, Arena& arena);
// The zone `name` ("UTC" or an IANA name), as pytz.timezone(name) gives it.
Value* named_zone(std::string_view name, Arena& arena);

// A time zone given to `what` (a Timestamp, a dtype): None, a zone this
// file made, a datetime.timezone or a zoneinfo.ZoneInfo. Throws Error for anything else.
Value* zone_argument(std::string_view what, Value* tz, Arena& arena);

}  // namespace lumeridge::core::pickle_names::pandas_zones
