// Industrial minutes between two timestamps, in-process.
#include "vexal/date_functions.h"
#include "interval_fixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

using TS = ISC_TIMESTAMP;
extern "C" {
int* indminutesbetween(const TS*, const TS*);
int* indminutesbetweenthr(const TS*, const TS*, const ISC_TIME*, const int*, const ISC_TIME*, const int*);
int* indminutesbetweenthrib(const TS*, const TS*, const TS*, const int*, const TS*, const int*);
}

namespace {

using vxtest::intervals::at;
using vxtest::intervals::take;

ISC_TIME time_of_day(int h, int m, int s = 0) { return static_cast<ISC_TIME>(((h * 60 + m) * 60 + s) * 10000); }

TEST(IndMinutes, DependOnlyOnWholeClockMinutes) {
    struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"2000-01-03 08:00:00", "2000-01-03 09:00:00", 100},
        {"2000-01-03 09:00:00", "2000-01-03 08:00:00", 100},
        {"2000-01-03 08:00:00", "2000-01-03 08:00:29", 0},
        {"2000-01-03 08:00:00", "2000-01-03 08:00:30", 2},
        {"2000-01-03 08:00:00", "2000-01-03 08:03:00", 5},
        {"2000-01-03 08:00:00", "2000-01-03 08:45:00", 75},
        {"2000-01-03 08:00:00", "2000-01-03 08:59:00", 98},
        {"1899-12-31 23:30:00", "1900-01-01 00:15:00", 75},
        // Spans beyond 68 years are still counted; beyond the INTEGER range
        // the result stays at its largest value.
        {"0001-01-01 00:00:00", "0101-01-01 00:00:00", 87657600},
        {"0001-01-01 00:00:00", "9999-12-31 23:59:59", INT_MAX},
    };
    for (const auto& c : cases) {
        TS a = at(c.a), b = at(c.b);
        EXPECT_EQ(take(indminutesbetween(&a, &b)), c.expected) << c.a << " to " << c.b;
    }
    TS a = at("2000-01-03 08:00:00");
    EXPECT_EQ(indminutesbetween(&a, nullptr), nullptr);
    EXPECT_EQ(indminutesbetween(nullptr, &a), nullptr);
}

// Both bounded forms must agree: the TIME bounds, and timestamps of any date
// whose time of day is the bound.
struct BoundCase {
    const char* a;
    const char* b;
    int start_on, end_on;
    int expected;
};
const BoundCase kShift[] = {  // bounds 08:00 and 16:00
    {"2000-01-03 07:30:00", "2000-01-03 16:30:00", 1, 1, 800},
    {"2000-01-03 07:30:00", "2000-01-03 16:30:00", 0, 0, 900},
    {"2000-01-03 07:30:00", "2000-01-03 16:30:00", 1, 0, 850},
    {"2000-01-03 16:30:00", "2000-01-03 07:30:00", 1, 0, 850},  // order does not matter
    {"2000-01-03 07:30:00", "2000-01-03 16:30:00", 2, -1, 900},  // only 1 switches on
    {"2000-01-03 07:30:45", "2000-01-03 16:30:00", 1, 1, 798},  // 08:00:45 to 16:00:00
    {"2000-01-03 07:00:00", "2000-01-04 17:00:00", 1, 1, 3200},
    {"2000-01-03 09:00:00", "2000-01-03 15:00:00", 1, 1, 600},
    {"2000-01-03 08:00:00", "2000-01-03 16:00:59", 1, 1, 802},  // 16:00:59 is not after the 16:00 minute
    // Cuts that leave the later end before the earlier one: the span lay
    // outside the working day and counts nothing.
    {"2000-01-03 17:00:00", "2000-01-03 17:30:00", 0, 1, 0},
    {"2000-01-03 06:00:00", "2000-01-03 07:30:00", 1, 0, 0},
    {"2000-01-03 17:00:00", "2000-01-03 17:30:00", 0, 0, 50},
};

