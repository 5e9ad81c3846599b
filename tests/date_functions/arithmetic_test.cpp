// Calendar arithmetic: the documented month and leap-day rules, and the
// seconds normaliser against plain day-number arithmetic.
#include "timestamps.h"
#include "vexal/date_functions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <random>
#include <vector>

extern "C" {
// The tests call the functions that add to a timestamp, first with tables of calendar cases and
// then with random input. The tables fix how month ends, leap days and the order of steps behave.
// Two randomised tests compare addseconds with separate calculations, one on plain day numbers and
// one that decodes, carries and encodes again. The last test covers amounts that wrap in 32 bits
// and results beyond the engine's calendar, which come back as null.
ISC_TIMESTAMP* addyear(const ISC_TIMESTAMP*, const int*);
ISC_TIMESTAMP* addmonth(const ISC_TIMESTAMP*, const int*);
ISC_TIMESTAMP* addweek(const ISC_TIMESTAMP*, const int*);
ISC_TIMESTAMP* addday(const ISC_TIMESTAMP*, const int*);
ISC_TIMESTAMP* addhour(const ISC_TIMESTAMP*, const int*);
ISC_TIMESTAMP* addminute(const ISC_TIMESTAMP*, const int*);
ISC_TIMESTAMP* addsecond(const ISC_TIMESTAMP*, const int*);
ISC_TIMESTAMP* incdate(const ISC_TIMESTAMP*, const int*, const int*, const int*);
ISC_TIMESTAMP* incdatetime(const ISC_TIMESTAMP*, const int*, const int*, const int*, const int*, const int*,
                           const int*);
}

