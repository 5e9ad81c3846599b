// Ages and intervals: the distance between two timestamps in completed
// years, months, weeks, days, working days, hours, minutes or seconds, a
// signed difference in a chosen unit, a day count from 1 January 1900 and the
// number of occurrences of one weekday between two dates.
//
// Every age unit comes in the same five shapes (plain, null, threshold,
// thresholdnull and the absolute "between" form); the shapes are written once
// as templates over the unit's computation, and the entry points are stamped
// out from a table of units at the end of the file.
//
// Day counts are computed from the decoded calendar date by a closed formula
// (days since 1 January 1900, proleptic Gregorian), so a count grows by exactly
// one per calendar day on either side of 1900 and costs the same for any date.
// Dates before 1900 therefore get negative counts (31 December 1899 is -1),
// which keeps every difference across 1900 right.
//
// Differences are formed in 64 bits; a result beyond the 32-bit range (an age
// of more than about 68 years in seconds or 4083 years in minutes) saturates
// at the nearest end of the INTEGER range rather than wrapping.
#include "vexal/date_functions.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace {

using i64 = std::int64_t;

// Days from 1 January 1900 to the given proleptic Gregorian date.
i64 days_from_1900(i64 year, int month, int mday) noexcept {
    // Howard Hinnant's days_from_civil, shifted from 1970 to 1900.
    year -= month <= 2;
    const i64 era = (year >= 0 ? year : year - 399) / 400;
    const i64 yoe = year - era * 400;
    const i64 mp = (month + 9) % 12;
    const i64 doy = (153 * mp + 2) / 5 + mday - 1;
    const i64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 693901;  // 693901: days from 0000-03-01 to 1900-01-01
}

// A decoded timestamp with the quantities the rules compare.
struct Moment {
    std::tm tm;
    i64 day;   // day count from 1 January 1900
    int secs;  // seconds of the day
};

Moment moment(const ISC_TIMESTAMP* ts) noexcept {
    Moment m{vx::decode(ts), 0, 0};
    m.day = days_from_1900(i64{m.tm.tm_year} + 1900, m.tm.tm_mon + 1, m.tm.tm_mday);
    m.secs = m.tm.tm_hour * 3600 + m.tm.tm_min * 60 + m.tm.tm_sec;
    return m;
}

