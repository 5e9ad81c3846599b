// Periods as text: reading like %d fields, writing with two-digit fields,
// and values beyond 32 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" {
int* period2seconds(const char*);
char* seconds2period(const int*);
char* addperiod(const char*, const char*);
char* subperiod(const char*, const char*);
}

namespace {

struct Free {
    void operator()(void* p) const { std::free(p); }
};
std::string str(char* p) {
    std::unique_ptr<char, Free> o(p);
    return o ? std::string(o.get()) : "NULL";
}
std::string num(int* p) {
    std::unique_ptr<int, Free> o(p);
    return o ? std::to_string(*o) : "NULL";
}

TEST(Periods, Reading) {
    struct Case {
        const char *text, *seconds;
    } cases[] = {
        {"1:00:00", "3600"},
        {"-1:02:03:04", "-93784"},
        {"0:25:00:00", "90000"},
        {"1:99:99", "9639"},
        {" 1: +2: 3", "3723"},    // blanks and a sign before a number
        {"1:2:3x", "3723"},       // characters after the last number
        {"-0:0:0", "0"},
        {"0:0:-0", "0"},          // -0 is not negative
        {"596523:14:07", "2147483647"},
        {"-596523:14:08", "-2147483648"},
        {"596523:14:08", "NULL"},  // beyond the INTEGER result
        {"2147483648:0:0", "NULL"},  // a field beyond 32 bits
        {"1:2", "NULL"},
        {"1:2:3:4:5", "NULL"},
        {"1:-2:3", "NULL"},
        {"--1:0:0:0", "NULL"},     // negative days
        {"", "NULL"},
        {"-", "NULL"},
        {"1 :2:3", "NULL"},        // the colon must follow the number
        {"1:2:", "NULL"},
        {"a:b:c", "NULL"},
        {"1:2:3x:", "NULL"},       // three colons, four fields wanted
    };
    for (auto& c : cases) EXPECT_EQ(num(period2seconds(c.text)), c.seconds) << '"' << c.text << '"';
    EXPECT_EQ(num(period2seconds(nullptr)), "NULL");
}

TEST(Periods, Writing) {
    struct Case {
        int seconds;
        const char* text;
    } cases[] = {
        {93784, "01:02:03:04"}, {0, "00:00:00"},          {-59, "-00:00:59"},
        {86400, "01:00:00:00"}, {8640000, "100:00:00:00"}, {86399, "23:59:59"},
        {INT32_MAX, "24855:03:14:07"}, {INT32_MIN, "-24855:03:14:08"},
    };
    for (auto& c : cases) EXPECT_EQ(str(seconds2period(&c.seconds)), c.text) << c.seconds;
    EXPECT_EQ(str(seconds2period(nullptr)), "NULL");
}

TEST(Periods, Arithmetic) {
    EXPECT_EQ(str(addperiod("23:00:00", "2:00:00")), "01:01:00:00");
    EXPECT_EQ(str(subperiod("1:00:00", "2:00:00")), "-01:00:00");
    EXPECT_EQ(str(subperiod("-1:02:03:04", "-1:02:03:04")), "00:00:00");
    EXPECT_EQ(str(addperiod("-1:00:00", "0:30:00")), "-00:30:00");
    // Beyond 32 bits the result is still exact.
    EXPECT_EQ(str(addperiod("24855:03:14:07", "0:0:1")), "24855:03:14:08");
    EXPECT_EQ(str(subperiod("-2147483647:23:59:59", "2147483647:23:59:59")), "-4294967295:23:59:58");
    EXPECT_EQ(str(addperiod("1:00:00", "1:2")), "NULL");
    EXPECT_EQ(str(subperiod("x", "1:00:00")), "NULL");
    EXPECT_EQ(str(addperiod(nullptr, "1:00:00")), "NULL");
    EXPECT_EQ(str(subperiod("1:00:00", nullptr)), "NULL");
}

}  // namespace