namespace {

using vxtest::text;
using vxtest::ts;
using Unit = ISC_TIMESTAMP* (*)(const ISC_TIMESTAMP*, const int*);

// All the single-unit functions share one signature, so a row can pair any of them with a start,
// an amount and the expected text.
struct Case {
    const char* what;
    Unit fn;
    ISC_TIMESTAMP start;
    int amount;
    const char* expected;
};

// The two calendar steps treat a missing day differently: addyear moves 29 February on to 1 March,
// while addmonth cuts to the last day of the target month. The row with 24855 days marks the edge
// of the range: 24855 * 86400 = 2147472000 seconds still fits in an int, one day more does not.
TEST(Arithmetic, CalendarRules) {
    const Case cases[] = {
        {"leap day + 1 year", addyear, ts(2000, 2, 29, 10), 1, "2001-03-01 10:00:00"},
        {"leap day + 4 years", addyear, ts(2000, 2, 29, 10), 4, "2004-02-29 10:00:00"},
        {"leap day + 100 years", addyear, ts(2000, 2, 29, 10), 100, "2100-03-01 10:00:00"},
        {"end of January + 1 month", addmonth, ts(2001, 1, 31), 1, "2001-02-28 00:00:00"},
        {"into a leap February", addmonth, ts(2004, 1, 31), 1, "2004-02-29 00:00:00"},
        {"into April", addmonth, ts(2001, 3, 31), 1, "2001-04-30 00:00:00"},
        {"back into February", addmonth, ts(2001, 3, 31), -1, "2001-02-28 00:00:00"},
        {"over the year end", addmonth, ts(2001, 12, 31), 2, "2002-02-28 00:00:00"},
        {"13 months back", addmonth, ts(2001, 1, 15), -13, "1999-12-15 00:00:00"},
        {"before 1900", addmonth, ts(1850, 1, 31), 1, "1850-02-28 00:00:00"},
        {"before 1900, no move", addmonth, ts(1850, 2, 15), 0, "1850-02-15 00:00:00"},
        {"month count -1 is December 1899", addmonth, ts(1900, 1, 10), -1, "1899-12-10 00:00:00"},
        {"into the year 2000", addday, ts(1999, 12, 31, 23), 1, "2000-01-01 23:00:00"},
        {"a year back", addday, ts(1999, 12, 31, 23), -365, "1998-12-31 23:00:00"},
        {"the largest day count", addday, ts(2000, 1, 1), 24855, "2068-01-19 00:00:00"},
        {"the smallest day count", addday, ts(2000, 1, 1), -24855, "1931-12-14 00:00:00"},
        {"an hour back over a leap day", addhour, ts(2000, 3, 1, 0, 30), -1, "2000-02-29 23:30:00"},
        {"a second into the next day", addsecond, ts(2000, 5, 5, 23, 59, 59), 1, "2000-05-06 00:00:00"},
        {"-60 s borrows one minute", addsecond, ts(2000, 1, 1, 10), -60, "2000-01-01 09:59:00"},
        {"-61 s borrows two minutes", addsecond, ts(2000, 1, 1, 10), -61, "2000-01-01 09:58:59"},
        {"a minute back over the year end", addminute, ts(2000, 1, 1), -1, "1999-12-31 23:59:00"},
        {"weeks", addweek, ts(2000, 2, 25, 8), 1, "2000-03-03 08:00:00"},
        {"the fraction is dropped", addday, ts(2000, 1, 1, 12, 0, 0, 1234), 0, "2000-01-01 12:00:00"},
        {"the fraction is dropped (months)", addmonth, ts(2000, 1, 1, 12, 0, 0, 9999), 0, "2000-01-01 12:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.fn(&c.start, &c.amount)), c.expected) << c.what;
}

// Months and years are each cut to a valid day as they are applied: 2000-01-31 plus one month is
// 29 February 2000, and the year step then cuts it to 28 February 2001. The days are added to that
// date.
TEST(Arithmetic, IncdateOrderOfSteps) {
    struct {
        ISC_TIMESTAMP start;
        int days, months, years;
        const char* expected;
    } cases[] = {
        {ts(2000, 2, 29), 0, 0, 1, "2001-02-28 00:00:00"},  // 28 February, unlike addyear
        {ts(2000, 1, 31), 0, 1, 1, "2001-02-28 00:00:00"},  // 29 allowed in 2000, then cut
        {ts(2001, 1, 31), 1, 1, 0, "2001-03-01 00:00:00"},  // the month step comes first
    };
    for (const auto& c : cases) EXPECT_EQ(text(incdate(&c.start, &c.days, &c.months, &c.years)), c.expected);

    ISC_TIMESTAMP t = ts(2000, 2, 29, 12);
    int d = 1, mo = 0, y = 1, h = 1, mi = 1, s = 1;
    // One year gives 2001-02-28, one day gives 1 March, and the time grows by 1:01:01.
    EXPECT_EQ(text(incdatetime(&t, &d, &mo, &y, &h, &mi, &s)), "2001-03-01 13:01:01");
    // The time part is one sum: -1 h and +3600 s cancel.
    h = -1, s = 3600, d = 0, y = 0;
    // The sum is -3600 + 60 + 3600 = 60 seconds, so the date does not move. The minute still holds
    // 1 from the call above.
    EXPECT_EQ(text(incdatetime(&t, &d, &mo, &y, &h, &mi, &s)), "2000-02-29 12:01:00");
}

TEST(Arithmetic, NullArgumentsGiveNull) {
    ISC_TIMESTAMP t = ts(2000, 1, 1);
    int one = 1;
    for (Unit fn : {addyear, addmonth, addweek, addday, addhour, addminute, addsecond}) {
        EXPECT_EQ(fn(nullptr, &one), nullptr);
        EXPECT_EQ(fn(&t, nullptr), nullptr);
    }
    // One null among valid arguments is enough to make the whole result null.
    EXPECT_EQ(incdate(&t, &one, nullptr, &one), nullptr);
    EXPECT_EQ(incdatetime(&t, &one, &one, &one, &one, nullptr, &one), nullptr);
}

// The normaliser must agree with adding seconds to a plain count of seconds
// since the epoch of the day numbers, for any start and amount: this checks
// the carries, the borrows and the encoder's counting of days outside a month.
TEST(Arithmetic, NormaliserMatchesDayNumberArithmetic) {
    // The fixed seed repeats the same cases on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937_64 rng(20261222);
    // An int of seconds moves a date by at most about 68 years, so each result stays well inside
    // 0001 to 9999 and the loop may insist on a result that is not null.
    std::uniform_int_distribution<int> day(-21000, 125000);  // about 1801 to 2200
    std::uniform_int_distribution<unsigned> second(0, 86399);
    std::uniform_int_distribution<std::int64_t> amount(INT32_MIN + 86400, INT32_MAX - 86400);
    for (int i = 0; i < 20000; ++i) {
        // Every seventh start carries a fraction of 0.4321 s. The expected value loses it in the
        // division by 10000, so addseconds must drop it as well.
        ISC_TIMESTAMP start{day(rng), second(rng) * 10000u + (i % 7 == 0 ? 4321u : 0u)};
        // Every third amount is reduced to less than 200000 s, a little over two days, so that
        // short steps over a nearby midnight or month end occur often among the very large ones.
        int seconds = static_cast<int>(i % 3 == 0 ? amount(rng) % 200000 : amount(rng));
        std::int64_t total = std::int64_t{start.timestamp_date} * 86400 + start.timestamp_time / 10000 + seconds;
        // Rounds down, where C++ division would round toward 0. A total of -1 gives -(86400 /
        // 86400) = -1, the day before day 0, and -86400 gives -1 as well.
        std::int64_t d = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
        auto r = vxtest::own(addseconds(&start, seconds));
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->timestamp_date, d) << "start " << text(start) << " + " << seconds << " s";
        // As d was rounded down, the rest lies between 0 and 86399 seconds and is never negative,
        // as an unsigned time word requires.
        ASSERT_EQ(r->timestamp_time, static_cast<ISC_TIME>((total - d * 86400) * 10000))
            << "start " << text(start) << " + " << seconds << " s";
    }
}

// Within the engine's calendar the normaliser works on day numbers; that must
// give what the calendar gives (decode, carry the seconds into the day of
// month, encode), over the whole range, at its ends, and where the result
// leaves the range.
TEST(Arithmetic, DayNumberPathMatchesTheCalendar) {
    // The independent reference: a tm holds whole seconds only, so decoding drops the fraction
    // just as addseconds does.
    auto calendar = [](ISC_TIMESTAMP start, int seconds) {
        std::tm tm{};
        isc_decode_timestamp(&start, &tm);
        std::int64_t s = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec + std::int64_t{seconds};
        // Another way to round down: s = -1 gives 0 - 1 = -1, and s = -86400 also gives -1 and
        // leaves 0 seconds. Adding 1 before the division keeps whole negative days from slipping
        // one day too far.
        std::int64_t days = s >= 0 ? s / 86400 : -((-(s + 1)) / 86400) - 1;
        s -= days * 86400;
        // The day may now lie far outside its month, up to thousands of days either way. The
        // encoder has to count it on into the right month and year.
        tm.tm_mday = static_cast<int>(tm.tm_mday + days);
        tm.tm_hour = static_cast<int>(s / 3600);
        tm.tm_min = static_cast<int>(s / 60 % 60);
        tm.tm_sec = static_cast<int>(s % 60);
        ISC_TIMESTAMP r{};
        isc_encode_timestamp(&tm, &r);
        return r;
    };
    const ISC_DATE first = ts(1, 1, 1).timestamp_date, last = ts(9999, 12, 31).timestamp_date;
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int> day(first, last);
    std::uniform_int_distribution<unsigned> second(0, 86399);
    std::uniform_int_distribution<int> amount(-24855 * 86400, 24855 * 86400);
    // The first and last day of the calendar, each at its first and last moment, so that the
    // smallest step already decides between a date and NULL.
    std::vector<ISC_TIMESTAMP> starts = {{first, 0}, {first, 863999999}, {last, 0}, {last, 863999999}};
    for (int i = 0; i < 20000; ++i) starts.push_back({day(rng), second(rng) * 10000u + (i % 5 ? 0u : 9999u)});
    for (const ISC_TIMESTAMP& start : starts) {
        // The fixed amounts cover no move, one second each way, almost a day, a full day back and
        // the largest whole days an int can hold. The last amount is drawn afresh for each start.
        for (int seconds : {0, 1, -1, 86399, -86400, 24855 * 86400, -24855 * 86400, amount(rng)}) {
            auto r = vxtest::own(addseconds(&start, seconds));
            ISC_TIMESTAMP want = calendar(start, seconds);
            // The range is judged on the reference result, so the expected NULL does not depend on
            // the function under test. Without the continue the checks below would read through a
            // null pointer.
            if (!vx::in_engine_range(want.timestamp_date)) {  // beyond 0001 to 9999: SQL NULL
                ASSERT_EQ(r, nullptr) << text(start) << " + " << seconds << " s";
                continue;
            }
            ASSERT_NE(r, nullptr);
            ASSERT_EQ(r->timestamp_date, want.timestamp_date) << text(start) << " + " << seconds << " s";
            ASSERT_EQ(r->timestamp_time, want.timestamp_time) << text(start) << " + " << seconds << " s";
        }
    }
}

// Products outside 32 bits wrap as they always have; they must not be
// undefined behaviour (the sanitizer build checks) and still give a timestamp.
TEST(Arithmetic, OverflowingAmountsWrap) {
    ISC_TIMESTAMP t = ts(2000, 1, 1);
    int days = 30000;  // 30000 * 86400 wraps to -1702967296 seconds
    auto r = vxtest::own(addday(&t, &days));
    ASSERT_NE(r, nullptr);
    // 30000 * 86400 = 2592000000 fits in 32 unsigned bits; read as signed it is 2592000000 -
    // 4294967296 = -1702967296. Multiplying as int would overflow, which is undefined.
    std::int64_t wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(30000u * 86400u));
    std::int64_t total = std::int64_t{t.timestamp_date} * 86400 + wrapped;
    // Because of the wrap the date goes back: 30000 days forward lands on a day 19711 earlier.
    EXPECT_EQ(r->timestamp_date, total >= 0 ? total / 86400 : -((-total + 86399) / 86400));
    int big = INT32_MAX;
    // The values are not compared; each call only has to come through its overflow, and own takes
    // the result.
    for (Unit fn : {addweek, addday, addhour, addminute, addsecond}) vxtest::own(fn(&t, &big));
    int h = INT32_MAX, mi = INT32_MAX, s = INT32_MAX, zero = 0;
    vxtest::own(incdatetime(&t, &big, &zero, &zero, &h, &mi, &s));
    // Results outside the engine's days (0001-01-01 to 9999-12-31) are SQL
    // NULL: the engine would otherwise compute on with a meaningless date.
    int years = INT32_MAX;
    EXPECT_EQ(addyear(&t, &years), nullptr);
    EXPECT_EQ(addmonth(&t, &years), nullptr);
    ISC_TIMESTAMP last = ts(9999, 12, 31, 12), first = ts(1, 1, 1);
    int one = 1, minus_one = -1;
    EXPECT_EQ(addday(&last, &one), nullptr);
    // One second before the first midnight of the calendar is already outside it.
    EXPECT_EQ(addsecond(&first, &minus_one), nullptr);
    // The last day itself is still accepted: noon less one second stays on 31 December 9999.
    EXPECT_EQ(text(addsecond(&last, &minus_one)), "9999-12-31 11:59:59");
}

}  // namespace
