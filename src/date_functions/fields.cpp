// Calendar fields of a timestamp: day, weekday, day of the year, month,
// quarter, year, time of day, leap years and month lengths, comparisons,
// cutting a timestamp to its date or its time, and three week numberings:
//
//   week                        Sunday weeks, week 1 holds 1 January (1..54)
//   weekofyear, yearofyear, woy Sunday weeks, week 1 holds the first Wednesday
//   kalenderwoche, woyiso       ISO 8601, week 1 holds the first Thursday
//
// Arithmetic on decoded fields is done in 64 bits: the engine only hands us
// days of years 1 to 9999, but a corrupt day number decodes to fields far
// outside their ranges and must still give some value rather than overflow.
#include "calendar_fields.h"

#include <cstdint>
#include <cstdio>

namespace {

using i64 = std::int64_t;

// The full year of a broken-down time, wrapping like the 32-bit original.
int full_year(const std::tm& tm) noexcept { return vx::wrap_add(tm.tm_year, 1900); }

// Weekday (0 = Sunday) of 1 January, from a day's weekday and its day of the
// year counted from 0.
int jan1_weekday(const std::tm& tm) noexcept {
    return static_cast<int>((i64{tm.tm_wday} - i64{tm.tm_yday} % 7 + 7) % 7);
}

}  // namespace

// ------------------------------------------------------------------ workers

int intern_dayofweek(const ISC_TIMESTAMP* ts) noexcept { return vx::decode(ts).tm_wday + 1; }

int intern_dayofyear(const ISC_TIMESTAMP* ts) noexcept { return vx::wrap_add(vx::decode(ts).tm_yday, 1); }

int intern_wd11(const ISC_TIMESTAMP* ts, int offset) noexcept {
    std::tm tm = vx::decode(ts);
    tm.tm_mday = 1;
    tm.tm_mon = 0;
    tm.tm_year = vx::wrap_add(tm.tm_year, offset);
    // The weekday of the constructed date is learnt by a round trip through
    // the codec; the encoder ignores the stale weekday field.
    ISC_TIMESTAMP jan1 = vx::encode(tm);
    return vx::decode(&jan1).tm_wday + 1;
}

void i_week_of_year(const ISC_TIMESTAMP* ts, int* week, int* year) noexcept {
    std::tm tm = vx::decode(ts);
    const int y = full_year(tm);
    const int j = jan1_weekday(tm);
    const i64 s = i64{tm.tm_yday} - tm.tm_wday;  // day of the year of the week's Sunday
    if (s < 0) {
        // The week began in December: it is week 1 if it holds this year's
        // first Wednesday, else the last week of the previous year.
        if (j <= 3) {
            *week = 1;
            *year = y;
        } else {
            const int prev = vx::wrap_sub(y, 1);
            *week = (j == 4 || (j == 5 && vx::is_leap_year(prev))) ? 53 : 52;
            *year = prev;
        }
        return;
    }
    const i64 w = j > 3 ? s / 7 + 1 : (j + s + 7) / 7;
    if (w > 52 && !(j == 3 || (j == 2 && vx::is_leap_year(y)))) {
        *week = 1;
        *year = vx::wrap_add(y, 1);
        return;
    }
    *week = static_cast<int>(w > 52 ? 53 : w);
    *year = y;
}

int intern_kalenderwoche(const ISC_TIMESTAMP* ts) noexcept {
    // Weekdays of 1 January as a Monday count: Monday 0 to Sunday 6.
    auto monday_count = [ts](int offset) {
        int v = intern_wd11(ts, offset);
        return v == 1 ? 6 : v - 2;
    };
    const int b = monday_count(0);
    const i64 d = i64{intern_dayofyear(ts)} - 1;
    const i64 x = b <= 3 ? d + b : d + b - 7;
    if (x < 0) return (b == 4 || monday_count(-1) == 3) ? 53 : 52;
    const i64 week = x / 7 + 1;
    if (week >= 53) return (b == 3 || monday_count(1) == 4) ? 53 : 1;
    return static_cast<int>(week);
}