TEST(IndMinutes, BoundedByTimes) {
    const ISC_TIME start = time_of_day(8, 0, 30), end = time_of_day(16, 0, 45);  // seconds of a bound are ignored
    for (const auto& c : kShift) {
        TS a = at(c.a), b = at(c.b);
        EXPECT_EQ(take(indminutesbetweenthr(&a, &b, &start, &c.start_on, &end, &c.end_on)), c.expected)
            << c.a << " to " << c.b << " switches " << c.start_on << c.end_on;
    }
}

TEST(IndMinutes, BoundedByTimestamps) {
    const TS start = at("1850-07-01 08:00:30"), end = at("2100-01-01 16:00:45");
    for (const auto& c : kShift) {
        TS a = at(c.a), b = at(c.b);
        EXPECT_EQ(take(indminutesbetweenthrib(&a, &b, &start, &c.start_on, &end, &c.end_on)), c.expected)
            << c.a << " to " << c.b << " switches " << c.start_on << c.end_on;
    }
}

TEST(IndMinutes, NullArguments) {
    TS a = at("2000-01-03 07:30:15"), b = at("2000-01-03 16:30:00");
    const ISC_TIME t = time_of_day(8, 0);
    const TS bound = at("2000-01-01 16:00:00");
    int on = 1, off = 0;
    // The TIME form has no meaning for a missing bound.
    EXPECT_EQ(indminutesbetweenthr(&a, &b, nullptr, &on, &t, &on), nullptr);
    EXPECT_EQ(indminutesbetweenthr(&a, &b, &t, &on, nullptr, &on), nullptr);
    EXPECT_EQ(indminutesbetweenthr(&a, &b, &t, nullptr, &t, &on), nullptr);
    EXPECT_EQ(indminutesbetweenthr(nullptr, &b, &t, &on, &t, &on), nullptr);
    // The timestamp form takes a missing bound as 00:00: a start bound then
    // cuts nothing, an end bound cuts the later end to 00:00 and its seconds.
    EXPECT_EQ(take(indminutesbetweenthrib(&a, &b, nullptr, &on, &bound, &on)),
              take(indminutesbetweenthrib(&a, &b, nullptr, &off, &bound, &on)));
    EXPECT_EQ(take(indminutesbetweenthrib(&a, &b, nullptr, &on, &bound, &on)), 850);  // 07:30:15 to 16:00:00
    TS c = at("2000-01-03 00:00:00"), d = at("2000-01-04 09:10:20");
    EXPECT_EQ(take(indminutesbetweenthrib(&c, &d, &bound, &off, nullptr, &on)), 2400);  // to 04 00:00:20
    EXPECT_EQ(indminutesbetweenthrib(&a, &b, &bound, nullptr, &bound, &on), nullptr);
    EXPECT_EQ(indminutesbetweenthrib(&a, &b, &bound, &on, &bound, nullptr), nullptr);
    EXPECT_EQ(indminutesbetweenthrib(&a, nullptr, &bound, &on, &bound, &on), nullptr);
}

TEST(IndMinutes, AnyInputIsSafe) {
    const TS stamps[] = {{INT_MIN, 0}, {INT_MIN, UINT32_MAX}, {INT_MAX, UINT32_MAX}, {0, 0},
                         {-678575, 0}, {2973483, 863999999}};
    const ISC_TIME times[] = {0, 863999999, UINT32_MAX};
    const int switches[] = {INT_MIN, 1, INT_MAX};
    for (const TS& a : stamps)
        for (const TS& b : stamps) {
            EXPECT_GE(take(indminutesbetween(&a, &b)).value_or(-1), 0);
            for (std::size_t i = 0; i < 3; ++i)
                for (const int& on : switches) {
                    EXPECT_GE(take(indminutesbetweenthr(&a, &b, &times[i], &on, &times[2 - i], &on)).value_or(-1), 0);
                    EXPECT_GE(take(indminutesbetweenthrib(&a, &b, &stamps[i], &on, &stamps[5 - i], &on)).value_or(-1), 0);
                }
        }
}

}  // namespace
