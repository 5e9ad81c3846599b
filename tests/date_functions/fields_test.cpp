// Calendar fields, comparisons and the three week numberings, in-process.
#include "calendar_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>

using namespace caltest;

namespace {

// Runs the calendar functions directly on timestamps built by ts() and day(), and compares what
// comes back through value(), take(), take_text() or take_ts(). Fixed tables pin the dates where
// the week schemes part. A day-by-day sweep then sets the same functions against strftime and a
// count from the week's Wednesday. Further cases cover field ranges, comparisons, stripping, NULL
// arguments and day numbers outside the engine's calendar. The tests share nothing but the two
// day-number constants, so their order does not matter.
int value(int* p) { return take(p); }

// The day numbers of the engine's first and last days, 0001-01-01 and
// 9999-12-31 (day 0 is 17 November 1858).
constexpr int kFirstDay = -678575;
// Both ends count, so the calendar has 2973483 + 678575 + 1 = 3652059 days: 9999 years of 365 days
// plus 2424 leap days.
constexpr int kLastDay = 2973483;

}  // namespace

// Every week scheme on the days where they disagree most: around New Year.
TEST(Weeks, NewYearTable) {
    // week starts at 1 on 1 January and steps on Sundays, so 2000-12-31 reaches 54: 1 January
    // 2000, a Saturday, is a week by itself. woyyear and the year inside woyiso belong to the week
    // and may differ from y. Sunday 2012-12-30 opens week 1 of 2013 in the Sunday scheme but still
    // closes ISO week 52 of 2012.
    struct Case {
        int y, m, d, weekday, week, woyweek, woyyear;
        const char* woy;
        int kw;
        const char* woyiso;
    } cases[] = {
        {2005, 1, 1, 7, 1, 52, 2004, "200452", 53, "200453"},
        {2005, 1, 2, 1, 2, 1, 2005, "200501", 53, "200453"},
        {2008, 12, 28, 1, 53, 53, 2008, "200853", 52, "200852"},
        {2008, 12, 31, 4, 53, 53, 2008, "200853", 1, "200901"},
        {2009, 1, 1, 5, 1, 53, 2008, "200853", 1, "200901"},
        {2009, 1, 4, 1, 2, 1, 2009, "200901", 1, "200901"},
        {2010, 1, 3, 1, 2, 1, 2010, "201001", 53, "200953"},
        {2012, 1, 1, 1, 1, 1, 2012, "201201", 52, "201152"},
        {2012, 12, 30, 1, 53, 1, 2013, "201301", 52, "201252"},
        {2000, 12, 31, 1, 54, 1, 2001, "200101", 52, "200052"},
        {2020, 12, 31, 5, 53, 53, 2020, "202053", 53, "202053"},
    };
    for (const Case& c : cases) {
        // A time of day other than midnight shows that the time word has no influence on weekday
        // or week.
        const ISC_TIMESTAMP t = ts(c.y, c.m, c.d, 13, 14, 15);
        SCOPED_TRACE(text(t));
        EXPECT_EQ(value(dayofweek(&t)), c.weekday);
        EXPECT_EQ(value(week(&t)), c.week);
        EXPECT_EQ(value(weekofyear(&t)), c.woyweek);
        EXPECT_EQ(value(yearofyear(&t)), c.woyyear);
        EXPECT_EQ(take_text(woy(&t)), c.woy);
        EXPECT_EQ(value(kalenderwoche(&t)), c.kw);
        EXPECT_EQ(take_text(woyiso(&t)), c.woyiso);
    }
}

