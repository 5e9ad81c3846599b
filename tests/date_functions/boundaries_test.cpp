// First and last days of weeks, months and quarters, in-process.
#include "calendar_fixture.h"

#include <gtest/gtest.h>

#include <climits>

using namespace caltest;

namespace {

// Checks the functions that map a timestamp to the first or last day of a week, month or quarter,
// and those that map a week number and year to a day. Two tables of twelve functions drive the
// tests, and expected dates are matched to them by index, so a table and its expectations must be
// changed together. Fixed dates pin down known cases, a sweep over four centuries compares the
// results with day-number arithmetic, and the last test feeds NULL and extreme arguments. Result
// buffers go through take, take_text, take_ts or drop, which release them.
struct Named {
    const char* name;
    TsToTs f;
};

// One token yields both the pointer and its spelling, so the name in a failure message cannot
// drift from the function called.
#define VX_NAMED(f) Named{#f, f}
// Pairs of first and last day for this, the previous and the next week: six for weeks from Sunday,
// then six for ISO weeks from Monday. The offsets in week_days of the sweep follow the same order.
const Named kWeekFunctions[] = {
    VX_NAMED(firstdayweek),        VX_NAMED(lastdayweek),        VX_NAMED(firstdaylastweek),
    VX_NAMED(lastdaylastweek),     VX_NAMED(firstdaynextweek),   VX_NAMED(lastdaynextweek),
    VX_NAMED(firstdayweekiso),     VX_NAMED(lastdayweekiso),     VX_NAMED(firstdaylastweekiso),
    VX_NAMED(lastdaylastweekiso),  VX_NAMED(firstdaynextweekiso), VX_NAMED(lastdaynextweekiso),
};
// The same pairing as above, first for months, then for quarters.
const Named kPeriodFunctions[] = {
    VX_NAMED(firstdaymonth),       VX_NAMED(lastdaymonth),        VX_NAMED(firstdaylastmonth),
    VX_NAMED(lastdaylastmonth),    VX_NAMED(firstdaynextmonth),   VX_NAMED(lastdaynextmonth),
    VX_NAMED(firstdayquarter),     VX_NAMED(lastdayquarter),      VX_NAMED(firstdaylastquarter),
    VX_NAMED(lastdaylastquarter),  VX_NAMED(firstdaynextquarter), VX_NAMED(lastdaynextquarter),
};
#undef VX_NAMED

// The day number of a result, which must be at 00:00:00.
int result_day(ISC_TIMESTAMP* p) {
    // A null result is reported by take and then counts as day 0, so the caller goes on with a
    // definite value.
    const ISC_TIMESTAMP t = take(p);
    EXPECT_EQ(t.timestamp_time, 0u) << text(t);
    return t.timestamp_date;
}
// Calls f at midnight of a given day number. The sweep uses it to apply a function to a day that
// another function returned.
int result_day(TsToTs f, int day_number) {
    const ISC_TIMESTAMP t{day_number, 0};
    return result_day(f(&t));
}

// Expected dates, in the order of kWeekFunctions / kPeriodFunctions.
void expect_dates(const Named (&functions)[12], const ISC_TIMESTAMP& t, const char* const (&dates)[12]) {
    // The parameter types admit only arrays of twelve. A list with fewer strings would still
    // compile and leave null pointers at its end, which std::string must not be given.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(take_ts(functions[i].f(&t)), std::string(dates[i]) + " 00:00:00")
            << functions[i].name << " of " << text(t);
}

}  // namespace

