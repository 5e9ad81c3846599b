// Dates, times and timestamps built from their numeric parts, timestamps as
// floating day numbers, and shifts between the process's local time zone and
// UTC.
//
// Time zones: the functions see the zone of the server process (TZ, or
// /etc/localtime), through the cache of vexal/zone.h: a changed TZ is seen
// on the next call, a replaced zone file within about a second, and no call
// runs mktime() or tzset(). The standard-time offset of tzvalue_to_utc is
// that of a moment in standard time near now, rather than the C library's
// global `timezone`, which another thread's tzset() may be rewriting.
#include "vexal/date_functions.h"
#include "vexal/math_functions.h"
#include "vexal/zone.h"

#include <cmath>
#include <cstdint>
#include <ctime>

namespace {

constexpr double kUnitsPerDay = 864000000.0;  // time-of-day units (1/10000 s)

// The engine's dates run from 1 January 1 (day -678575) to 31 December 9999
// (day 2973483). A result outside them would make the engine fail the
// statement, or worse, compute on with a nonsense date (EXTRACT gives a
// year of -3431 for day 10^9): such results are SQL NULL instead.
using vx::in_engine_range;
// Years that, with a day beyond the month, can still give a date in range;
// larger ones are refused before they reach the codec's arithmetic.
bool plausible_year(int year) noexcept { return year >= 0 && year <= 10000; }

bool valid_date_parts(int month, int day) noexcept { return month >= 1 && month <= 12 && day >= 1 && day <= 31; }
bool valid_time_parts(int hour, int minute, int second) noexcept {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// The year is taken as it comes; tm_year is formed without overflow.
std::tm date_tm(int year, int month, int day) noexcept {
    std::tm tm{};
    tm.tm_year = vx::wrap_sub(year, 1900);
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    return tm;
}

ISC_DATE encode_sql_date(const std::tm& tm) noexcept {
    ISC_DATE d = 0;
    isc_encode_sql_date(&tm, &d);
    return d;
}

// A timestamp result, or SQL NULL outside the engine's dates.
ISC_TIMESTAMP* checked_timestamp(const std::tm& tm) noexcept {
    return vx::engine_timestamp_result(vx::encode(tm));
}

// A date from checked parts, or nothing when it falls outside the engine's
// dates.
bool checked_date(int year, int month, int day, std::tm& tm, ISC_DATE& d) noexcept {
    if (!valid_date_parts(month, day) || !plausible_year(year)) return false;
    tm = date_tm(year, month, day);
    d = encode_sql_date(tm);
    return in_engine_range(d);
}

ISC_TIMESTAMP* timestamp_of(int year, int month, int day, int hour, int minute, int second) noexcept {
    if (!valid_date_parts(month, day) || !valid_time_parts(hour, minute, second) || !plausible_year(year))
        return nullptr;
    std::tm tm = date_tm(year, month, day);
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return checked_timestamp(tm);
}

ISC_TIME* time_of(int hour, int minute, int second) noexcept {
    if (!valid_time_parts(hour, minute, second)) return nullptr;
    return vx::time_result(vx::encode_time(hour, minute, second));
}

// The time word of the fraction x - day (0 <= fraction < 1), rounded
// commercially to 1/10000 s. A fraction that rounds up to a whole day gives
// 864000000, which is no time of day: the callers carry or wrap it.
std::uint32_t time_word(double x, double day) noexcept {
    double f = (x - day) * kUnitsPerDay;
    vx::extended t = intern_zahlrunden(f, 0);
    if (!(t > 0)) return 0;
    if (t >= kUnitsPerDay) return static_cast<std::uint32_t>(kUnitsPerDay);
    return static_cast<std::uint32_t>(t);
}

// Seconds since 1970-01-01 00:00 of the clock a timestamp is read on, and
// back; the fraction of a second is dropped. A result outside the engine's
// dates is SQL NULL.
std::int64_t seconds_of(const ISC_TIMESTAMP& ts) noexcept {
    return (std::int64_t{ts.timestamp_date} - vx::kUnixEpochDay) * 86400 + ts.timestamp_time / 10000u;
}

ISC_TIMESTAMP* timestamp_at(std::int64_t seconds) noexcept {
    ISC_TIMESTAMP r{};
    return vx::timestamp_after(vx::kUnixEpochDay, seconds, r) ? vx::timestamp_result(r) : nullptr;
}

}  // namespace

// ------------------------------------------------------------ from parts

VX_EXPORT ISC_DATE* encodedate(const int* year, const int* month, const int* day) {
    if (vx::any_null(year, month, day)) return nullptr;
    std::tm tm{};
    ISC_DATE d = 0;
    return checked_date(*year, *month, *day, tm, d) ? vx::date_result(d) : nullptr;
}

// A day beyond the month's length rolls into the next month on encoding; the
// round trip shows it.
VX_EXPORT ISC_DATE* encodedatenull(const int* year, const int* month, const int* day) {
    if (vx::any_null(year, month, day)) return nullptr;
    std::tm tm{};
    ISC_DATE d = 0;
    if (!checked_date(*year, *month, *day, tm, d)) return nullptr;
    std::tm back{};
    isc_decode_sql_date(&d, &back);
    if (back.tm_mon != tm.tm_mon) return nullptr;
    return vx::date_result(d);
}

VX_EXPORT ISC_TIMESTAMP* r_encodedate(const int* day, const int* month, const int* year) {
    if (vx::any_null(day, month, year)) return nullptr;
    return timestamp_of(*year, *month, *day, 0, 0, 0);
}

VX_EXPORT ISC_TIME* encodetime(const int* hour, const int* minute, const int* second) {
    if (vx::any_null(hour, minute, second)) return nullptr;
    return time_of(*hour, *minute, *second);
}

// Within the tested ranges the encoding round trip always succeeds, so this
// is encodetime under its other name.
VX_EXPORT ISC_TIME* encodetimenull(const int* hour, const int* minute, const int* second) {
    if (vx::any_null(hour, minute, second)) return nullptr;
    return time_of(*hour, *minute, *second);
}

VX_EXPORT ISC_TIMESTAMP* encodetimestamp(const int* year, const int* month, const int* day, const int* hour,
                                         const int* minute, const int* second) {
    if (vx::any_null(year, month, day, hour, minute, second)) return nullptr;
    return timestamp_of(*year, *month, *day, *hour, *minute, *second);
}

VX_EXPORT ISC_TIMESTAMP* r_encodedatetime(const int* day, const int* month, const int* year, const int* hour,
                                          const int* minute, const int* second) {
    if (vx::any_null(day, month, year, hour, minute, second)) return nullptr;
    return timestamp_of(*year, *month, *day, *hour, *minute, *second);
}

// ------------------------------------------------- floating day numbers

VX_EXPORT double* timetodouble(const ISC_TIMESTAMP* ts) {
    if (ts == nullptr) return nullptr;
    return vx::double_result(ts->timestamp_time / kUnitsPerDay);
}

VX_EXPORT double* datetodouble(const ISC_TIMESTAMP* ts) {
    if (ts == nullptr) return nullptr;
    return vx::double_result(ts->timestamp_date + ts->timestamp_time / kUnitsPerDay);
}

// A fraction that rounds up to a whole day is carried into the next day. A
// day outside the engine's dates (or NaN) gives SQL NULL.
VX_EXPORT ISC_TIMESTAMP* doubletodate(const double* x) {
    if (x == nullptr) return nullptr;
    double day = std::floor(*x);
    if (!(day >= vx::kFirstEngineDay && day <= vx::kLastEngineDay)) return nullptr;
    std::int64_t d = static_cast<std::int64_t>(day);
    std::uint32_t t = time_word(*x, day);
    if (t >= kUnitsPerDay) t = 0, ++d;
    if (!in_engine_range(d)) return nullptr;
    return vx::timestamp_result(ISC_TIMESTAMP{static_cast<ISC_DATE>(d), t});
}

// Only the time of day of the fraction, on day 0; a fraction that rounds up
// to a whole day is midnight (a time of day carries no day).
VX_EXPORT ISC_TIMESTAMP* doubletotime(const double* x) {
    if (x == nullptr || !std::isfinite(*x)) return nullptr;
    std::uint32_t t = time_word(*x, std::floor(*x));
    if (t >= kUnitsPerDay) t = 0;
    return vx::timestamp_result(ISC_TIMESTAMP{0, t});
}

// ----------------------------------------------------------- time zones

VX_EXPORT double* tzvalue_to_utc() {
    const vx::zone::Standard s = vx::zone::standard_time(std::time(nullptr));
    if (!s.known) return nullptr;  // no memory for the zone's table
    return vx::double_result(-s.gmtoff / 3600.0);
}

// The local wall-clock time is read with the zone's own summer-time rules,
// so that summer and winter times both give the true UTC instant. A time in
// the hour that occurs twice when clocks go back is read as standard time
// (the later instant), and a time in the hour skipped in spring as if the
// clocks had not yet moved (02:30 becomes the instant that reads 03:30).
VX_EXPORT ISC_TIMESTAMP* local2utc(const ISC_TIMESTAMP* ts) {
    if (ts == nullptr) return nullptr;
    std::int64_t utc = 0;
    if (!vx::zone::to_utc(seconds_of(*ts), utc)) return nullptr;  // no memory for the zone's table
    return timestamp_at(utc);
}

VX_EXPORT ISC_TIMESTAMP* utc2local(const ISC_TIMESTAMP* ts) {
    if (ts == nullptr) return nullptr;
    const vx::zone::Local local = vx::zone::to_local(seconds_of(*ts));
    if (!local.known) return nullptr;  // no memory for the zone's table
    return timestamp_at(local.seconds);
}
