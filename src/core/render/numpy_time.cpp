#include "core/render/numpy_time.h"

#include <cstdio>

namespace lumeridge::core::render::numpy_time {

namespace {

using numpy::TimeUnit;
using Wide = __int128;

std::string wide_text(Wide v) {
    if (v == 0) return "0";
    bool negative = v < 0;
    // Digits of the magnitude, taken from a negative value so that the most
    // negative one needs no negation.
    std::string out;
    for (Wide n = negative ? v : -v; n != 0; n /= 10) out.insert(out.begin(), static_cast<char>('0' - n % 10));
    return negative ? "-" + out : out;
}

// printf's "%04lld" and "%02d" for numbers of any size.
std::string padded(Wide v, std::size_t width) {
    std::string digits = wide_text(v < 0 ? -v : v);
    std::size_t least = v < 0 ? width - 1 : width;
    if (digits.size() < least) digits.insert(0, least - digits.size(), '0');
    return v < 0 ? "-" + digits : digits;
}

Wide floor_div(Wide a, Wide b) {
    Wide q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

struct Civil {
    Wide year;
    int month;  // 1 to 12
    int day;    // 1 to 31
};

// The proleptic Gregorian date of a count of days since 1970-01-01.
Civil civil_from_days(Wide days) {
    Wide z = days + 719468;
    Wide era = floor_div(z, 146097);
    auto doe = static_cast<std::int64_t>(z - era * 146097);
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    Wide year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

std::string date_text(const Civil& c) {
    return padded(c.year, 4) + "-" + padded(c.month, 2) + "-" + padded(c.day, 2);
}

// Units below a day: how many make a day, and the digits after the seconds.
struct SubDay {
    Wide per_day;
    int fraction_digits;
};

SubDay sub_day(TimeUnit u) {
    constexpr Wide kSecond = 86400;
    switch (u) {
    case TimeUnit::h: return {24, -1};
    case TimeUnit::m: return {1440, -1};
    case TimeUnit::s: return {kSecond, 0};
    case TimeUnit::ms: return {kSecond * 1000, 3};
    case TimeUnit::us: return {kSecond * 1000000, 6};
    case TimeUnit::ns: return {kSecond * 1000000000, 9};
    case TimeUnit::ps: return {kSecond * 1000000000000, 12};
    case TimeUnit::fs: return {kSecond * 1000000000000000, 15};
    default: return {kSecond * 1000000000000000000, 18};
    }
}

}  // namespace

std::string datetime_text(std::int64_t count, const numpy::Dtype& d) {
    if (count == kNaT || d.unit == TimeUnit::Generic) return "NaT";
    Wide total = static_cast<Wide>(count) * d.unit_count;
    switch (d.unit) {
    case TimeUnit::Y: return padded(1970 + total, 4);
    case TimeUnit::M: {
        Wide years = floor_div(total, 12);
        return padded(1970 + years, 4) + "-" + padded(total - years * 12 + 1, 2);
    }
    case TimeUnit::W: return date_text(civil_from_days(total * 7));
    case TimeUnit::D: return date_text(civil_from_days(total));
    default: break;
    }
    SubDay unit = sub_day(d.unit);
    Wide days = floor_div(total, unit.per_day);
    Wide rest = total - days * unit.per_day;
    std::string out = date_text(civil_from_days(days)) + "T";
    // rest counts units of the day; take hours, minutes and seconds off it.
    Wide per_hour = unit.per_day / 24;
    out += padded(rest / per_hour, 2);
    if (d.unit == TimeUnit::h) return out;
    rest %= per_hour;
    Wide per_minute = per_hour / 60;
    out += ":" + padded(rest / per_minute, 2);
    if (d.unit == TimeUnit::m) return out;
    rest %= per_minute;
    Wide per_second = per_minute / 60;
    out += ":" + padded(rest / per_second, 2);
    if (unit.fraction_digits > 0) out += "." + padded(rest % per_second, static_cast<std::size_t>(unit.fraction_digits));
    return out;
}

std::string scalar_text(std::int64_t count, const numpy::Dtype& d) {
    std::string unit = numpy::unit_text(d);
    if (d.kind == numpy::ElementKind::TimeDelta) {
        std::string value = count == kNaT ? "'NaT'" : std::to_string(count);
        return d.unit == TimeUnit::Generic ? "np.timedelta64(" + value + ")"
                                           : "np.timedelta64(" + value + ",'" + unit + "')";
    }
    // The unit is left out where the text implies it: not for hours, whose
    // text would read as a date, nor for a count of several units.
    std::string out = "np.datetime64('" + datetime_text(count, d) + "'";
    if (d.unit != TimeUnit::Generic && (d.unit_count != 1 || d.unit == TimeUnit::h)) out += ",'" + unit + "'";
    return out + ")";
}

}  // namespace lumeridge::core::render::numpy_time