// The two kinds of week differ most on a Sunday, which opens one and closes the other: 8 March
// 2009 starts the week 8 to 14 March but ends the ISO week 2 to 8 March.
TEST(WeekBoundaries, ThursdaySaturdayAndSunday) {
    // Thursday 5 March 2009, and Sunday 8 March 2009: a Sunday ends its ISO
    // week, so all six ISO results are those of the Thursday before it.
    const char* const thursday[12] = {"2009-03-01", "2009-03-07", "2009-02-22", "2009-02-28",
                                      "2009-03-08", "2009-03-14", "2009-03-02", "2009-03-08",
                                      "2009-02-23", "2009-03-01", "2009-03-09", "2009-03-15"};
    // The time of day, down to its fraction, must vanish from the results, which are all expected
    // at midnight.
    expect_dates(kWeekFunctions, ts(2009, 3, 5, 14, 30, 15, 1234), thursday);
    const char* const sunday[12] = {"2009-03-08", "2009-03-14", "2009-03-01", "2009-03-07",
                                    "2009-03-15", "2009-03-21", "2009-03-02", "2009-03-08",
                                    "2009-02-23", "2009-03-01", "2009-03-09", "2009-03-15"};
    // The last second of the day must still count as Sunday and not round on into Monday.
    expect_dates(kWeekFunctions, ts(2009, 3, 8, 23, 59, 59), sunday);
    // Saturday 2 January 2010: the weeks reach back into 2009.
    const char* const saturday[12] = {"2009-12-27", "2010-01-02", "2009-12-20", "2009-12-26",
                                      "2010-01-03", "2010-01-09", "2009-12-28", "2010-01-03",
                                      "2009-12-21", "2009-12-27", "2010-01-04", "2010-01-10"};
    expect_dates(kWeekFunctions, ts(2010, 1, 2, 8), saturday);
}

// The dates cover a leap February, year changes in both directions and the 31st of a month. From
// 31 March 2009 the previous month must end on 28 February, so the day of the month must not be
// carried over into a shorter month.
TEST(PeriodBoundaries, MonthsAndQuarters) {
    struct Case {
        ISC_TIMESTAMP t;
        const char* dates[12];
    } cases[] = {
        {ts(2008, 2, 15, 12),
         {"2008-02-01", "2008-02-29", "2008-01-01", "2008-01-31", "2008-03-01", "2008-03-31", "2008-01-01",
          "2008-03-31", "2007-10-01", "2007-12-31", "2008-04-01", "2008-06-30"}},
        {ts(2009, 2, 15),
         {"2009-02-01", "2009-02-28", "2009-01-01", "2009-01-31", "2009-03-01", "2009-03-31", "2009-01-01",
          "2009-03-31", "2008-10-01", "2008-12-31", "2009-04-01", "2009-06-30"}},
        {ts(2009, 12, 15, 23, 59, 59, 9999),
         {"2009-12-01", "2009-12-31", "2009-11-01", "2009-11-30", "2010-01-01", "2010-01-31", "2009-10-01",
          "2009-12-31", "2009-07-01", "2009-09-30", "2010-01-01", "2010-03-31"}},
        {ts(2010, 1, 15),
         {"2010-01-01", "2010-01-31", "2009-12-01", "2009-12-31", "2010-02-01", "2010-02-28", "2010-01-01",
          "2010-03-31", "2009-10-01", "2009-12-31", "2010-04-01", "2010-06-30"}},
        {ts(2009, 3, 31),
         {"2009-03-01", "2009-03-31", "2009-02-01", "2009-02-28", "2009-04-01", "2009-04-30", "2009-01-01",
          "2009-03-31", "2008-10-01", "2008-12-31", "2009-04-01", "2009-06-30"}},
        {ts(2009, 5, 20),
         {"2009-05-01", "2009-05-31", "2009-04-01", "2009-04-30", "2009-06-01", "2009-06-30", "2009-04-01",
          "2009-06-30", "2009-01-01", "2009-03-31", "2009-07-01", "2009-09-30"}},
        {ts(2009, 8, 31),
         {"2009-08-01", "2009-08-31", "2009-07-01", "2009-07-31", "2009-09-01", "2009-09-30", "2009-07-01",
          "2009-09-30", "2009-04-01", "2009-06-30", "2009-10-01", "2009-12-31"}},
        {ts(2009, 11, 20),
         {"2009-11-01", "2009-11-30", "2009-10-01", "2009-10-31", "2009-12-01", "2009-12-31", "2009-10-01",
          "2009-12-31", "2009-07-01", "2009-09-30", "2010-01-01", "2010-03-31"}},
        // Before 1900 the month count from 1900 is negative.
        {ts(1850, 1, 10),
         {"1850-01-01", "1850-01-31", "1849-12-01", "1849-12-31", "1850-02-01", "1850-02-28", "1850-01-01",
          "1850-03-31", "1849-10-01", "1849-12-31", "1850-04-01", "1850-06-30"}},
    };
    for (const Case& c : cases) expect_dates(kPeriodFunctions, c.t, c.dates);
}

