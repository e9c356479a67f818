#pragma once
// pandas values as pandas pickles them, rebuilt from the fixed list of names
// pandas 1.5 and 2.x write (frames, series, indexes, the arrays behind them,
// Timestamp, Timedelta, offsets and time zones). Each call's arguments are
// checked against what the real one needs, sizes before anything is
// allocated; nothing of pandas is imported or called. The forms made are
// those of pandas_model.h.

#include <string_view>
#include <vector>

#include "core/pickle/named_constructors.h"
#include "core/value/value.h"

namespace lumeridge::core::pickle_names {

enum class PandasCall : std::uint8_t {
    UnpickleBlock,       // _unpickle_block(values, placement, ndim), new_block(...)
    BlockManager,        // BlockManager(blocks, axes)
    SingleBlockManager,  // SingleBlockManager(block, axis)
    NewIndex,            // _new_Index(cls, d)
    NewDatetimeIndex,    // _new_DatetimeIndex(cls, d)
    UnpickleBacked,      // __pyx_unpickle_NDArrayBacked(cls, checksum, state)
    UnpickleTimestamp,   // _unpickle_timestamp(value, freq, tz, reso)
    UnpickleTimedelta,   // _timedelta_unpickle(value, reso)
    Offset,              // an offset class: cls(n, normalize)
    PytzZone,            // pytz._p(zone, utcoffset, dst, tzname)
    PytzUtc,             // pytz._UTC()
    PytzFixed,           // pytz.FixedOffset(minutes)
    ZoneInfo,            // zoneinfo.ZoneInfo._unpickle(key, from_cache)
    NewObject,           // a class the pickle makes with NEWOBJ, then BUILD
};

// The pandas callable module.name, or null.
const PandasCall* find_pandas_call(std::string_view module, std::string_view name);

// The value the call makes. Throws Error naming what isn't rebuilt.
Value* build_pandas_value(Value& callable, PandasCall call, const std::vector<Value*>& args, const Value* kwargs,
                          CallForm form, Arena& arena);

// BUILD on a pandas value (pandas::is_pandas_form(target.obj->form)).
void pandas_build(Value& target, Value* state, Arena& arena);

}  // namespace lumeridge::core::pickle_names
