// The date and time codec: the engine's storage forms and broken-down time.
//
// Conversions are the client library's own (isc_decode_date and friends); the
// library relies on isc_encode_date counting a day of month outside the month
// from the first of the month (31 February 2001 is 3 March 2001, day 0 is the
// last day of the previous month).
//
// One exception, for speed: decoding a timestamp is the first step of most
// date functions, and isc_decode_date takes about 30 ns, as long as the rest
// of a typical function together (isc_encode_date about 14 ns). For the values
// the engine can hold (years 1 to 9999, a time of day below 24 hours) both
// directions are computed here instead, by the client library's own formula
// for encoding; tests compare them with the client library for every one of
// those days. Any other value goes to the client library as before.
#pragma once

#include "vexal/frame.h"

#include <cstdint>
#include <ctime>

namespace vx {

// Gregorian leap-year rule on the full year number.
constexpr bool is_leap_year(int year) noexcept {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The days the engine can hold: 0001-01-01 to 9999-12-31. A timestamp
// outside them is refused when a query fetches it, but inside an expression
// (EXTRACT, CAST) the engine computes on with a meaningless value, so the
// library answers SQL NULL for such a result instead.
inline constexpr ISC_DATE kFirstEngineDay = -678575;
inline constexpr ISC_DATE kLastEngineDay = 2973483;
constexpr bool in_engine_range(long long day) noexcept { return day >= kFirstEngineDay && day <= kLastEngineDay; }

inline constexpr ISC_TIME kTimeUnitsPerDay = 864000000u;  // 1/10000 s

// The fields isc_decode_date gives for a day in the engine's range and a
// time of day below 24 hours, in the proleptic Gregorian calendar. The walk
// from day number to date counts days from 1 March of year 0, so that the
// leap day comes last in each year.
constexpr void decode_engine_timestamp(ISC_DATE date, ISC_TIME time, std::tm& tm) noexcept {
    const unsigned from_first = static_cast<unsigned>(date - kFirstEngineDay);  // from 0001-01-01, a Monday
    const unsigned z = from_first + 306u;                                       // from 0000-03-01
    const unsigned era = z / 146097u;                                           // 400 years each
    const unsigned doe = z - era * 146097u;
    const unsigned yoe = (doe - doe / 1460u + doe / 36524u - doe / 146096u) / 365u;
    const unsigned doy = doe - (365u * yoe + yoe / 4u - yoe / 100u);  // day from 1 March
    const unsigned mp = (5u * doy + 2u) / 153u;                       // month from March
    const unsigned month = mp < 10u ? mp + 3u : mp - 9u;              // 1 to 12
    const int year = static_cast<int>(era * 400u + yoe) + (month <= 2u ? 1 : 0);
    // 1 January is day 306 from 1 March; from March on, January and February
    // (59 days, 60 in a leap year) come before.
    const unsigned yday = month <= 2u ? doy - 306u : doy + 59u + (is_leap_year(year) ? 1u : 0u);
    const unsigned seconds = time / 10000u;
    tm.tm_sec = static_cast<int>(seconds % 60u);
    tm.tm_min = static_cast<int>(seconds / 60u % 60u);
    tm.tm_hour = static_cast<int>(seconds / 3600u);
    tm.tm_mday = static_cast<int>(doy - (153u * mp + 2u) / 5u + 1u);
    tm.tm_mon = static_cast<int>(month - 1u);
    tm.tm_year = year - 1900;
    tm.tm_wday = static_cast<int>((from_first + 1u) % 7u);
    tm.tm_yday = static_cast<int>(yday);
}

// Decodes a timestamp argument; the fraction of a second is dropped.
inline std::tm decode(const ISC_TIMESTAMP* ts) noexcept {
    std::tm tm{};
    if (in_engine_range(ts->timestamp_date) && ts->timestamp_time < kTimeUnitsPerDay)
        decode_engine_timestamp(ts->timestamp_date, ts->timestamp_time, tm);
    else
        isc_decode_date(reinterpret_cast<const ISC_QUAD*>(ts), &tm);
    return tm;
}

// isc_encode_date's result for years 1 to 9999, months 0 to 11, days of month
// within 100,000 of the month (counted from its first day, as the client
// library counts them) and a time of day of whole seconds; false for
// anything else, which is left to the client library.
constexpr bool encode_engine_fields(const std::tm& tm, ISC_TIMESTAMP& ts) noexcept {
    if (tm.tm_year < 1 - 1900 || tm.tm_year > 9999 - 1900 || tm.tm_mon < 0 || tm.tm_mon > 11 ||
        tm.tm_mday < -100000 || tm.tm_mday > 100000 || tm.tm_hour < 0 || tm.tm_hour > 23 || tm.tm_min < 0 ||
        tm.tm_min > 59 || tm.tm_sec < 0 || tm.tm_sec > 59)
        return false;
    // Years from 1 March: January and February count with the year before.
    int month = tm.tm_mon + 1;
    int year = tm.tm_year + 1900;
    if (month > 2) {
        month -= 3;
    } else {
        month += 9;
        year -= 1;
    }
    const int century = year / 100;  // year >= 0 here, so the divisions floor
    const int in_century = year - 100 * century;
    ts.timestamp_date = 146097 * century / 4 + 1461 * in_century / 4 + (153 * month + 2) / 5 + tm.tm_mday +
                        1721119 - 2400001;
    ts.timestamp_time = static_cast<ISC_TIME>((tm.tm_hour * 60 + tm.tm_min) * 60 + tm.tm_sec) * 10000u;
    return true;
}

inline ISC_TIMESTAMP encode(const std::tm& tm) noexcept {
    ISC_TIMESTAMP ts{};
    if (!encode_engine_fields(tm, ts)) isc_encode_date(&tm, reinterpret_cast<ISC_QUAD*>(&ts));
    return ts;
}

// A time of day from hours, minutes and seconds, by the client library's
// encoder (which does not check the fields).
inline ISC_TIME encode_time(int hour, int minute, int second) noexcept {
    std::tm tm{};
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    ISC_TIME t = 0;
    isc_encode_sql_time(&tm, &t);
    return t;
}

// Floor division and modulo for the calendar walks (b > 0).
constexpr int floor_div(int a, int b) noexcept { return a >= 0 ? a / b : -((-(a + 1)) / b) - 1; }
constexpr int floor_mod(int a, int b) noexcept { return a - floor_div(a, b) * b; }

// A timestamp result buffer, or SQL NULL outside the engine's days.
inline ISC_TIMESTAMP* engine_timestamp_result(const ISC_TIMESTAMP& ts) noexcept {
    return in_engine_range(ts.timestamp_date) ? timestamp_result(ts) : nullptr;
}

// 1970-01-01 in the engine's day numbers.
inline constexpr ISC_DATE kUnixEpochDay = 40587;

// The timestamp `seconds` (whole seconds, of either sign) after the start of
// engine day `day`; false when it falls outside the engine's days.
constexpr bool timestamp_after(std::int64_t day, std::int64_t seconds, ISC_TIMESTAMP& out) noexcept {
    const std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-(seconds + 1)) / 86400) - 1;
    if (!in_engine_range(day + days)) return false;
    out = ISC_TIMESTAMP{static_cast<ISC_DATE>(day + days), static_cast<ISC_TIME>(seconds - days * 86400) * 10000u};
    return true;
}

}  // namespace vx

// Obtains a result buffer and encodes the broken-down time into it; SQL NULL
// (no buffer) when the time falls outside the engine's days.
VX_EXPORT ISC_TIMESTAMP* gen_ib_date(const struct tm* tm);

// Days of month `month` (1..12; anything else counts 31) of year `year` (full).
int intern_daysofmonth(int month, int year) noexcept;

// Length of the month that a broken-down time lies in.
int daysoftsmonth(const struct tm* tm) noexcept;

// 864000000.0: time-of-day units (1/10000 s) in one day.
extern "C" __attribute__((visibility("default"))) const double msec_in_day;
