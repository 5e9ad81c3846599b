// The date and time codec: the engine's storage forms and broken-down time.
//
// Conversions are the client library's own (isc_decode_date and friends); the
// library relies on isc_encode_date counting a day of month outside the month
// from the first of the month (31 February 2001 is 3 March 2001, day 0 is the
// last day of the previous month). Nothing here reimplements that codec.
#pragma once

#include "vexal/frame.h"

#include <ctime>

namespace vx {

// Decodes a timestamp argument; the fraction of a second is dropped.
inline std::tm decode(const ISC_TIMESTAMP* ts) noexcept {
    std::tm tm{};
    isc_decode_date(reinterpret_cast<const ISC_QUAD*>(ts), &tm);
    return tm;
}

inline ISC_TIMESTAMP encode(const std::tm& tm) noexcept {
    ISC_TIMESTAMP ts{};
    isc_encode_date(&tm, reinterpret_cast<ISC_QUAD*>(&ts));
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

// Gregorian leap-year rule on the full year number.
constexpr bool is_leap_year(int year) noexcept {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Floor division and modulo for the calendar walks (b > 0).
constexpr int floor_div(int a, int b) noexcept { return a >= 0 ? a / b : -((-(a + 1)) / b) - 1; }
constexpr int floor_mod(int a, int b) noexcept { return a - floor_div(a, b) * b; }

// The days the engine can hold: 0001-01-01 to 9999-12-31. A timestamp
// outside them is refused when a query fetches it, but inside an expression
// (EXTRACT, CAST) the engine computes on with a meaningless value, so the
// library answers SQL NULL for such a result instead.
inline constexpr ISC_DATE kFirstEngineDay = -678575;
inline constexpr ISC_DATE kLastEngineDay = 2973483;
constexpr bool in_engine_range(long long day) noexcept { return day >= kFirstEngineDay && day <= kLastEngineDay; }

// A timestamp result buffer, or SQL NULL outside the engine's days.
inline ISC_TIMESTAMP* engine_timestamp_result(const ISC_TIMESTAMP& ts) noexcept {
    return in_engine_range(ts.timestamp_date) ? timestamp_result(ts) : nullptr;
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
