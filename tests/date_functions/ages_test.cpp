// Ages and intervals, called in-process through their entry points.
#include "vexal/date_functions.h"
#include "interval_fixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

using TS = ISC_TIMESTAMP;
extern "C" {
// These declarations must be kept in step with the definitions by hand: C linkage carries no
// parameter types, so the linker does not notice a wrong argument list.
int* ageinyears(const TS*, const TS*);
// The null forms return null where the plain form would be negative; 0 is still returned as 0.
int* ageinyearsnull(const TS*, const TS*);
int* yearsbetween(const TS*, const TS*);
int* ageinmonths(const TS*, const TS*);
int* ageinweeks(const TS*, const TS*);
int* ageinweeksiso(const TS*, const TS*);
int* ageindays(const TS*, const TS*);
int* ageindaysnull(const TS*, const TS*);
// The four integers are the lower bound, its switch, the upper bound and its switch, in that
// order.
int* ageindaysthreshold(const TS*, const TS*, const int*, const int*, const int*, const int*);
int* ageindaysthresholdnull(const TS*, const TS*, const int*, const int*, const int*, const int*);
int* ageinmonthsthresholdnull(const TS*, const TS*, const int*, const int*, const int*, const int*);
int* weeksbetween(const TS*, const TS*);
int* weeksbetweeniso(const TS*, const TS*);
int* ageinweeksthresholdnulliso(const TS*, const TS*, const int*, const int*, const int*, const int*);
int* ageinhours(const TS*, const TS*);
int* ageinhoursthreshold(const TS*, const TS*, const int*, const int*, const int*, const int*);
int* hoursbetween(const TS*, const TS*);
int* ageinminutes(const TS*, const TS*);
int* ageinseconds(const TS*, const TS*);
int* secondsbetween(const TS*, const TS*);
int* minutesbetween(const TS*, const TS*);
// The last argument is read digit by digit, each digit naming a weekday to leave out: 67 means
// Saturday and Sunday.
int* ageinworkingdays(const TS*, const TS*, const int*);
int* ageinworkingdaysthreshold(const TS*, const TS*, const int*, const int*, const int*, const int*, const int*);
int* workingdaysbetween(const TS*, const TS*, const int*);
// Days since 1 January 1900, which is day 0; earlier dates are negative.
int* dtime(const TS*);
int* countweekdays(const TS*, const TS*, const int*);
// Unlike the ages, this takes the later moment first: the result is the first argument minus the
// second.
double* zeitdifferenz(const TS*, const TS*, const char*);
}

