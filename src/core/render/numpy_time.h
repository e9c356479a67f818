#pragma once
// The texts of datetime64 and timedelta64 values as numpy writes them: a
// datetime as datetime_as_string gives it in its own unit with no time zone
// ("2020-01-01T00:00:00.000000000", "1969", "-001-12-31"), a timedelta as
// its count of units, and the missing value of either as "NaT".

#include <cstdint>
#include <string>

#include "core/pickle/numpy_model.h"

namespace lumeridge::core::render::numpy_time {

// numpy's missing datetime and timedelta: the most negative count.
inline constexpr std::int64_t kNaT = INT64_MIN;

// datetime_as_string(x) for a count of d's units since 1970-01-01.
std::string datetime_text(std::int64_t count, const numpy::Dtype& d);

// repr() of a numpy datetime64 or timedelta64 scalar, as numpy 2 writes it:
// np.datetime64('2020-01-01'), np.datetime64('2020-01-01T05','h'),
// np.timedelta64(5,'s'), np.timedelta64('NaT'), np.timedelta64(3).
std::string scalar_text(std::int64_t count, const numpy::Dtype& d);

}  // namespace lumeridge::core::render::numpy_time