// ------------------------------------------------------------ field values

// One field of the decoded timestamp each; the expression sees `tm`.
#define VX_FIELD(name, expr)                       \
    VX_EXPORT int* name(const ISC_TIMESTAMP* ts) { \
        if (vx::any_null(ts)) return nullptr;      \
        const std::tm tm = vx::decode(ts);         \
        return vx::int_result(expr);               \
    }
VX_FIELD(dayofmonth, tm.tm_mday)
VX_FIELD(month, vx::wrap_add(tm.tm_mon, 1))
VX_FIELD(quarter, tm.tm_mon / 3 + 1)
VX_FIELD(year, full_year(tm))
VX_FIELD(hour, tm.tm_hour)
VX_FIELD(minute, tm.tm_min)
VX_FIELD(second, tm.tm_sec)
VX_FIELD(isleapyear, vx::is_leap_year(full_year(tm)) ? 1 : 0)
#undef VX_FIELD

// Fields computed by a worker; the expression sees `ts`.
#define VX_WORKER_FIELD(name, expr)                \
    VX_EXPORT int* name(const ISC_TIMESTAMP* ts) { \
        if (vx::any_null(ts)) return nullptr;      \
        return vx::int_result(expr);               \
    }
VX_WORKER_FIELD(dayofweek, intern_dayofweek(ts))
VX_WORKER_FIELD(r_weekday, intern_dayofweek(ts) - 1)
VX_WORKER_FIELD(r_dow, (intern_dayofweek(ts) + 5) % 7 + 1)  // Monday 1 to Sunday 7
VX_WORKER_FIELD(dayofyear, intern_dayofyear(ts))
VX_WORKER_FIELD(r_yearday, intern_dayofyear(ts) - 1)
VX_WORKER_FIELD(kalenderwoche, intern_kalenderwoche(ts))
#undef VX_WORKER_FIELD

// The fraction of the second is read from the time word itself: decoding
// would drop it.
VX_EXPORT int* millisecond(const ISC_TIMESTAMP* ts) {
    if (vx::any_null(ts)) return nullptr;
    return vx::int_result(static_cast<int>(ts->timestamp_time % 10000u));
}

VX_EXPORT int* r_isleapyear(const int* year) {
    if (vx::any_null(year)) return nullptr;
    return vx::int_result(vx::is_leap_year(*year) ? 1 : 0);
}

VX_EXPORT int* daysofmonth(const int* month, const int* year) {
    if (vx::any_null(month, year)) return nullptr;
    return vx::int_result(intern_daysofmonth(*month, *year));
}

VX_EXPORT int* lastday(const int* year, const int* month) {
    if (vx::any_null(year, month)) return nullptr;
    return daysofmonth(month, year);
}

// ------------------------------------------------------------- comparisons

namespace {

// Order by the signed day number, then by the unsigned time word.
bool later(const ISC_TIMESTAMP& a, const ISC_TIMESTAMP& b) noexcept {
    if (a.timestamp_date != b.timestamp_date) return a.timestamp_date > b.timestamp_date;
    return a.timestamp_time > b.timestamp_time;
}

}  // namespace

// The chosen argument's eight bytes go back unchanged, fraction and all; on a
// tie the second argument is returned.
VX_EXPORT ISC_TIMESTAMP* maxdate(const ISC_TIMESTAMP* a, const ISC_TIMESTAMP* b) {
    if (vx::any_null(a, b)) return nullptr;
    return vx::timestamp_result(later(*a, *b) ? *a : *b);
}

VX_EXPORT ISC_TIMESTAMP* mindate(const ISC_TIMESTAMP* a, const ISC_TIMESTAMP* b) {
    if (vx::any_null(a, b)) return nullptr;
    return vx::timestamp_result(later(*b, *a) ? *a : *b);
}