// Each scheme against an independent count over eight centuries:
//  - ISO weeks against glibc's strftime "%G%V";
//  - Sunday weeks against "%U" (weeks counted from the first Sunday), plus
//    one when 1 January is not a Sunday;
//  - the four-day rule by its definition: the week and its year are those of
//    the week's Wednesday, counted in whole weeks from that year's start.
TEST(Weeks, AgreeWithIndependentCountsFrom1600To2400) {
    const int from = ts(1600, 1, 1).timestamp_date, to = ts(2400, 12, 31).timestamp_date;
    int failures = 0;
    // Stops after ten bad days, so a rule that is wrong throughout does not print a message for
    // each of some 292,000 days.
    for (int n = from; n <= to && failures < 10; ++n) {
        const ISC_TIMESTAMP t = day(n);
        const std::tm tm = decode(t);
        // For these four-digit years "%G%V" gives six characters, such as 200453, which is why g +
        // 4 below is the week alone.
        char g[32], u[8];
        std::strftime(g, sizeof g, "%G%V", &tm);
        std::strftime(u, sizeof u, "%U", &tm);
        // Going back tm_yday days from today's weekday gives that of 1 January; adding 7 keeps the
        // remainder from going negative. For 2009-01-04, (0 - 3 + 7) % 7 = 4, a Thursday. %U is
        // then 01 and the expected week is 2.
        const bool jan1_sunday = (tm.tm_wday - tm.tm_yday % 7 + 7) % 7 == 0;
        // tm_wday counts from Sunday = 0, so this lands on the Wednesday of the same
        // Sunday-to-Saturday week, forwards or backwards. Thursday 2009-01-01 goes back to
        // 2008-12-31, whose tm_yday 365 gives 365 / 7 + 1 = 53, hence 200853.
        const std::tm wed = decode(day(n + 3 - tm.tm_wday));
        char w[32];
        std::snprintf(w, sizeof w, "%d%02d", wed.tm_year + 1900, wed.tm_yday / 7 + 1);

        const std::string iso = take_text(woyiso(&t));
        const int kw = value(kalenderwoche(&t));
        const int sunday_week = value(week(&t));
        const std::string four_day = take_text(woy(&t));
        const int wk = value(weekofyear(&t)), yr = value(yearofyear(&t));
        const bool ok = iso == g && kw == std::atoi(g + 4) && sunday_week == std::atoi(u) + (jan1_sunday ? 0 : 1) &&
                        four_day == w && wk == wed.tm_yday / 7 + 1 && yr == wed.tm_year + 1900;
        if (!ok) {
            ++failures;
            ADD_FAILURE() << text(t) << ": woyiso " << iso << " kw " << kw << " (strftime " << g << "), week "
                          << sunday_week << " (%U " << u << "), woy " << four_day << " " << wk << "/" << yr
                          << " (expected " << w << ")";
        }
    }
}

// millisecond returns the last argument of ts() unscaled, 1234 and not a value below 1000.
// dayofyear counts from 1 (31 + 28 + 5 = 64), r_yearday from 0.
TEST(Fields, ValuesOfATimestamp) {
    const ISC_TIMESTAMP t = ts(2009, 3, 5, 14, 30, 15, 1234);
    EXPECT_EQ(value(dayofmonth(&t)), 5);
    EXPECT_EQ(value(month(&t)), 3);
    EXPECT_EQ(value(year(&t)), 2009);
    EXPECT_EQ(value(hour(&t)), 14);
    EXPECT_EQ(value(minute(&t)), 30);
    EXPECT_EQ(value(second(&t)), 15);
    EXPECT_EQ(value(millisecond(&t)), 1234);
    EXPECT_EQ(value(dayofyear(&t)), 64);
    EXPECT_EQ(value(r_yearday(&t)), 63);

    // With the second at zero, the fraction must neither vanish nor carry into the second.
    const ISC_TIMESTAMP ten = ts(2009, 3, 5, 10, 0, 0, 1234);
    EXPECT_EQ(value(millisecond(&ten)), 1234);
    EXPECT_EQ(value(second(&ten)), 0);
}

// Three numberings of the same days: dayofweek runs 1 to 7 from Sunday, r_weekday 0 to 6 from
// Sunday, and r_dow 1 to 7 from Monday. Sunday is therefore 1, 0 and 7.
TEST(Fields, WeekdayNumberings) {
    // Sunday 8 March 2009 to Saturday 14 March 2009.
    for (int d = 8; d <= 14; ++d) {
        const ISC_TIMESTAMP t = ts(2009, 3, d);
        const int sunday0 = d - 8;
        EXPECT_EQ(value(dayofweek(&t)), sunday0 + 1) << d;
        EXPECT_EQ(value(r_weekday(&t)), sunday0) << d;
        EXPECT_EQ(value(r_dow(&t)), sunday0 == 0 ? 7 : sunday0) << d;
    }
}

TEST(Fields, DayOfYearAndQuarterAtTheirEnds) {
    struct Case {
        int y, m, d, yday, q;
    } cases[] = {
        {2008, 12, 31, 366, 4}, {2009, 12, 31, 365, 4}, {2000, 1, 1, 1, 1}, {2009, 3, 31, 90, 1},
        {2009, 4, 1, 91, 2},    {2009, 6, 30, 181, 2},  {2009, 7, 1, 182, 3}, {2009, 10, 1, 274, 4},
    };
    for (const Case& c : cases) {
        // The last second of the day must still count to that day, so nothing may round up to the
        // next one.
        const ISC_TIMESTAMP t = ts(c.y, c.m, c.d, 23, 59, 59);
        EXPECT_EQ(value(dayofyear(&t)), c.yday) << text(t);
        EXPECT_EQ(value(r_yearday(&t)), c.yday - 1) << text(t);
        EXPECT_EQ(value(quarter(&t)), c.q) << text(t);
    }
}