namespace {

using vxtest::intervals::at;
using vxtest::intervals::take;

using Age = int* (*)(const TS*, const TS*);

struct AgeCase {
    const char* what;
    Age f;
    const char* start;
    const char* end;
    // An empty optional stands for a null result, which keeps it distinct from an age of 0.
    std::optional<int> expected;
};

// Years and months are completed units, so 2000-06-15 back to 1990-06-16 is -9, not -10, yet one
// day back within the same year or month already gives -1. Plain weeks count the Sundays crossed,
// while the iso form divides the days by 7 and truncates towards zero. Hours and minutes truncate
// as well: 23:59:30 to 00:01:29 is 119 seconds, thus 1 minute.
TEST(Ages, CompletedUnits) {
    const AgeCase cases[] = {
        {"years, a second short", ageinyears, "2000-06-15 10:00:00", "2010-06-15 09:59:59", 9},
        {"years, to the second", ageinyears, "2000-06-15 10:00:00", "2010-06-15 10:00:00", 10},
        {"years, a day back in the year", ageinyears, "2000-06-15", "2000-06-14", -1},
        {"years, null variant", ageinyearsnull, "2000-06-15", "2000-06-14", std::nullopt},
        {"years, null variant at 0", ageinyearsnull, "2000-06-15", "2000-06-16", 0},
        {"years back, not completed", ageinyears, "2000-06-15", "1990-06-16", -9},
        {"years back, completed", ageinyears, "2000-06-15", "1990-06-14", -10},
        {"years between", yearsbetween, "2000-06-15", "1990-06-16", 9},
        {"years between, swapped", yearsbetween, "1990-06-16", "2000-06-15", 9},
        {"years across a year end, back", ageinyears, "2001-01-01", "2000-12-31", 0},
        {"months, short February", ageinmonths, "2001-01-31", "2001-02-28", 0},
        {"months, into March", ageinmonths, "2001-01-31", "2001-03-01", 1},
        {"months back across a month", ageinmonths, "2000-06-15", "2000-05-16", 0},
        {"months back in the month", ageinmonths, "2000-06-15", "2000-06-14", -1},
        {"weeks, Saturday to Sunday", ageinweeks, "2000-01-01", "2000-01-02", 1},
        {"iso weeks, Saturday to Sunday", ageinweeksiso, "2000-01-01", "2000-01-02", 0},
        {"iso weeks, back, truncated", ageinweeksiso, "2000-01-15", "2000-01-01", -2},
        {"weeks, back", ageinweeks, "2000-01-02", "2000-01-01", -1},
        {"days", ageindays, "2000-01-01 23:59:59", "2000-01-02 00:00:00", 1},
        {"hours", ageinhours, "2000-01-01 00:00:00", "2000-01-01 05:59:59", 5},
        {"hours, swapped", ageinhours, "2000-01-01 05:59:59", "2000-01-01 00:00:00", -5},
        {"hours between", hoursbetween, "2000-01-01 05:59:59", "2000-01-01 00:00:00", 5},
        {"minutes across days", ageinminutes, "2000-01-01 23:59:30", "2000-01-02 00:01:29", 1},
        {"seconds", ageinseconds, "2000-01-01 00:00:00", "2000-01-02 00:00:01", 86401},
        // Across 1900 every day counts: the counts before 1900 go on below 0.
        {"days across 1900", ageindays, "1899-12-31", "1900-01-01", 1},
        {"days across 1900, long", ageindays, "1800-01-01", "1900-01-01", 36524},
        {"years across 1900", ageinyears, "1899-06-15", "1900-06-15", 1},
        {"hours across 1900", ageinhours, "1899-12-31 23:00:00", "1900-01-01 01:00:00", 2},
        {"weeks across 1900", ageinweeks, "1899-12-30", "1899-12-31", 1},  // Saturday to Sunday
        {"iso weeks across 1900", ageinweeksiso, "1899-12-25", "1900-01-01", 1},
        // Beyond the INTEGER range the count saturates; the between form of
        // the most negative value is the largest.
        {"seconds over 68 years", ageinseconds, "0001-01-01", "9999-12-31", INT_MAX},
        {"seconds over 68 years, back", ageinseconds, "9999-12-31", "0001-01-01", INT_MIN},
        {"seconds between, saturated", secondsbetween, "9999-12-31", "0001-01-01", INT_MAX},
        {"minutes over 4083 years", minutesbetween, "9999-12-31", "0001-01-01", INT_MAX},
        {"minutes within range", ageinminutes, "2000-01-01", "6000-01-01", 2103796800},
        {"hours, whole range", ageinhours, "0001-01-01", "9999-12-31 23:59:59", 87649415},
    };
    for (const auto& c : cases) {
        TS s = at(c.start), e = at(c.end);
        // Start is passed first, so an end before the start gives the negative ages of the table.
        EXPECT_EQ(take(c.f(&s, &e)), c.expected) << c.what << ": " << c.start << " to " << c.end;
    }
}

TEST(Ages, FractionsOfASecondPlayNoPart) {
    TS s = at("2000-01-01 10:00:00"), e = at("2000-01-01 10:00:01");
    // The time word counts ten-thousandths of a second, so 9999 stays within the same second. Only
    // 0.0001 s then separates the two moments, yet the result is 1, because whole seconds are
    // subtracted.
    s.timestamp_time += 9999;  // 10:00:00.9999
    EXPECT_EQ(take(ageinseconds(&s, &e)), 1);
    EXPECT_EQ(take(zeitdifferenz(&e, &s, "s")), 1.0);
}

TEST(Ages, DayCountGrowsByOnePerDayOverTheWholeRange) {
    // Every day the engine can hold, from 1 January 1 to 31 December 9999.
    const int first = at("0001-01-01").timestamp_date, last = at("9999-12-31").timestamp_date;
    // The loop stops after five wrong days; a general error would otherwise report millions of
    // failures.
    int wrong = 0;
    for (int day = first; day <= last && wrong < 5; ++day) {
        // The time word is 03:25:45.6789, an arbitrary moment that must not influence the day
        // count.
        TS ts{day, 123456789};
        // 15020 is the day number of 1 January 1900. The first day, number -678575, must therefore
        // give -693595.
        if (take(dtime(&ts)) != day - 15020) {
            ++wrong;
            ADD_FAILURE() << "day number " << day;
        }
    }
    TS y1900 = at("1900-01-01 18:00:00"), y2000 = at("2000-01-01 23:59:59");
    EXPECT_EQ(take(dtime(&y1900)), 0);
    // 100 years of 365 days plus the 24 leap days from 1904 to 1996; 1900 has none.
    EXPECT_EQ(take(dtime(&y2000)), 36524);
}

TEST(Ages, CountWeekdaysMatchesADayByDayCount) {
    TS mon = at("2000-01-03"), sun = at("2000-01-09");
    // Weekdays run from 1 for Monday to 7 for Sunday. 0 and 8 name no day and count nothing,
    // rather than giving null.
    int seven = 7, one = 1, zero = 0, eight = 8;
    EXPECT_EQ(take(countweekdays(&mon, &sun, &seven)), 1);
    EXPECT_EQ(take(countweekdays(&sun, &mon, &seven)), 1);
    // Both ends belong to the span, so a single day counts itself.
    EXPECT_EQ(take(countweekdays(&mon, &mon, &one)), 1);
    EXPECT_EQ(take(countweekdays(&mon, &mon, &zero)), 0);
    EXPECT_EQ(take(countweekdays(&mon, &mon, &eight)), 0);

    // Every pair of dates up to three weeks apart, from every weekday, in
    // both orders, against counting the days one by one (day number 0, 17
    // November 1858, was a Wednesday).
    const int base = at("1899-12-20").timestamp_date;
    // Seven starting days cover each weekday, and spans of 0 to 21 days cover whole weeks as well
    // as each remainder.
    for (int a = base; a < base + 7; ++a)
        for (int b = a; b < a + 22; ++b)
            for (int w = -1; w <= 9; ++w) {
                int expected = 0;
                for (int d = a; d <= b; ++d) {
                    // Day number 0 must give 3, Wednesday. For example 15020 + 3 = 15023, which
                    // leaves 1, a Monday. The remainder is valid here because these day numbers
                    // are positive.
                    int wday = (d + 3) % 7;  // 0 = Sunday
                    // Sunday is 0 in the remainder but 7 in the argument, so it is mapped before
                    // comparing. The w values -1, 0, 8 and 9 never match and expect 0.
                    if ((wday == 0 ? 7 : wday) == w) ++expected;
                }
                TS ta{a, 0}, tb{b, 0};
                EXPECT_EQ(take(countweekdays(&ta, &tb, &w)), expected) << a << ".." << b << " w" << w;
                EXPECT_EQ(take(countweekdays(&tb, &ta, &w)), expected) << b << ".." << a << " w" << w;
            }
}

TEST(Ages, WorkingDays) {
    struct {
        const char* start;
        const char* end;
        // Digits are applied from the last to the first. Each takes its weekday's count, both ends
        // included, off a running value above 0 and adds it otherwise. From 3 to 31 January with
        // INT_MAX, 28 days lose 4 for each of seven digits and reach 0; digit 1 then adds 5
        // Mondays and digit 2 takes 4 Tuesdays, leaving 1. A negative number excludes nothing.
        int excluded;
        int expected;
    } cases[] = {
        {"2000-01-03", "2000-01-08", 67, 4},  // Monday to Saturday
        {"2000-01-01", "2000-01-02", 67, 1},  // the Sunday brings it to 0, then the Saturday is added
        {"2000-01-03", "2000-01-08", 0, 5},
        {"2000-01-03", "2000-01-08", -67, 5},
        {"2000-01-03", "2000-01-17", 77, 10},  // a repeated digit applies again
        {"2000-01-03", "2000-01-17", 890, 14},  // digits that name no weekday
        {"2000-01-08", "2000-01-03", 67, -4},
        {"2000-01-03", "2000-01-31", INT_MAX, 1},  // digits 7 4 6 3 8 4 7 4, back to 0, then 1 and 2
    };
    for (const auto& c : cases) {
        TS s = at(c.start), e = at(c.end);
        EXPECT_EQ(take(ageinworkingdays(&s, &e, &c.excluded)), c.expected) << c.start << " " << c.end << " " << c.excluded;
    }
    TS s = at("2000-01-08"), e = at("2000-01-03");
    int ex = 67, lo = 0, on = 1, up = 3;
    // The age from the 8th back to the 3rd is -5 plus one Saturday, -4, and the between form drops
    // the sign.
    EXPECT_EQ(take(workingdaysbetween(&s, &e, &ex)), 4);
    // The bounds apply after the weekdays are taken off: 4 is cut to 3 here, and the -4 of the
    // reversed call is raised to 0.
    EXPECT_EQ(take(ageinworkingdaysthreshold(&e, &s, &lo, &on, &up, &on, &ex)), 3);
    EXPECT_EQ(take(ageinworkingdaysthreshold(&s, &e, &lo, &on, &up, &on, &ex)), 0);
}

TEST(Ages, ThresholdRule) {
    using Thr = int* (*)(const TS*, const TS*, const int*, const int*, const int*, const int*);
    struct {
        Thr f;
        const char* end;  // from 2000-01-01
        // A bound counts only while its switch is exactly 1; 2 and -1 leave it off. The lower
        // bound is tested first and ends the matter: -3 with bounds 0 and -10 becomes 0, not -10.
        int lower, lower_on, upper, upper_on;
        // In the null forms the bounds come before the test for a negative result. -3 raised to a
        // lower bound of 0 is returned as 0, while -10 raised only to -5 is still negative and
        // gives null.
        std::optional<int> expected;
    } cases[] = {
        {ageindaysthreshold, "2000-02-15", 0, 1, 30, 1, 30},
        {ageindaysthreshold, "1999-12-29", 0, 1, 30, 1, 0},
        {ageindaysthreshold, "2000-02-15", 0, 0, 30, 0, 45},
        {ageindaysthreshold, "1999-12-29", 0, 0, 30, 0, -3},
        {ageindaysthreshold, "1999-12-29", 0, 1, -10, 1, 0},  // the lower bound wins over a smaller upper
        {ageindaysthreshold, "2000-02-15", 0, 2, 30, -1, 45},  // only 1 switches on
        {ageindaysthresholdnull, "1999-12-22", -5, 1, 30, 1, std::nullopt},
        {ageindaysthresholdnull, "1999-12-29", 0, 1, 30, 1, 0},
        {ageindaysthresholdnull, "2000-02-15", 0, 1, 30, 1, 30},
        {ageinweeksthresholdnulliso, "2000-01-15", 0, 0, 1, 1, 1},
        {ageinhoursthreshold, "2000-01-01 05:59:59", 0, 0, 5, 1, 5},  // bounds compare the truncated hours
    };
    TS s = at("2000-01-01");
    for (const auto& c : cases) {
        TS e = at(c.end);
        EXPECT_EQ(take(c.f(&s, &e, &c.lower, &c.lower_on, &c.upper, &c.upper_on)), c.expected) << c.end;
    }
    TS e = at("2000-01-10");
    // The null form without bounds, for contrast: 9 days back gives null, 9 days forward gives 9.
    EXPECT_EQ(take(ageindaysnull(&e, &s)), std::nullopt);
    EXPECT_EQ(take(ageindaysnull(&s, &e)), 9);
}

TEST(Ages, NullInAnyArgumentGivesNull) {
    TS s = at("2000-01-01"), e = at("2000-01-10");
    int v[4] = {0, 1, 5, 1};
    // Each round makes one argument null: positions 0 and 1 are the timestamps, 2 to 5 the bounds
    // and their switches.
    for (int i = 0; i < 6; ++i) {
        // The pointer arrays are rebuilt in each round, so the null of the previous round does not
        // carry over.
        const TS* ts[2] = {&s, &e};
        const int* n[4] = {&v[0], &v[1], &v[2], &v[3]};
        if (i < 2) ts[i] = nullptr; else n[i - 2] = nullptr;
        EXPECT_EQ(ageindaysthresholdnull(ts[0], ts[1], n[0], n[1], n[2], n[3]), nullptr) << i;
        EXPECT_EQ(ageinworkingdaysthreshold(ts[0], ts[1], n[0], n[1], n[2], n[3], &v[0]), nullptr) << i;
    }
    // The excluded digits lie outside the loop's six positions and are checked on their own.
    EXPECT_EQ(ageinworkingdaysthreshold(&s, &e, &v[0], &v[1], &v[2], &v[3], nullptr), nullptr);
    EXPECT_EQ(yearsbetween(nullptr, &e), nullptr);
    EXPECT_EQ(workingdaysbetween(&s, &e, nullptr), nullptr);
    EXPECT_EQ(countweekdays(&s, nullptr, &v[1]), nullptr);
    EXPECT_EQ(zeitdifferenz(&s, &e, nullptr), nullptr);
    EXPECT_EQ(dtime(nullptr), nullptr);
}

TEST(Ages, Zeitdifferenz) {
    TS noon = at("2000-01-01 12:00:00"), midnight = at("2000-01-01 00:00:00");
    // The unit must be exactly one of the lower-case letters h, m, s or t. Other text gives 0.0
    // and not null; null is kept for null arguments.
    struct {
        const char* unit;
        double expected;
    } cases[] = {{"h", 12.0}, {"m", 720.0}, {"s", 43200.0}, {"t", 0.5},
                 {"H", 0.0},  {"x", 0.0},   {"hh", 0.0},    {"", 0.0}};
    for (const auto& c : cases) EXPECT_EQ(take(zeitdifferenz(&noon, &midnight, c.unit)), c.expected) << c.unit;
    EXPECT_EQ(take(zeitdifferenz(&midnight, &noon, "h")), -12.0);

    // Extended precision, unrounded: 1 hour in days is 1/24 to the last bit
    // of the extended format, and across 1900 the days are whole.
    TS one = at("2000-01-01 01:00:00");
    // The internal function is compared before its result is rounded to double. An intermediate
    // rounding to double, or a multiplication by a rounded 1/86400, could show up here.
    EXPECT_EQ(intern_zeitdifferenz(&one, &midnight, "t"), vx::extended(3600.0) / 86400.0);
    // Twelve hours across the boundary between day numbers 15019 and 15020: half a day, or 720
    // minutes.
    TS a = at("1899-12-31 18:00:00"), b = at("1900-01-01 06:00:00");
    EXPECT_EQ(take(zeitdifferenz(&b, &a, "t")), 0.5);
    EXPECT_EQ(take(zeitdifferenz(&b, &a, "m")), 720.0);
}

TEST(Ages, AnyInputIsSafe) {
    // The ends of both words of a timestamp, whatever they decode to, and the
    // ends of the INTEGER range in every integer argument.
    const TS stamps[] = {{INT_MIN, 0}, {INT_MIN, UINT32_MAX}, {INT_MAX, UINT32_MAX}, {0, 0},
                         {-678575, 0}, {2973483, 863999999}};
    // The order matters: ints[3] is 1 and serves below as the switch that turns the bounds on.
    const int ints[] = {INT_MIN, -1, 0, 1, 7, INT_MAX};
    // The null variants are left out of this list, because each result is required to hold a
    // value.
    const Age ages[] = {ageinyears, yearsbetween, ageinmonths, ageinweeks, weeksbetween, ageinweeksiso,
                        weeksbetweeniso, ageindays, ageinhours, hoursbetween, ageinminutes, minutesbetween,
                        ageinseconds, secondsbetween};
    for (const TS& a : stamps) {
        EXPECT_TRUE(take(dtime(&a)).has_value());
        for (const TS& b : stamps) {
            // Each ordered pair is tried, equal stamps included, so the differences run to both
            // extremes. Counts beyond the INTEGER range must saturate and still return a value.
            for (Age f : ages) EXPECT_TRUE(take(f(&a, &b)).has_value());
            for (const char* unit : {"h", "m", "s", "t"}) EXPECT_TRUE(take(zeitdifferenz(&a, &b, unit)).has_value());
            for (const int& n : ints) {
                // Nothing is expected of the values here; the calls just have to return. The null
                // threshold form may rightly give null, so has_value is not asked for.
                take(ageinworkingdays(&a, &b, &n));
                take(workingdaysbetween(&a, &b, &n));
                take(countweekdays(&a, &b, &n));
                take(ageinmonthsthresholdnull(&a, &b, &n, &ints[3], &n, &ints[3]));
                // n is bound, switch and digit list at once, so the bounds take part only in the
                // round where n is 1.
                take(ageinworkingdaysthreshold(&a, &b, &n, &n, &n, &n, &n));
            }
        }
    }
}

}  // namespace
