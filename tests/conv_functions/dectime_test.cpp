// Decimal and industrial times of day: the rounding of seconds and minutes,
// and hours outside the day.
#include "timestamps.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

extern "C" {
// The tests call the conversion functions directly through the C prototypes declared here and
// compare the results with tables of expected values. One table turns timestamps into hours as a
// double, the other turns hours back into a clock time. Each row checks the dectime function and
// the indtime function side by side, since the first keeps the seconds and the second works in
// whole minutes. Results pass through own, directly or inside clock and value.
double* time2dectime(const ISC_TIMESTAMP*);
ISC_TIME* dectime2time(const double*);
double* time2indtime(const ISC_TIMESTAMP*);
ISC_TIME* indtime2time(const double*);
}

namespace {

using vxtest::own;
using vxtest::ts;

// A null result becomes the text "NULL", so one string comparison covers both outcomes. Day number
// 0 is only there because text formats a whole timestamp; substr(11) then drops the date and the
// space after it.
std::string clock(ISC_TIME* p) {
    auto o = own(p);
    if (!o) return "NULL";
    return vxtest::text(ISC_TIMESTAMP{0, *o}).substr(11);
}
// Null becomes NaN, which equals nothing, itself included, so an unexpected null fails the
// comparisons instead of passing as 0.
double value(double* p) {
    auto o = own(p);
    return o ? *o : std::numeric_limits<double>::quiet_NaN();
}

TEST(DecTime, ToDecimalAndIndustrial) {
    struct Case {
        ISC_TIMESTAMP t;
        double dec, ind;
    } cases[] = {
        {ts(2000, 1, 1, 12, 30), 12.5, 12.5},
        {ts(1900, 6, 6), 0, 0},
        {ts(2000, 1, 1, 18, 45, 36), 18.76, 18.76},  // 46 minutes
        {ts(2000, 1, 1, 12, 20), 12.0 + 1.0 / 3, 12.33},
        {ts(2000, 1, 1, 12, 20, 30), 12.0 + 20.5 / 60, 12.35},  // the half minute rounds up
        {ts(2000, 1, 1, 7, 59, 45), 7.0 + 59.75 / 60, 8},
        {ts(2000, 1, 1, 23, 59, 30), 23.0 + 59.5 / 60, 24},
        {ts(2000, 1, 1, 12, 0, 0, 5000), 12.0 + 0.5 / 3600, 12},  // the fraction counts only here
    };
    for (auto& c : cases) {
        EXPECT_NEAR(value(time2dectime(&c.t)), c.dec, 1e-12) << vxtest::text(c.t);
        // Minutes are rounded first, then the fraction is cut to two decimals: 18:45:36 has 45.6
        // minutes, taken as 46, and 46/60 = 0.7666 gives 18.76, not 18.77.
        EXPECT_DOUBLE_EQ(value(time2indtime(&c.t)), c.ind) << vxtest::text(c.t);
        // The date never matters.
        ISC_TIMESTAMP other = c.t;
        other.timestamp_date += 12345;
        EXPECT_EQ(value(time2dectime(&other)), value(time2dectime(&c.t)));
        EXPECT_EQ(value(time2indtime(&other)), value(time2indtime(&c.t)));
    }
    EXPECT_EQ(own(time2dectime(nullptr)), nullptr);
    EXPECT_EQ(own(time2indtime(nullptr)), nullptr);
}

TEST(DecTime, BackToClockTime) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double hours;
        const char *dec, *ind;
    } cases[] = {
        {12.5, "12:30:00", "12:30:00"},
        {1.5125, "01:30:45", "01:31:00"},
        {0.999999, "01:00:00", "01:00:00"},
        {12.33, "12:19:48", "12:20:00"},   // 19.8 minutes
        {12.345, "12:20:42", "12:21:00"},  // 20.7 minutes
        {0, "00:00:00", "00:00:00"},
        // Rounding up to 24:00:00 is midnight; outside the day is NULL.
        {23.9999, "00:00:00", "00:00:00"},
        {23.99, "23:59:24", "23:59:00"},
        {24, "NULL", "NULL"},
        {25.5, "NULL", "NULL"},
        {-0.5, "NULL", "NULL"},
        {1e300, "NULL", "NULL"},
        {nan, "NULL", "NULL"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(clock(dectime2time(&c.hours)), c.dec) << c.hours;
        // The same input can differ by function: 1.5125 hours is 1:30:45, which the industrial
        // form rounds to 1:31.
        EXPECT_EQ(clock(indtime2time(&c.hours)), c.ind) << c.hours;
    }
    EXPECT_EQ(clock(dectime2time(nullptr)), "NULL");
    EXPECT_EQ(clock(indtime2time(nullptr)), "NULL");
}

}  // namespace