// Every day of four centuries: the boundaries by their defining properties,
// and the week-number functions as the inverse of the week numbers.
TEST(Boundaries, SweepFrom1800To2200) {
    // Day 0 is 17 November 1858, so the sweep starts with negative day numbers and passes through
    // zero, where division and remainder by truncation would go wrong.
    const int from = ts(1800, 1, 1).timestamp_date, to = ts(2200, 12, 31).timestamp_date;
    // The day loop ends once ten failures are counted; a systematic error would otherwise report
    // on more than 146,000 days.
    int failures = 0;
    for (int d = from; d <= to && failures < 10; ++d) {
        // The time counts in units of 1/10000 second. It is not zero, so the midnight check in
        // result_day shows that the functions drop it.
        const ISC_TIMESTAMP t{d, 360000000u};  // 10:00:00
        const std::tm tm = decode(t);
        // w is the number of days since Sunday, m since Monday. For a Sunday w is 0 and m is (0 +
        // 6) % 7 = 6; for a Monday they are 1 and 0.
        const int w = tm.tm_wday, m = (w + 6) % 7;
        // For a Thursday w is 4 and m is 3: its week runs from d - 4 to d + 2, its ISO week from d
        // - 3 to d + 3, and the neighbouring weeks lie 7 days off.
        const int week_days[12] = {d - w, d - w + 6, d - w - 7, d - w - 1, d - w + 7, d - w + 13,
                                   d - m, d - m + 6, d - m - 7, d - m - 1, d - m + 7, d - m + 13};
        for (int i = 0; i < 12; ++i)
            if (result_day(kWeekFunctions[i].f(&t)) != week_days[i]) {
                ADD_FAILURE() << kWeekFunctions[i].name << " of " << text(t);
                ++failures;
            }

        const int fm = result_day(firstdaymonth(&t)), lm = result_day(lastdaymonth(&t));
        const int fq = result_day(firstdayquarter(&t)), lq = result_day(lastdayquarter(&t));
        // If the day after lm is the first of a month, lm is the last of its own; no table of
        // month lengths is needed.
        const std::tm fmt = decode(day(fm)), lmt = decode(day(lm)), after_lm = decode(day(lm + 1));
        const std::tm fqt = decode(day(fq)), after_lq = decode(day(lq + 1));
        const bool month_ok = fm <= d && d <= lm && fmt.tm_mday == 1 && fmt.tm_mon == tm.tm_mon &&
                              lmt.tm_mon == tm.tm_mon && after_lm.tm_mday == 1;
        // Integer division finds the quarter's first month, counted from 0: August is 7, and 7 / 3
        // * 3 is 6, July. The longest quarter has 92 days, so lq - fq is at most 91.
        const bool quarter_ok = fq <= d && d <= lq && fqt.tm_mday == 1 && fqt.tm_mon % 3 == 0 &&
                                fqt.tm_mon == tm.tm_mon / 3 * 3 && after_lq.tm_mday == 1 &&
                                after_lq.tm_mon % 3 == 0 && lq - fq < 92;
        // Neighbouring periods must join without gap or overlap. For 15 March 2009 fm - 1 is 28
        // February, and the first day of that day's month must be what firstdaylastmonth returns.
        const bool neighbours_ok =
            result_day(lastdaylastmonth(&t)) == fm - 1 &&
            result_day(firstdaylastmonth(&t)) == result_day(firstdaymonth, fm - 1) &&
            result_day(firstdaynextmonth(&t)) == lm + 1 &&
            result_day(lastdaynextmonth(&t)) == result_day(lastdaymonth, lm + 1) &&
            result_day(lastdaylastquarter(&t)) == fq - 1 &&
            result_day(firstdaylastquarter(&t)) == result_day(firstdayquarter, fq - 1) &&
            result_day(firstdaynextquarter(&t)) == lq + 1 &&
            result_day(lastdaynextquarter(&t)) == result_day(lastdayquarter, lq + 1);

        const int kw = take(kalenderwoche(&t)), sunday_week = take(week(&t));
        // The ISO year can differ from the calendar year near 1 January: 2 January 2010 lies in
        // week 53 of 2009. It is therefore read from the first four characters of woyiso, while
        // the weeks from Sunday go with the calendar year.
        const int iso_year = std::atoi(take_text(woyiso(&t)).substr(0, 4).c_str()), y = tm.tm_year + 1900;
        const bool numbers_ok = result_day(firstdaykw(&kw, &iso_year)) == d - m &&
                                result_day(lastdaykw(&kw, &iso_year)) == d - m + 6 &&
                                result_day(firstdaywoy(&sunday_week, &y)) == d - w &&
                                result_day(lastdaywoy(&sunday_week, &y)) == d - w + 6;
        // The four groups are evaluated before this test, so the message can show each as 1 or 0.
        // A day adds at most one to the count here.
        if (!(month_ok && quarter_ok && neighbours_ok && numbers_ok)) {
            ADD_FAILURE() << text(t) << ": month " << month_ok << " quarter " << quarter_ok << " neighbours "
                          << neighbours_ok << " week numbers " << numbers_ok;
            ++failures;
        }
    }
}

