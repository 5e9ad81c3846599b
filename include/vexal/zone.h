// The server process's time zone, as the C library sees it (TZ, or
// /etc/localtime when TZ is unset), read through a cache.
//
// The C library re-reads the zone on every mktime() and tzset(): with TZ
// unset it frees and copies its saved zone name each time, under a lock of
// its own, which costs microseconds a call and, seen from the thread
// sanitizer, races with itself. Here the zone is read once into an immutable
// table of its offsets, and every conversion is a lookup in that table:
//   - a different TZ value is seen on the next call;
//   - with TZ unset, a replaced /etc/localtime (or one that appears or goes)
//     is seen within about a second: its identity (device, inode, size,
//     times) is checked at most once a second. A zone file that TZ names is
//     read once for each value of TZ, as the C library itself reads it.
// The table is made by asking the C library itself (localtime_r) for the
// offset of every day from year 0 to 2500 and bisecting each change to the
// second, so its offsets are the C library's own. After 2100 every zone
// follows the yearly rule of its zone file, and the Gregorian calendar
// repeats every 400 years, so later times are looked up 400-year periods
// earlier (checked when the table is made; a zone that does not repeat is
// tabulated to the year 10000 instead). A zone is first read for the years
// 1900 to 2099 only, which takes a few milliseconds, so that a process's
// first call stays cheap; the first call outside them reads the rest.
// Without the memory for a table the zone is unknown (`known` false below,
// and a failed conversion): never another zone's answer; the next call
// tries again.
#pragma once

#include <cstdint>
#include <ctime>

namespace vx::zone {

// What local time is at one instant.
struct Local {
    std::int64_t seconds = 0;  // local wall-clock time, as seconds since 1970-01-01 00:00 of that clock
    long gmtoff = 0;           // seconds east of UTC (leap seconds included, for the right/ zones)
    int isdst = 0;
    const char* abbreviation = "UTC";  // lives as long as the process
    bool known = true;                 // false: no table of the zone could be had (no memory)
};

// The local time of a UTC instant (seconds since the epoch), as localtime_r.
Local to_local(std::int64_t utc) noexcept;

// localtime_r through the cache: the broken-down local time of a UTC instant
// whose local time lies within the engine's dates (false otherwise, and
// when the zone is unknown).
bool broken_down(std::int64_t utc, std::tm& tm) noexcept;

// The UTC instant of a local wall-clock time (seconds since 1970-01-01 00:00
// of that clock). With summer time decided by the zone's rules
// (standard_only false), a wall-clock time that occurs twice, when clocks go
// back, is its standard-time instant (the later one when both or neither are
// summer time), and one skipped when clocks go forward is read with the
// offset in force before the change, as if the clocks had not yet moved.
// With standard_only, the time is read as standard time: summer times with
// the standard offset nearest to them (mktime with tm_isdst = 0).
// `how`, when given, receives the local time as it was read: the wall-clock
// seconds given, and the offset, summer-time flag and abbreviation of the
// zone's period whose offset read them (for a skipped time, the one before).
// False, with nothing set, when the zone is unknown.
bool to_utc(std::int64_t local, std::int64_t& utc, bool standard_only = false, Local* how = nullptr) noexcept;

// The wall-clock seconds (since 1970-01-01 00:00 of that clock) of a
// broken-down time with fields in range.
std::int64_t wall_seconds(const std::tm& tm) noexcept;

// The offset (seconds east of UTC) of standard time at the UTC instant `now`,
// and its abbreviation: the offset of the nearest moment (now, or a quarter
// or half a year away) that the zone keeps in standard time.
struct Standard {
    long gmtoff = 0;
    const char* abbreviation = "UTC";
    bool known = true;  // false: the zone is unknown
};
Standard standard_time(std::int64_t now) noexcept;

}  // namespace vx::zone
