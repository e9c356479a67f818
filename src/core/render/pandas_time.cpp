/*
 * Turns nanosecond counts into the date, time, offset and duration texts used for pandas values.
 * Counts are first split into whole days and a non-negative rest, so times before 1970 and
 * negative durations need no separate path. For a zoned timestamp the offset is found from the UTC
 * instant, added to it, and the sum broken into calendar fields. ICU supplies the rules of named
 * zones.
 */
#include "core/render/pandas_time.h"

#include <cstdio>
#include <memory>
#include <utility>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "core/error.h"

namespace lumeridge::core::render::pandas_text {

namespace {

constexpr std::int64_t kSecond = 1000000000;
constexpr std::int64_t kDay = 86400 * kSecond;

// Division in C++ rounds toward zero, which would put instants before 1970 in the wrong unit: -1 /
// 1000000 is 0, but the floor is -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::unique_ptr<icu::TimeZone> make_zone(std::string_view zone) {
    std::unique_ptr<icu::TimeZone> tz(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(zone.data(), static_cast<std::int32_t>(zone.size())))));
    if (!tz) return nullptr;
    icu::UnicodeString id;
    tz->getID(id);
    // ICU answers an unknown name with a zone of this id, not with null, so it has to be told
    // apart here.
    if (id == icu::UnicodeString("Etc/Unknown")) return nullptr;
    return tz;
}

// Whole days and the nanoseconds left in the last, without forming
// days * kDay, which passes 64 bits for the earliest values.
std::pair<std::int64_t, std::int64_t> split_days(std::int64_t ns) {
    // The rest always ends in 0 to kDay - 1: -1 ns becomes day -1 with 86399999999999 ns left.
    std::int64_t days = ns / kDay, rest = ns % kDay;
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    return {days, rest};
}

// Takes values from 0 to 99; beyond that the first character is no longer a digit.
void append_two(std::string& out, int v) {
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
}

}  // namespace

Civil civil_of(std::int64_t ns) {
    auto [days, rest] = split_days(ns);
    // Days since 1970-01-01 to a proleptic Gregorian date.
    std::int64_t z = days + 719468;
    // Counting starts at 1 March of year 0 and goes by eras of 400 years, or 146097 days. Day 0
    // gives z = 719468, era 4, doe 135080, yoe 369 and doy 306.
    std::int64_t era = floor_div(z, 146097);
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March, which puts the leap day at the end of the year. A doy of 306 gives
    // mp 10, hence day 1 of month 1, and January and February belong to the next calendar year:
    // 369 + 1600 + 1 = 1970.
    std::int64_t mp = (5 * doy + 2) / 153;
    Civil c{};
    c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    c.year = yoe + era * 400 + (c.month <= 2 ? 1 : 0);
    std::int64_t secs = rest / kSecond;
    c.nanosecond = static_cast<int>(rest % kSecond);
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>(secs / 60 % 60);
    c.second = static_cast<int>(secs % 60);
    return c;
}

// Returns seconds east of UTC at that instant, or nothing for a name ICU doesn't know.
std::optional<std::int32_t> zone_offset(std::string_view zone, std::int64_t ns) {
    if (zone == "UTC") return 0;
    auto tz = make_zone(zone);
    if (!tz) return std::nullopt;
    std::int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // ICU counts in milliseconds; the false says that the time given is UTC and not local. The
    // offset includes daylight saving, so it depends on ns.
    tz->getOffset(static_cast<UDate>(floor_div(ns, 1000000)), false, raw, dst, status);
    if (U_FAILURE(status)) return std::nullopt;
    return (raw + dst) / 1000;
}

// Near the ends of the 64-bit range the added offset can overflow, which throws instead of
// wrapping to a wrong date.
Civil local_civil(std::int64_t ns, std::int32_t offset) {
    std::int64_t local = 0;
    if (__builtin_add_overflow(ns, std::int64_t{offset} * kSecond, &local))
        throw Error("pandas timestamp is out of the range of local times");
    return civil_of(local);
}

std::optional<std::int32_t> zone_offset(const Zone& zone, std::int64_t ns) {
    if (zone.fixed) return zone.fixed;
    return zone_offset(zone.name, ns);
}

std::string date_text(const Civil& c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(c.year), c.month, c.day);
    return buf;
}

std::string time_text(const Civil& c) {
    std::string out;
    append_two(out, c.hour);
    out += ':';
    append_two(out, c.minute);
    out += ':';
    append_two(out, c.second);
    char buf[16];
    // Nine digits are written only when whole microseconds aren't enough: 1500 ns gives
    // ".000001500", 500000000 ns gives ".500000", and zero gives no fraction.
    if (c.nanosecond % 1000 != 0) {
        std::snprintf(buf, sizeof buf, ".%09d", c.nanosecond);
        out += buf;
    } else if (c.nanosecond != 0) {
        std::snprintf(buf, sizeof buf, ".%06d", c.nanosecond / 1000);
        out += buf;
    }
    return out;
}

// The sign is written first and the digits come from the magnitude, so -16200 gives "-04:30".
// Seconds appear only when they aren't zero.
std::string offset_text(std::int32_t seconds, bool colon) {
    std::string out(1, seconds < 0 ? '-' : '+');
    std::int32_t a = seconds < 0 ? -seconds : seconds;
    append_two(out, a / 3600);
    if (colon) out += ':';
    append_two(out, a / 60 % 60);
    if (a % 60) {
        if (colon) out += ':';
        append_two(out, a % 60);
    }
    return out;
}

std::string timestamp_str(std::int64_t ns, const Zone& zone) {
    std::int32_t offset = 0;
    bool aware = !zone.name.empty();
    if (aware) offset = zone_offset(zone, ns).value_or(0);
    Civil c = local_civil(ns, offset);
    std::string out = date_text(c) + " " + time_text(c);
    if (aware) out += offset_text(offset, true);
    return out;
}

// Only the days carry a sign and the time counts forward from them, so -1 ns with "all" is "-1
// days +23:59:59.999999999".
std::string timedelta_text(std::int64_t ns, std::string_view format) {
    auto [days, rest] = split_days(ns);
    int h = static_cast<int>(rest / (3600 * kSecond));
    int m = static_cast<int>(rest / (60 * kSecond) % 60);
    int s = static_cast<int>(rest / kSecond % 60);
    int ms = static_cast<int>(rest / 1000000 % 1000);
    int us = static_cast<int>(rest / 1000 % 1000);
    int nanos = static_cast<int>(rest % 1000);
    const char* sign = days < 0 ? " +" : " ";
    char buf[96];
    std::string seconds;
    if (format == "all") {
        std::snprintf(buf, sizeof buf, "%lld days%s%02d:%02d:%02d.%03d%03d%03d", static_cast<long long>(days), sign, h,
                      m, s, ms, us, nanos);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%02d", s);
    seconds = buf;
    if (ms || us || nanos) {
        std::snprintf(buf, sizeof buf, ".%03d%03d", ms, us);
        seconds += buf;
        if (nanos) {
            std::snprintf(buf, sizeof buf, "%03d", nanos);
            seconds += buf;
        }
    }
    // Whole days drop the time unless the format is "long": two days give "2 days" or "2 days
    // 00:00:00".
    bool subs = h || m || s || ms || us || nanos;
    if (subs || format == "long") {
        std::snprintf(buf, sizeof buf, "%lld days%s%02d:%02d:", static_cast<long long>(days), sign, h, m);
        return buf + seconds;
    }
    std::snprintf(buf, sizeof buf, "%lld days", static_cast<long long>(days));
    return buf;
}

}  // namespace lumeridge::core::render::pandas_text