TEST(Fields, LeapYearsAndMonthLengths) {
    struct Case {
        int y, leap;
    } years[] = {{1900, 0}, {2000, 1}, {2004, 1}, {2100, 0}, {2023, 0}, {1600, 1}, {0, 1}, {-4, 1}, {-100, 0}};
    // The Gregorian rule carries on through year 0 and below: -4 is a leap year, -100 is not,
    // being divisible by 100 but not by 400.
    for (const Case& c : years) {
        EXPECT_EQ(value(r_isleapyear(&c.y)), c.leap) << c.y;
        // isleapyear takes a timestamp, and the engine's days begin in year 1, so the earlier
        // years go through r_isleapyear alone.
        if (c.y >= 1) {
            const ISC_TIMESTAMP t = ts(c.y, 7, 1);
            EXPECT_EQ(value(isleapyear(&t)), c.leap) << c.y;
        }
    }
    // A month outside 1 to 12 counts as 31 days, even at INT_MIN.
    struct Month {
        int m, y, days;
    } months[] = {{2, 1900, 28}, {2, 2000, 29}, {2, 2100, 28}, {2, 2024, 29}, {13, 2024, 31},
                  {0, 2024, 31}, {4, 2024, 30}, {11, 2024, 30}, {12, 2024, 31}, {INT_MIN, INT_MAX, 31}};
    for (const Month& c : months) {
        EXPECT_EQ(value(daysofmonth(&c.m, &c.y)), c.days) << c.m << "/" << c.y;
        // lastday takes the year first, daysofmonth the month first; both are int pointers, so the
        // compiler would not notice a swap.
        EXPECT_EQ(value(lastday(&c.y, &c.m)), c.days) << c.y << "/" << c.m;
    }
    // INT_MIN is -2147483648, divisible by 4 but not by 100, hence a leap year; INT_MAX is odd.
    for (int y : {INT_MIN, INT_MAX}) EXPECT_EQ(value(r_isleapyear(&y)), y == INT_MIN ? 1 : 0);
}

TEST(Compare, MaxAndMinKeepTheChosenBytes) {
    const ISC_TIMESTAMP early = ts(2009, 3, 5, 10, 0, 0, 1), late = ts(2009, 3, 5, 10, 0, 0, 9999);
    // Both argument orders must pick the same value. The two stamps differ only in their fraction,
    // so a comparison by whole seconds would fail here.
    for (auto [a, b] : {std::pair{early, late}, std::pair{late, early}}) {
        ISC_TIMESTAMP mx = take(maxdate(&a, &b)), mn = take(mindate(&a, &b));
        EXPECT_EQ(std::memcmp(&mx, &late, sizeof mx), 0) << text(mx);
        EXPECT_EQ(std::memcmp(&mn, &early, sizeof mn), 0) << text(mn);
    }
    // Days compare signed (before 1858 the day number is negative), time
    // words unsigned.
    const ISC_TIMESTAMP old = ts(1800, 1, 1), young = ts(1900, 1, 1);
    // Compared as unsigned, the negative day of 1800 would come out later than 1900.
    EXPECT_EQ(take(maxdate(&old, &young)).timestamp_date, young.timestamp_date);
    EXPECT_EQ(take(mindate(&young, &old)).timestamp_date, old.timestamp_date);
    // 0x80000000 is negative as a signed 32-bit number and would then lose to 1.
    const ISC_TIMESTAMP small{100, 1}, big{100, 0x80000000u};
    EXPECT_EQ(take(maxdate(&small, &big)).timestamp_time, 0x80000000u);
    EXPECT_EQ(take(mindate(&big, &small)).timestamp_time, 1u);
}

// equaldate looks at the day alone. equaldatetime goes down to the whole second: a and b differ in
// the fraction and still count as equal, though maxdate tells such stamps apart.
TEST(Compare, EqualDateAndEqualDateTime) {
    const ISC_TIMESTAMP morning = ts(2009, 3, 5, 0, 0), night = ts(2009, 3, 5, 23, 59),
                        next = ts(2009, 3, 6, 0, 0), a = ts(2009, 3, 5, 10, 0, 0, 1), b = ts(2009, 3, 5, 10, 0, 0, 9999),
                        c = ts(2009, 3, 5, 10, 0, 1);
    EXPECT_EQ(value(equaldate(&morning, &night)), 1);
    EXPECT_EQ(value(equaldate(&night, &next)), 0);
    EXPECT_EQ(value(equaldatetime(&a, &b)), 1);
    EXPECT_EQ(value(equaldatetime(&a, &c)), 0);
    EXPECT_EQ(value(equaldatetime(&morning, &night)), 0);
    const ISC_TIMESTAMP other_year = ts(2010, 3, 5, 10, 0, 0);
    EXPECT_EQ(value(equaldate(&a, &other_year)), 0);
}