namespace {

bool same_day(const std::tm& a, const std::tm& b) noexcept {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

}  // namespace

VX_EXPORT int* equaldate(const ISC_TIMESTAMP* a, const ISC_TIMESTAMP* b) {
    if (vx::any_null(a, b)) return nullptr;
    return vx::int_result(same_day(vx::decode(a), vx::decode(b)) ? 1 : 0);
}

// Whole seconds only: the codec drops the fractions before comparing.
VX_EXPORT int* equaldatetime(const ISC_TIMESTAMP* a, const ISC_TIMESTAMP* b) {
    if (vx::any_null(a, b)) return nullptr;
    const std::tm x = vx::decode(a), y = vx::decode(b);
    return vx::int_result(same_day(x, y) && x.tm_hour == y.tm_hour && x.tm_min == y.tm_min && x.tm_sec == y.tm_sec ? 1
                                                                                                                   : 0);
}

// The time of day on 31 December 1899: day 0 of January 1900, which the
// encoder counts as the last day of the month before.
VX_EXPORT ISC_TIMESTAMP* stripdate(const ISC_TIMESTAMP* ts) {
    if (vx::any_null(ts)) return nullptr;
    std::tm tm = vx::decode(ts);
    tm.tm_mday = tm.tm_mon = tm.tm_year = tm.tm_wday = tm.tm_yday = 0;
    return gen_ib_date(&tm);
}

VX_EXPORT ISC_TIMESTAMP* striptime(const ISC_TIMESTAMP* ts) {
    if (vx::any_null(ts)) return nullptr;
    std::tm tm = vx::decode(ts);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    return gen_ib_date(&tm);
}

// -------------------------------------------------------------------- weeks

// Sunday weeks; week 1 is the week holding 1 January.
VX_EXPORT int* week(const ISC_TIMESTAMP* ts) {
    if (vx::any_null(ts)) return nullptr;
    const std::tm tm = vx::decode(ts);
    const i64 n = (i64{tm.tm_yday} - tm.tm_wday + 7) / 7;
    return vx::int_result(static_cast<int>(jan1_weekday(tm) == 0 ? n : n + 1));
}

VX_EXPORT int* weekofyear(const ISC_TIMESTAMP* ts) {
    if (vx::any_null(ts)) return nullptr;
    int w, y;
    i_week_of_year(ts, &w, &y);
    return vx::int_result(w);
}

VX_EXPORT int* yearofyear(const ISC_TIMESTAMP* ts) {
    if (vx::any_null(ts)) return nullptr;
    int w, y;
    i_week_of_year(ts, &w, &y);
    return vx::int_result(y);
}

namespace {

// Year and week as one text; the area holds any two ints.
char* year_week_text(const char* format, int year, int week) noexcept {
    char text[32];
    int n = std::snprintf(text, sizeof text, format, year, week);
    if (n < 0) n = 0;
    if (static_cast<std::size_t>(n) >= sizeof text) n = sizeof text - 1;
    return vx::text_result(text, static_cast<std::size_t>(n));
}

}  // namespace

VX_EXPORT char* woy(const ISC_TIMESTAMP* ts) {
    if (vx::any_null(ts)) return nullptr;
    int w, y;
    i_week_of_year(ts, &w, &y);
    return year_week_text("%d%02d", y, w);
}

// The ISO year differs from the calendar year only in the first and the last
// days of a year.
VX_EXPORT char* woyiso(const ISC_TIMESTAMP* ts) {
    if (vx::any_null(ts)) return nullptr;
    const int w = intern_kalenderwoche(ts);
    const std::tm tm = vx::decode(ts);
    int y = full_year(tm);
    if (w >= 52 && tm.tm_mon == 0) y = vx::wrap_sub(y, 1);
    if (w == 1 && tm.tm_mon == 11) y = vx::wrap_add(y, 1);
    return year_week_text("%04d%02d", y, w);
}
