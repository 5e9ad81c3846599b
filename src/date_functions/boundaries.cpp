// Period boundaries: the first and the last day of the week, month or
// quarter a timestamp lies in, or of the period before or after it, and the
// first and last day of a week given by its number and year.
//
// Every result is a timestamp at 00:00:00. The week functions set a day of
// the month that may lie outside the month (0 or negative, or beyond its
// length); the encoder counts such a day from the first of the month, which
// carries it into the neighbouring month or year.
#include "calendar_fields.h"

namespace {

// ------------------------------------------------------ weeks of a timestamp

// A week begins on Sunday (weekday 0) or, in the ISO 8601 weeks, on Monday.
// A Sunday ends its ISO week, the one that began six days earlier, as ISO
// 8601 and the calendar-week number count it.
enum class WeekStart { sunday, monday };

ISC_TIMESTAMP* week_boundary(const ISC_TIMESTAMP* ts, WeekStart start, int days_from_start) noexcept {
    const int w = intern_dayofweek(ts) - 1;  // 0 = Sunday
    const int into_week = start == WeekStart::sunday ? w : (w + 6) % 7;
    std::tm tm = vx::decode(ts);
    tm.tm_mday = vx::wrap_add(vx::wrap_sub(tm.tm_mday, into_week), days_from_start);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    return gen_ib_date(&tm);
}

// ------------------------------------------- months and quarters of a timestamp

// The period of `months` months (1 or 3) that is `shift` periods away from
// the timestamp's own; its first day, or its last.
ISC_TIMESTAMP* period_boundary(const ISC_TIMESTAMP* ts, int months, int shift, bool last) noexcept {
    std::tm tm = vx::decode(ts);
    // Month count from January 1900, in 64 bits: the year may be any int.
    const std::int64_t first_month =
        std::int64_t{tm.tm_year} * 12 + vx::floor_div(tm.tm_mon, months) * months + std::int64_t{shift} * months;
    const std::int64_t year = first_month >= 0 ? first_month / 12 : -((-(first_month + 1)) / 12) - 1;
    tm.tm_year = static_cast<int>(year);
    tm.tm_mon = static_cast<int>(first_month - year * 12);
    tm.tm_mday = 1;
    if (last) {
        tm.tm_mon += months - 1;
        tm.tm_mday = daysoftsmonth(&tm);
    }
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    return gen_ib_date(&tm);
}

// ------------------------------------------------------------ week numbers

// The first day of week `week` of `year`, moved by `extra_days`. Mode 1 counts
// ISO 8601 weeks (week 1 holds the first Thursday); any other mode counts
// Sunday weeks in which week 1 holds 1 January. Week numbers outside the year
// go on into the neighbouring years; the day count is a 32-bit product that
// wraps beyond about 3550 weeks either way.
ISC_TIMESTAMP* intern_firstdaykw(int week, int year, int mode, int extra_days = 0) noexcept {
    std::tm tm{};
    tm.tm_mday = 1;
    tm.tm_year = vx::wrap_sub(year, 1900);
    const ISC_TIMESTAMP jan1 = vx::encode(tm);
    const int j = vx::decode(&jan1).tm_wday;  // 0 = Sunday
    const int weeks = vx::wrap_mul(7, week);
    int days;
    if (mode == 1)
        days = vx::wrap_sub(weeks, j == 5 ? 4 : j == 6 ? 5 : j + 6);
    else
        days = vx::wrap_sub(vx::wrap_sub(weeks, 7), j);
    return addseconds(&jan1, vx::wrap_mul(vx::wrap_add(days, extra_days), 86400));
}

}  // namespace

// The weeks of a timestamp: the start of its week moved by a number of days.
#define VX_WEEK(name, start, days)                           \
    VX_EXPORT ISC_TIMESTAMP* name(const ISC_TIMESTAMP* ts) { \
        if (vx::any_null(ts)) return nullptr;                \
        return week_boundary(ts, WeekStart::start, days);    \
    }
VX_WEEK(firstdayweek, sunday, 0)
VX_WEEK(lastdayweek, sunday, 6)
VX_WEEK(firstdaylastweek, sunday, -7)
VX_WEEK(lastdaylastweek, sunday, -1)
VX_WEEK(firstdaynextweek, sunday, 7)
VX_WEEK(lastdaynextweek, sunday, 13)
VX_WEEK(firstdayweekiso, monday, 0)
VX_WEEK(lastdayweekiso, monday, 6)
VX_WEEK(firstdaylastweekiso, monday, -7)
VX_WEEK(lastdaylastweekiso, monday, -1)
VX_WEEK(firstdaynextweekiso, monday, 7)
VX_WEEK(lastdaynextweekiso, monday, 13)
#undef VX_WEEK

// Months (1) and quarters (3): this period (0), the one before (-1), after (1).
#define VX_PERIOD(name, months, shift, last)                 \
    VX_EXPORT ISC_TIMESTAMP* name(const ISC_TIMESTAMP* ts) { \
        if (vx::any_null(ts)) return nullptr;                \
        return period_boundary(ts, months, shift, last);     \
    }
VX_PERIOD(firstdaymonth, 1, 0, false)
VX_PERIOD(lastdaymonth, 1, 0, true)
VX_PERIOD(firstdaylastmonth, 1, -1, false)
VX_PERIOD(lastdaylastmonth, 1, -1, true)
VX_PERIOD(firstdaynextmonth, 1, 1, false)
VX_PERIOD(lastdaynextmonth, 1, 1, true)
VX_PERIOD(firstdayquarter, 3, 0, false)
VX_PERIOD(lastdayquarter, 3, 0, true)
VX_PERIOD(firstdaylastquarter, 3, -1, false)
VX_PERIOD(lastdaylastquarter, 3, -1, true)
VX_PERIOD(firstdaynextquarter, 3, 1, false)
VX_PERIOD(lastdaynextquarter, 3, 1, true)
#undef VX_PERIOD

// Weeks by number: ISO 8601 (mode 1) or Sunday weeks (mode 0); the last day
// is six days after the first.
#define VX_WEEK_NUMBER(name, mode, days)                              \
    VX_EXPORT ISC_TIMESTAMP* name(const int* week, const int* year) { \
        if (vx::any_null(week, year)) return nullptr;                 \
        return intern_firstdaykw(*week, *year, mode, days);           \
    }
VX_WEEK_NUMBER(firstdaykw, 1, 0)
VX_WEEK_NUMBER(lastdaykw, 1, 6)
VX_WEEK_NUMBER(firstdaywoy, 0, 0)
VX_WEEK_NUMBER(lastdaywoy, 0, 6)
#undef VX_WEEK_NUMBER