// ISO week 1 is the one holding 4 January, while week 1 from Sunday holds 1 January. Numbers
// outside the year count on in steps of seven days: week 54 of 2009 starts 53 * 7 = 371 days after
// 29 December 2008, on 4 January 2010.
TEST(WeekNumbers, FirstAndLastDays) {
    struct Case {
        WeekToTs f;
        int week, year;
        const char* date;
    } cases[] = {
        {firstdaykw, 1, 2009, "2008-12-29"},  // 1 January a Thursday
        {firstdaykw, 1, 2010, "2010-01-04"},  // a Friday
        {firstdaykw, 1, 2011, "2011-01-03"},  // a Saturday
        {firstdaykw, 1, 2012, "2012-01-02"},  // a Sunday
        {firstdaykw, 1, 2007, "2007-01-01"},  // a Monday
        {lastdaykw, 53, 2009, "2010-01-03"},
        {lastdaykw, 1, 2009, "2009-01-04"},
        {firstdaywoy, 1, 2009, "2008-12-28"},
        {lastdaywoy, 1, 2009, "2009-01-03"},
        {firstdaywoy, 2, 2009, "2009-01-04"},
        {firstdaywoy, 1, 2012, "2012-01-01"},
        // Numbers outside the year go on into its neighbours.
        {firstdaykw, 0, 2009, "2008-12-22"},
        {firstdaykw, -1, 2009, "2008-12-15"},
        {firstdaykw, 54, 2009, "2010-01-04"},
        {firstdaykw, 105, 2009, "2010-12-27"},
        {firstdaywoy, 0, 2009, "2008-12-21"},
        {lastdaywoy, 54, 2000, "2001-01-06"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(take_ts(c.f(&c.week, &c.year)), std::string(c.date) + " 00:00:00") << c.week << "/" << c.year;
}

// SQL NULL in, SQL NULL out; any other argument gives some timestamp.
TEST(Boundaries, NullAndExtremeArguments) {
    for (const auto& n : kWeekFunctions) EXPECT_EQ(n.f(nullptr), nullptr) << n.name;
    for (const auto& n : kPeriodFunctions) EXPECT_EQ(n.f(nullptr), nullptr) << n.name;
    const WeekToTs numbers[] = {firstdaykw, lastdaykw, firstdaywoy, lastdaywoy};
    const int one = 1;
    for (auto f : numbers) {
        // One NULL argument is enough for a NULL result, whichever of the two it is.
        EXPECT_EQ(f(nullptr, &one), nullptr);
        EXPECT_EQ(f(&one, nullptr), nullptr);
    }
    // -678575 and 2973483 are 1 January of year 1 and 31 December 9999. The time 863999999 is the
    // last unit of a day; 0xFFFFFFFF lies far beyond it.
    for (int d : {INT_MIN, -1000000000, -678575, 0, 2973483, 1000000000, INT_MAX})
        for (ISC_TIME time : {0u, 863999999u, 0xFFFFFFFFu}) {
            const ISC_TIMESTAMP x{d, time};
            // No value is compared in these loops: the calls have to return, and their buffers are
            // released.
            for (const auto& n : kWeekFunctions) drop(n.f(&x));
            for (const auto& n : kPeriodFunctions) drop(n.f(&x));
        }
    // Seven times INT_MAX or INT_MIN does not fit an int, so these week numbers probe the
    // arithmetic for overflow.
    for (int a : {INT_MIN, -3550, -1, 0, 1, 53, 3550, INT_MAX})
        for (int b : {INT_MIN, -1, 0, 1, 1900, 9999, INT_MAX})
            for (auto f : numbers) drop(f(&a, &b));
}
