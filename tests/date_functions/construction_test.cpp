// Construction from numbers, floating day numbers and time-zone shifts: the
// range checks, the roll-over of days beyond the month, the engine's date
// range, rounding and carrying of fractions, and both seasons of a zone with
// summer time.
#include "timestamps.h"
#include "zone_env.h"
#include "vexal/date_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

extern "C" {
// Checks the functions that build dates and times from numbers, convert timestamps to and from
// floating day numbers, and shift them between UTC and local time. Results are turned into
// strings, with NULL as a word of its own, so one comparison covers both a value and SQL NULL.
// Tables list inputs beside expected text, and variants of a function run over the same rows. The
// time-zone tests first create a ScopedTz, which has to stay in scope during the calls that depend
// on it.
ISC_DATE* encodedate(const int*, const int*, const int*);
ISC_DATE* encodedatenull(const int*, const int*, const int*);
// Takes day, month, year, the reverse of encodedate, as the calls below show. All are pointers to
// int, so the compiler does not catch a mix-up.
ISC_TIMESTAMP* r_encodedate(const int*, const int*, const int*);
ISC_TIME* encodetime(const int*, const int*, const int*);
ISC_TIME* encodetimenull(const int*, const int*, const int*);
ISC_TIMESTAMP* encodetimestamp(const int*, const int*, const int*, const int*, const int*, const int*);
// Day, month and year are reversed against encodetimestamp, but hour, minute and second keep their
// order.
ISC_TIMESTAMP* r_encodedatetime(const int*, const int*, const int*, const int*, const int*, const int*);
double* timetodouble(const ISC_TIMESTAMP*);
double* datetodouble(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* doubletodate(const double*);
ISC_TIMESTAMP* doubletotime(const double*);
double* tzvalue_to_utc();
ISC_TIMESTAMP* local2utc(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* utc2local(const ISC_TIMESTAMP*);
}

namespace {

using vxtest::own;
using vxtest::text;
using vxtest::ts;

// Midnight is added to make a timestamp, and the first ten characters of its text are the date.
std::string date_text(ISC_DATE* p) {
    auto o = own(p);
    if (!o) return "NULL";
    ISC_TIMESTAMP t{*o, 0};
    return text(t).substr(0, 10);
}
// Any day would do, as the date and the space after it, eleven characters, are cut off.
std::string time_text(ISC_TIME* p) {
    auto o = own(p);
    if (!o) return "NULL";
    ISC_TIMESTAMP t{0, *o};
    return text(t).substr(11);
}
// std::to_string writes six decimals, so a quarter of a day reads 0.250000 and smaller differences
// do not show.
std::string dbl(double* p) {
    auto o = own(p);
    return o ? std::to_string(*o) : "NULL";
}

// Days 1 to 31 are accepted for every month. Where the month is shorter, encodedate counts on, so
// 31 February 2001 becomes 3 March, while encodedatenull gives NULL. Any other day or month gives
// NULL in both, as does a result outside years 1 to 9999.
TEST(Construction, Dates) {
    const int kMin = INT32_MIN, kMax = INT32_MAX;
    struct Case {
        int y, m, d;
        const char *plain, *null_variant;
    } cases[] = {
        {2001, 2, 29, "2001-03-01", "NULL"},
        {2000, 2, 29, "2000-02-29", "2000-02-29"},
        {2001, 4, 31, "2001-05-01", "NULL"},
        {2001, 2, 31, "2001-03-03", "NULL"},
        {1858, 11, 17, "1858-11-17", "1858-11-17"},
        {2001, 0, 1, "NULL", "NULL"},
        {2001, 13, 1, "NULL", "NULL"},
        {2001, 1, 0, "NULL", "NULL"},
        {2001, 1, 32, "NULL", "NULL"},
        // The engine's range of dates: 1 January 1 to 31 December 9999.
        {1, 1, 1, "0001-01-01", "0001-01-01"},
        {9999, 12, 31, "9999-12-31", "9999-12-31"},
        {9999, 12, 32, "NULL", "NULL"},
        {10000, 1, 1, "NULL", "NULL"},
        {0, 12, 31, "NULL", "NULL"},
        {kMax, 1, 1, "NULL", "NULL"},
        {kMin, 1, 1, "NULL", "NULL"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(date_text(encodedate(&c.y, &c.m, &c.d)), c.plain) << c.y << '-' << c.m << '-' << c.d;
        EXPECT_EQ(date_text(encodedatenull(&c.y, &c.m, &c.d)), c.null_variant) << c.y << '-' << c.m << '-' << c.d;
        // r_encodedate returns a timestamp, so it must give the plain variant's date at midnight.
        std::string as_ts = std::string(c.plain) == "NULL" ? "NULL" : std::string(c.plain) + " 00:00:00";
        EXPECT_EQ(text(r_encodedate(&c.d, &c.m, &c.y)), as_ts) << c.y << '-' << c.m << '-' << c.d;
    }
    int y = 2000, m = 1, d = 1;
    EXPECT_EQ(date_text(encodedate(nullptr, &m, &d)), "NULL");
    EXPECT_EQ(date_text(encodedatenull(&y, nullptr, &d)), "NULL");
    EXPECT_EQ(text(r_encodedate(&d, &m, nullptr)), "NULL");
}

// Times do not roll over as days do: hour 24, minute 60 and second 60 give NULL, in the plain and
// the null variant alike.
TEST(Construction, TimesAndTimestamps) {
    struct Case {
        int h, mi, s;
        const char* expected;
    } times[] = {{23, 59, 59, "23:59:59"}, {0, 0, 0, "00:00:00"}, {24, 0, 0, "NULL"},
                 {0, 60, 0, "NULL"},       {0, 0, 60, "NULL"},    {0, 0, -1, "NULL"},
                 {-1, 0, 0, "NULL"}};
    for (auto& c : times) {
        EXPECT_EQ(time_text(encodetime(&c.h, &c.mi, &c.s)), c.expected) << c.h << ':' << c.mi << ':' << c.s;
        EXPECT_EQ(time_text(encodetimenull(&c.h, &c.mi, &c.s)), c.expected) << c.h << ':' << c.mi << ':' << c.s;
    }
    // The day still rolls over beside a time, so 31 April at noon is 1 May at noon. 32 December
    // 9999 is NULL on either ground: the day is above 31, and the date would lie beyond the last
    // year.
    struct Stamp {
        int y, mo, d, h, mi, s;
        const char* expected;
    } stamps[] = {
        {2001, 4, 31, 12, 0, 0, "2001-05-01 12:00:00"},
        {1999, 12, 31, 23, 59, 59, "1999-12-31 23:59:59"},
        {1999, 12, 31, 24, 0, 0, "NULL"},
        {1999, 0, 31, 12, 0, 0, "NULL"},
        {9999, 12, 32, 0, 0, 0, "NULL"},
    };
    for (auto& c : stamps) {
        EXPECT_EQ(text(encodetimestamp(&c.y, &c.mo, &c.d, &c.h, &c.mi, &c.s)), c.expected) << c.expected;
        EXPECT_EQ(text(r_encodedatetime(&c.d, &c.mo, &c.y, &c.h, &c.mi, &c.s)), c.expected) << c.expected;
    }
    // 1 is valid in every position, so the NULL result can come only from the missing argument.
    int v = 1;
    EXPECT_EQ(text(encodetimestamp(&v, &v, &v, &v, &v, nullptr)), "NULL");
    EXPECT_EQ(time_text(encodetime(&v, nullptr, &v)), "NULL");
}

TEST(Construction, FloatingDayNumbers) {
    // The whole part is the day number and the fraction the share of the day gone by: 18:00 is
    // 0.75. timetodouble leaves the day out.
    ISC_TIMESTAMP six = ts(1970, 5, 5, 6), evening = ts(2000, 1, 1, 18);
    EXPECT_EQ(dbl(timetodouble(&six)), "0.250000");
    EXPECT_EQ(dbl(datetodouble(&evening)), "51544.750000");
    // The fraction counts forward from midnight before day 0 too: noon of day -1 is -1 + 0.5 =
    // -0.5.
    ISC_TIMESTAMP before = ts(1858, 11, 16, 12);
    EXPECT_EQ(dbl(datetodouble(&before)), "-0.500000");
    EXPECT_EQ(dbl(timetodouble(nullptr)), "NULL");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The whole day is found by rounding down, not towards zero: -678575.5 is noon of day -678576,
    // one day too early for a date, yet still a valid time. 1e300 has no fraction, so its time is
    // midnight. The value ending in .9999999999 lies about 9 microseconds before midnight, less
    // than half of the 1/10000 second unit, and so rounds up.
    struct Case {
        double x;
        const char *date, *time;
    } cases[] = {
        {51544.75, "2000-01-01 18:00:00", "1858-11-17 18:00:00"},
        {0.5, "1858-11-17 12:00:00", "1858-11-17 12:00:00"},
        {-0.5, "1858-11-16 12:00:00", "1858-11-17 12:00:00"},
        // A fraction that rounds up to a whole day: the next day's midnight
        // for a date, midnight for a time of day.
        {51544.9999999999, "2000-01-02 00:00:00", "1858-11-17 00:00:00"},
        {-678575.0, "0001-01-01 00:00:00", "1858-11-17 00:00:00"},
        {2973483.5, "9999-12-31 12:00:00", "1858-11-17 12:00:00"},
        {2973484.0, "NULL", "1858-11-17 00:00:00"},
        {-678575.5, "NULL", "1858-11-17 12:00:00"},
        {1e300, "NULL", "1858-11-17 00:00:00"},
        {nan, "NULL", "NULL"},
        {inf, "NULL", "NULL"},
        {-inf, "NULL", "NULL"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(text(doubletodate(&c.x)), c.date) << c.x;
        EXPECT_EQ(text(doubletotime(&c.x)), c.time) << c.x;
    }
    // Fractions of a second survive to 1/10000 s, both ways.
    ISC_TIMESTAMP frac = ts(2024, 2, 29, 13, 14, 15, 1234);
    // The wrapper keeps the double alive, as the next call reads it through its pointer. At this
    // size neighbouring doubles are less than a microsecond apart, which is fine enough for
    // 1/10000 second.
    auto d = own(datetodouble(&frac));
    EXPECT_EQ(text(doubletodate(d.get())), "2024-02-29 13:14:15.1234");
    EXPECT_EQ(text(doubletodate(nullptr)), "NULL");
}

using Zone = vxtest::ScopedTz;

TEST(TimeZones, Utc) {
    Zone z("UTC0");
    EXPECT_EQ(dbl(tzvalue_to_utc()), "0.000000");
    // Half a second is added to show that both shifts drop the fraction, even where the offset is
    // zero.
    ISC_TIMESTAMP t = ts(2000, 1, 1, 12, 0, 0, 5000);
    EXPECT_EQ(text(local2utc(&t)), "2000-01-01 12:00:00");
    EXPECT_EQ(text(utc2local(&t)), "2000-01-01 12:00:00");
    EXPECT_EQ(text(local2utc(nullptr)), "NULL");
}

// The zone is given once by name and once as a POSIX rule: standard time one hour ahead of UTC,
// summer time from the last Sunday in March to the last Sunday in October, ending at 03:00.
TEST(TimeZones, BothSeasonsOfCentralEurope) {
    for (const char* tz : {"Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
        Zone z(tz);
        // The value is what must be added to local standard time to reach UTC, in hours, so it is
        // negative east of Greenwich.
        EXPECT_EQ(dbl(tzvalue_to_utc()), "-1.000000") << tz;  // standard time, whatever the season
        struct Case {
            ISC_TIMESTAMP utc, local;
        } cases[] = {
            {ts(2000, 1, 1, 12), ts(2000, 1, 1, 13)},
            {ts(2000, 7, 1, 12), ts(2000, 7, 1, 14)},
            {ts(1999, 12, 31, 23, 30), ts(2000, 1, 1, 0, 30)},
            // Around the change to summer time (02:00 local becomes 03:00).
            {ts(2024, 3, 31, 0, 59, 59), ts(2024, 3, 31, 1, 59, 59)},
            {ts(2024, 3, 31, 1), ts(2024, 3, 31, 3)},
        };
        // Each pair is checked in both directions, which works only for local times that occur
        // exactly once.
        for (auto& c : cases) {
            EXPECT_EQ(text(utc2local(&c.utc)), text(c.local)) << tz << ' ' << text(c.utc);
            EXPECT_EQ(text(local2utc(&c.local)), text(c.utc)) << tz << ' ' << text(c.local);
        }
        // The hour skipped in spring reads as standard time, the hour that
        // occurs twice in autumn as its later (standard-time) instant.
        ISC_TIMESTAMP gap = ts(2024, 3, 31, 2, 30), twice = ts(2024, 10, 27, 2, 30);
        // Both times are taken as one hour ahead of UTC, so 02:30 becomes 01:30. Read as summer
        // time, the autumn one would be 00:30.
        EXPECT_EQ(text(local2utc(&gap)), "2024-03-31 01:30:00") << tz;
        EXPECT_EQ(text(local2utc(&twice)), "2024-10-27 01:30:00") << tz;
        // The engine's last day: local time would lie beyond it.
        ISC_TIMESTAMP last = ts(9999, 12, 31, 23);
        // One hour on from 23:00 would be midnight of 1 January 10000.
        EXPECT_EQ(text(utc2local(&last)), "NULL");
        ISC_TIMESTAMP first = ts(1, 1, 1, 0, 30);
        // The zone is ahead of UTC, so 00:30 on the first day would fall into the year before year
        // 1.
        EXPECT_EQ(text(local2utc(&first)), "NULL");
    }
}

// West of Greenwich the sign turns: noon UTC is 07:00 in winter and, with four hours' difference,
// 08:00 in summer.
TEST(TimeZones, UsEastern) {
    Zone z("America/New_York");
    EXPECT_EQ(dbl(tzvalue_to_utc()), "5.000000");
    ISC_TIMESTAMP winter = ts(2000, 1, 1, 12), summer = ts(2000, 7, 1, 12);
    EXPECT_EQ(text(utc2local(&winter)), "2000-01-01 07:00:00");
    EXPECT_EQ(text(utc2local(&summer)), "2000-07-01 08:00:00");
    ISC_TIMESTAMP summer_local = ts(2000, 7, 1, 8);
    EXPECT_EQ(text(local2utc(&summer_local)), "2000-07-01 12:00:00");
}

TEST(TimeZones, ConcurrentCallsKeepTheirOwnRecords) {
    // Shared broken-down records (localtime, gmtime) would let one thread's
    // result show up in another's.
    Zone z("Europe/Berlin");
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so no lock is needed, and the totals are read after
    // the threads have been joined.
    std::vector<int> wrong(4, 0);
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([i, &wrong] {
            // Even threads use January and odd ones July, each in its own year. A result taken
            // from another thread therefore differs in its text.
            ISC_TIMESTAMP utc = ts(2000 + i, i % 2 ? 7 : 1, 1, 12), local = ts(2000 + i, i % 2 ? 7 : 1, 1, i % 2 ? 14 : 13);
            for (int k = 0; k < 2000; ++k) {
                // A mismatch adds 1 to the thread's count, leaving a single comparison for the end
                // instead of thousands of checks inside the threads.
                wrong[i] += text(utc2local(&utc)) != text(local);
                wrong[i] += text(local2utc(&local)) != text(utc);
                wrong[i] += dbl(tzvalue_to_utc()) != "-1.000000";
            }
        });
    // The joins also come before z leaves its scope, so the zone stays set while the threads run.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
