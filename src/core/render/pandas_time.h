#pragma once
// Dates and durations as pandas writes them: a nanosecond count since the
// epoch (or a duration in nanoseconds) split into its civil fields, and the
// UTC offset of an IANA time zone at an instant, from ICU's zone data.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumeridge::core::render::pandas_text {

struct Civil {
    std::int64_t year;
    int month, day, hour, minute, second;
    int nanosecond;  // 0..999999999 within the second
};

Civil civil_of(std::int64_t ns);
// The civil fields of the instant ns seen at a UTC offset of `offset`
// seconds. Throws Error when the local time is past what 64 bits count.
Civil local_civil(std::int64_t ns, std::int32_t offset);

// A time zone as the texts need it: the name pandas writes, and its offset
// in seconds when it has only one (else name is "UTC" or an IANA name).
struct Zone {
    std::string_view name;
    std::optional<std::int32_t> fixed;
};

// The zone's offset from UTC at the instant, in seconds; null for a zone
// ICU doesn't know.
std::optional<std::int32_t> zone_offset(std::string_view zone, std::int64_t ns);
std::optional<std::int32_t> zone_offset(const Zone& zone, std::int64_t ns);

// "2020-01-02"
std::string date_text(const Civil& c);
// "03:04:05", then ".123456" or ".123456789" as the value needs.
std::string time_text(const Civil& c);
// "+01:00" (colon) or "+0100".
std::string offset_text(std::int32_t seconds, bool colon);

// str(Timestamp): "2020-01-02 03:04:05.5+01:00" style, per value.
std::string timestamp_str(std::int64_t ns, const Zone& zone);

// Timedelta._repr_base(format): format is "" (pandas' None), "long" or
// "all".
std::string timedelta_text(std::int64_t ns, std::string_view format);

}  // namespace lumeridge::core::render::pandas_text