TEST(Strip, DateAndTime) {
    const ISC_TIMESTAMP t = ts(2009, 3, 5, 14, 30, 15, 5000);
    // The time of day is kept on a fixed day, 1899-12-31, whatever the input's date was.
    EXPECT_EQ(take_ts(stripdate(&t)), "1899-12-31 14:30:15");
    EXPECT_EQ(take_ts(striptime(&t)), "2009-03-05 00:00:00");
    const ISC_TIMESTAMP old = ts(1, 1, 1, 23, 59, 59);
    EXPECT_EQ(take_ts(stripdate(&old)), "1899-12-31 23:59:59");
    EXPECT_EQ(take_ts(striptime(&old)), "0001-01-01 00:00:00");
}

// SQL NULL in, SQL NULL out, and no crash for any day number or time word:
// a corrupt value decodes to fields far outside their ranges.
TEST(Fields, NullAndExtremeArguments) {
    // Functions of one signature share a list, so one added here gets both the NULL check and the
    // extreme values below.
    const TsToInt ints[] = {dayofmonth, dayofweek, r_weekday, r_dow, dayofyear, r_yearday, month, quarter,
                            year, hour, minute, second, millisecond, isleapyear, week, weekofyear,
                            yearofyear, kalenderwoche};
    const TsToTs stamps[] = {stripdate, striptime};
    using TsToText = char* (*)(const ISC_TIMESTAMP*);
    const TsToText texts[] = {woy, woyiso};
    for (auto f : ints) EXPECT_EQ(f(nullptr), nullptr);
    for (auto f : stamps) EXPECT_EQ(f(nullptr), nullptr);
    for (auto f : texts) EXPECT_EQ(f(nullptr), nullptr);
    // Serves as a valid month and a valid year, leaving the null as the one reason for a NULL
    // result.
    const int two = 2;
    EXPECT_EQ(r_isleapyear(nullptr), nullptr);
    EXPECT_EQ(daysofmonth(nullptr, &two), nullptr);
    EXPECT_EQ(daysofmonth(&two, nullptr), nullptr);
    EXPECT_EQ(lastday(nullptr, &two), nullptr);
    EXPECT_EQ(lastday(&two, nullptr), nullptr);
    const ISC_TIMESTAMP t = ts(2009, 3, 5);
    EXPECT_EQ(maxdate(&t, nullptr), nullptr);
    EXPECT_EQ(mindate(nullptr, &t), nullptr);
    EXPECT_EQ(equaldate(&t, nullptr), nullptr);
    EXPECT_EQ(equaldatetime(nullptr, &t), nullptr);

    for (int d : {INT_MIN, INT_MIN + 1, -1000000000, kFirstDay - 1, kFirstDay, 0, kLastDay, kLastDay + 1,
                  1000000000, INT_MAX}) {
        // A day has 24 * 3600 * 10000 = 864000000 time units, so these are its first and last
        // unit, the first value past it and the largest word.
        for (ISC_TIME time : {0u, 863999999u, 864000000u, 0xFFFFFFFFu}) {
            const ISC_TIMESTAMP x{d, time};
            // The values are not compared: the point is that the call returns and its result can
            // be read.
            for (auto f : ints) take(f(&x));
            for (auto f : stamps) drop(f(&x));  // SQL NULL outside the engine's days
            // The bound leaves room for years far longer than four digits.
            for (auto f : texts) EXPECT_LT(take_text(f(&x)).size(), 32u);
            take(maxdate(&x, &t));
            take(mindate(&x, &t));
            take(equaldate(&x, &t));
            take(equaldatetime(&x, &t));
        }
    }
}

// The engine's first and last days keep sane fields.
TEST(Fields, FirstAndLastDayOfTheEngine) {
    const ISC_TIMESTAMP first = day(kFirstDay), last = day(kLastDay);
    EXPECT_EQ(text(first), "0001-01-01 00:00:00");
    EXPECT_EQ(text(last), "9999-12-31 00:00:00");
    EXPECT_EQ(value(year(&first)), 1);
    EXPECT_EQ(value(dayofweek(&first)), 2);  // a Monday
    EXPECT_EQ(value(kalenderwoche(&first)), 1);
    EXPECT_EQ(take_text(woyiso(&first)), "000101");
    // woy writes the year without padding, "1" and then "01", where woyiso pads it to four digits.
    EXPECT_EQ(take_text(woy(&first)), "101");
    EXPECT_EQ(value(dayofyear(&last)), 365);
    EXPECT_EQ(value(kalenderwoche(&last)), 52);  // a Friday
    EXPECT_EQ(take_text(woyiso(&last)), "999952");
    // 9999 begins on a Friday: (364 + 5) / 7 + 1 = 53, one more than the ISO week of the same day.
    EXPECT_EQ(value(week(&last)), 53);
}
