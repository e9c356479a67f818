#pragma once
// How the document holds pandas values. Nothing of pandas runs: the reader
// checks what a pickle gives pandas' constructors and keeps the result in
// Objects whose arguments are plain values and numpy arrays. The class name
// (the Object's qualname) says which pandas type each one is.
//
//   ObjectForm::PandasFrame   DataFrame   (columns, index, cells)
//       cells: a List with one column per label, each a Tuple (values, row):
//       values a numpy array of two dimensions whose row `row` holds the
//       column, or a one-dimensional array (row None)
//   ObjectForm::PandasSeries  Series      (index, values, name)
//   ObjectForm::PandasIndex   Index, Int64Index, UInt64Index, Float64Index
//                                         (values, name)
//                             RangeIndex  (start, stop, step, name)
//                             MultiIndex  (levels, codes, names): Lists
//                             DatetimeIndex, TimedeltaIndex, CategoricalIndex
//                                         (array, name)
//   ObjectForm::PandasArray   Categorical (codes, categories, ordered)
//                             DatetimeArray (values M8, tz, freq)
//                             TimedeltaArray (values m8, freq)
//                             IntegerArray, FloatingArray, BooleanArray
//                                         (data, mask)
//                             StringArray (values)
//   ObjectForm::PandasScalar  Timestamp   (value, tz, freq): value in ns
//                             Timedelta   (value): in ns
//   ObjectForm::PandasPart    a time zone "tz" (name, fixed, shown): name is
//                             what pandas writes for it ("UTC", an IANA
//                             name, "pytz.FixedOffset(60)", "UTC+02:00"),
//                             fixed its offset in seconds when it has one
//                             offset (else None, and name is "UTC" or an
//                             IANA name), shown what the zone alone shows
//                             as (module "pytz": the (utcoffset, dst,
//                             tzname) of a DstTzInfo, the minutes of a
//                             FixedOffset, or None; module "datetime" or
//                             "zoneinfo": the datetime.timezone or
//                             zoneinfo.ZoneInfo value);
//                             an offset ("offset": (name, n, normalize)),
//                             or a step the reader builds the others from
//                             (a block, a manager, a dtype, an instance
//                             waiting for its BUILD state).
//
// A DatetimeArray's values are a 1-d numpy datetime64[ns] array (rows of a
// 2-d block are taken as they are given).

#include <cstdint>
#include <string_view>

#include "core/value/value.h"

namespace lumeridge::core::pandas {

bool is_pandas_form(ObjectForm form);

// The class name of a pandas Object ("DataFrame", "RangeIndex", ...).
std::string_view class_of(const Value& v);
bool is_a(const Value& v, ObjectForm form, std::string_view cls);

// The i-th argument of a pandas Object the reader made.
const Value& field(const Value& v, std::size_t i);

// Whether ICU's zone data knows the IANA zone name (or it is "UTC").
bool zone_known(std::string_view zone);
// Whether the known zone's offset ever changes.
bool zone_has_transitions(std::string_view zone);

// A time zone the reader made.
bool is_zone(const Value& v);

// numpy's NaT: the smallest int64.
inline constexpr std::int64_t kNaT = INT64_MIN;

}  // namespace lumeridge::core::pandas