int saturate(i64 v) noexcept {
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// Truncation toward zero of a difference, saturating outside the INTEGER range.
int truncate_to_int(vx::extended v) noexcept {
    if (vx::ext_isnan(v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<int>(v);
}

// Completed units between two positions: d whole units apart by the coarse
// field, minus one when the finer fields have not yet reached the start's
// (counted toward zero for a negative d).
template <class Finer>
i64 completed(i64 d, const Finer& start, const Finer& end) noexcept {
    if (d >= 0) return end < start ? d - 1 : d;
    return start < end ? d + 1 : d;
}

struct YearPos {
    int mon, mday, secs;
    bool operator<(const YearPos& o) const noexcept {
        if (mon != o.mon) return mon < o.mon;
        if (mday != o.mday) return mday < o.mday;
        return secs < o.secs;
    }
};
struct MonthPos {
    int mday, secs;
    bool operator<(const MonthPos& o) const noexcept {
        return mday != o.mday ? mday < o.mday : secs < o.secs;
    }
};

int intern_ageinyears(const ISC_TIMESTAMP* start, const ISC_TIMESTAMP* end) noexcept {
    Moment s = moment(start), e = moment(end);
    i64 d = i64{e.tm.tm_year} - s.tm.tm_year;
    return saturate(completed(d, YearPos{s.tm.tm_mon, s.tm.tm_mday, s.secs},
                              YearPos{e.tm.tm_mon, e.tm.tm_mday, e.secs}));
}

int intern_ageinmonths(const ISC_TIMESTAMP* start, const ISC_TIMESTAMP* end) noexcept {
    Moment s = moment(start), e = moment(end);
    i64 d = (i64{e.tm.tm_year} - s.tm.tm_year) * 12 + e.tm.tm_mon - s.tm.tm_mon;
    return saturate(completed(d, MonthPos{s.tm.tm_mday, s.secs}, MonthPos{e.tm.tm_mday, e.secs}));
}

// Week starts (Sundays) passed: the day counts of the Sundays that begin the
// two weeks differ by a multiple of seven.
int intern_ageinweeks(const ISC_TIMESTAMP* start, const ISC_TIMESTAMP* end) noexcept {
    Moment s = moment(start), e = moment(end);
    return saturate(((e.day - e.tm.tm_wday) - (s.day - s.tm.tm_wday)) / 7);
}

// Completed spans of seven days, truncated toward zero.
int intern_ageinweeksiso(const ISC_TIMESTAMP* start, const ISC_TIMESTAMP* end) noexcept {
    return saturate((moment(end).day - moment(start).day) / 7);
}

int intern_ageindays(const ISC_TIMESTAMP* start, const ISC_TIMESTAMP* end) noexcept {
    return saturate(moment(end).day - moment(start).day);
}

template <char Unit>
int intern_agein(const ISC_TIMESTAMP* start, const ISC_TIMESTAMP* end) noexcept {
    static constexpr char unit[2] = {Unit, '\0'};
    return truncate_to_int(intern_zeitdifferenz(end, start, unit));
}

// Dates from the earlier to the later (both included) that fall on
// `weekday`, 1 = Monday to 7 = Sunday; the argument order does not matter.
i64 intern_countweekdays(const ISC_TIMESTAMP* a, const ISC_TIMESTAMP* b, const int* weekday) noexcept {
    const int w = *weekday;
    if (w < 1 || w > 7) return 0;
    const bool a_first = a->timestamp_date < b->timestamp_date ||
                         (a->timestamp_date == b->timestamp_date && a->timestamp_time <= b->timestamp_time);
    Moment earlier = moment(a_first ? a : b), later = moment(a_first ? b : a);
    const i64 n = later.day - earlier.day;
    i64 count = n / 7;
    const int E = earlier.tm.tm_wday == 0 ? 7 : earlier.tm.tm_wday;
    const int L = later.tm.tm_wday == 0 ? 7 : later.tm.tm_wday;
    if (n % 7 == 0) {
        if (w == E) ++count;
    } else if (E <= L) {
        if (E <= w && w <= L) ++count;
    } else if (w >= E || w <= L) {
        ++count;  // the remaining days wrap over Sunday
    }
    return count;
}

// The day difference less the excluded weekdays, one decimal digit of
// `excluded` per weekday (67: Saturdays and Sundays). Whether a weekday's
// count is added or subtracted depends on the running value, which may cross
// zero part-way; repeated digits apply again and 0, 8 and 9 count nothing.
int intern_ageinworkingdays(const ISC_TIMESTAMP* start, const ISC_TIMESTAMP* end, int excluded) noexcept {
    i64 v = moment(end).day - moment(start).day;
    if (excluded <= 0) return saturate(v);
    for (int rest = excluded; rest != 0; rest /= 10) {
        const int w = rest % 10;
        const i64 n = intern_countweekdays(start, end, &w);
        v = v <= 0 ? v + n : v - n;
    }
    return saturate(v);
}

// ------------------------------------------------------ the five shapes

using Age = int (*)(const ISC_TIMESTAMP*, const ISC_TIMESTAMP*) noexcept;

int* bounded(int v, const int* lower, const int* lower_on, const int* upper, const int* upper_on,
             bool null_rule) noexcept {
    v = vx::apply_threshold(v, *lower, *lower_on, *upper, *upper_on);
    return null_rule ? vx::int_result_unless_negative(v) : vx::int_result(v);
}

template <Age F>
int* age(const ISC_TIMESTAMP* start, const ISC_TIMESTAMP* end) noexcept {
    if (vx::any_null(start, end)) return nullptr;
    return vx::int_result(F(start, end));
}

template <Age F>
int* age_null(const ISC_TIMESTAMP* start, const ISC_TIMESTAMP* end) noexcept {
    if (vx::any_null(start, end)) return nullptr;
    return vx::int_result_unless_negative(F(start, end));
}

template <Age F, bool NullRule>
int* age_threshold(const ISC_TIMESTAMP* start, const ISC_TIMESTAMP* end, const int* lower, const int* lower_on,
                   const int* upper, const int* upper_on) noexcept {
    if (vx::any_null(start, end, lower, lower_on, upper, upper_on)) return nullptr;
    return bounded(F(start, end), lower, lower_on, upper, upper_on, NullRule);
}

// The between functions take the buffer of the age function and make its
// value absolute in place. The most negative INTEGER has no absolute value
// in 32 bits; it becomes the largest one.
int* absolute(int* buffer) noexcept {
    if (buffer) *buffer = *buffer == INT_MIN ? INT_MAX : (*buffer < 0 ? -*buffer : *buffer);
    return buffer;
}

}  // namespace

// The difference first - second: D days and S seconds of the day apart, in
// hours, minutes, seconds or days ("h", "m", "s", "t"; lower case, exactly one
// character; anything else is 0), unrounded in extended precision.
vx::extended intern_zeitdifferenz(const ISC_TIMESTAMP* first, const ISC_TIMESTAMP* second, const char* unit) noexcept {
    if (unit == nullptr || unit[0] == '\0' || unit[1] != '\0') return 0.0;
    Moment f = moment(first), s = moment(second);
    const vx::extended D = vx::extended(f.day - s.day);
    const vx::extended S = vx::extended(f.secs - s.secs);
    switch (unit[0]) {
        case 'h': return D * 24 + S / 3600;
        case 'm': return D * 1440 + S / 60;
        case 's': return D * 86400 + S;
        case 't': return D + S / 86400;
        default: return 0.0;
    }
}

// The age units and their entry points: NAME##SFX, NAME##null##SFX,
// NAME##threshold##SFX, NAME##thresholdnull##SFX and the between function.
#define VX_AGE_UNIT(name, sfx, between, worker)                                                          \
    VX_EXPORT int* name##sfx(const ISC_TIMESTAMP* a, const ISC_TIMESTAMP* b) { return age<worker>(a, b); } \
    VX_EXPORT int* name##null##sfx(const ISC_TIMESTAMP* a, const ISC_TIMESTAMP* b) {                     \
        return age_null<worker>(a, b);                                                                   \
    }                                                                                                    \
    VX_EXPORT int* name##threshold##sfx(const ISC_TIMESTAMP* a, const ISC_TIMESTAMP* b, const int* lo,  \
                                        const int* lo_on, const int* up, const int* up_on) {             \
        return age_threshold<worker, false>(a, b, lo, lo_on, up, up_on);                                \
    }                                                                                                    \
    VX_EXPORT int* name##thresholdnull##sfx(const ISC_TIMESTAMP* a, const ISC_TIMESTAMP* b, const int* lo, \
                                            const int* lo_on, const int* up, const int* up_on) {         \
        return age_threshold<worker, true>(a, b, lo, lo_on, up, up_on);                                 \
    }                                                                                                    \
    VX_EXPORT int* between(const ISC_TIMESTAMP* a, const ISC_TIMESTAMP* b) { return absolute(name##sfx(a, b)); }

VX_AGE_UNIT(ageinyears, , yearsbetween, intern_ageinyears)
VX_AGE_UNIT(ageinmonths, , monthsbetween, intern_ageinmonths)
VX_AGE_UNIT(ageinweeks, , weeksbetween, intern_ageinweeks)
VX_AGE_UNIT(ageinweeks, iso, weeksbetweeniso, intern_ageinweeksiso)
VX_AGE_UNIT(ageindays, , daysbetween, intern_ageindays)
VX_AGE_UNIT(ageinhours, , hoursbetween, intern_agein<'h'>)
VX_AGE_UNIT(ageinminutes, , minutesbetween, intern_agein<'m'>)
VX_AGE_UNIT(ageinseconds, , secondsbetween, intern_agein<'s'>)
#undef VX_AGE_UNIT

VX_EXPORT int* ageinworkingdays(const ISC_TIMESTAMP* start, const ISC_TIMESTAMP* end, const int* excluded) {
    if (vx::any_null(start, end, excluded)) return nullptr;
    return vx::int_result(intern_ageinworkingdays(start, end, *excluded));
}

VX_EXPORT int* ageinworkingdaysthreshold(const ISC_TIMESTAMP* start, const ISC_TIMESTAMP* end, const int* lower,
                                         const int* lower_on, const int* upper, const int* upper_on,
                                         const int* excluded) {
    if (vx::any_null(start, end, lower, lower_on, upper, upper_on, excluded)) return nullptr;
    return bounded(intern_ageinworkingdays(start, end, *excluded), lower, lower_on, upper, upper_on, false);
}

VX_EXPORT int* workingdaysbetween(const ISC_TIMESTAMP* a, const ISC_TIMESTAMP* b, const int* excluded) {
    return absolute(ageinworkingdays(a, b, excluded));
}

VX_EXPORT int* dtime(const ISC_TIMESTAMP* ts) {
    if (ts == nullptr) return nullptr;
    return vx::int_result(saturate(moment(ts).day));
}

VX_EXPORT int* countweekdays(const ISC_TIMESTAMP* a, const ISC_TIMESTAMP* b, const int* weekday) {
    if (vx::any_null(a, b, weekday)) return nullptr;
    return vx::int_result(saturate(intern_countweekdays(a, b, weekday)));
}

VX_EXPORT double* zeitdifferenz(const ISC_TIMESTAMP* first, const ISC_TIMESTAMP* second, const char* unit) {
    if (vx::any_null(first, second, unit)) return nullptr;
    return vx::double_result(static_cast<double>(intern_zeitdifferenz(first, second, unit)));
}
