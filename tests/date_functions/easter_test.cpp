// Easter Sunday and the movable feasts, in-process.
#include "calendar_fixture.h"

#include <gtest/gtest.h>

#include <climits>

using namespace caltest;

namespace {

// Easter by the anonymous Gregorian algorithm (Meeus, Butcher), a
// computation independent of Gauss's century table.
std::string butcher(int y) {
    const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4, f = (b + 8) / 25, g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30, i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451, month = (h + l - 7 * m + 114) / 31,
              day = (h + l - 7 * m + 114) % 31 + 1;
    return text(ts(y, month, day));
}

}  // namespace

TEST(Easter, KnownDatesAcrossCenturies) {
    struct Case {
        int year;
        const char* date;
    } cases[] = {
        {1583, "1583-04-10"}, {1598, "1598-03-22"}, {1666, "1666-04-25"}, {1693, "1693-03-22"},
        {1734, "1734-04-25"}, {1761, "1761-03-22"}, {1818, "1818-03-22"}, {1886, "1886-04-25"},
        {1943, "1943-04-25"}, {1954, "1954-04-18"}, {1981, "1981-04-19"}, {2000, "2000-04-23"},
        {2008, "2008-03-23"}, {2009, "2009-04-12"}, {2024, "2024-03-31"}, {2038, "2038-04-25"},
        {2049, "2049-04-18"}, {2076, "2076-04-19"}, {2100, "2100-03-28"}, {2285, "2285-03-22"},
        // Two-digit years: 81 to 99 are 1981 to 1999, the rest 2000 to 2080.
        {9, "2009-04-12"},    {81, "1981-04-19"},   {80, "2080-04-07"},   {0, "2000-04-23"},
        {99, "1999-04-04"},
    };
    for (const Case& c : cases) EXPECT_EQ(take_ts(osterdatum(&c.year)), std::string(c.date) + " 00:00:00") << c.year;
}

// Gauss's table up to 2299 and its general rule from 2300 on give the
// Gregorian date in every year.
// (Up to 9999: beyond, the engine holds no dates and osterdatum answers SQL
// NULL.)
TEST(Easter, AgreesWithTheAnonymousAlgorithmFrom1583To9999) {
    int failures = 0;
    for (int y = 1583; y <= 9999 && failures < 10; ++y) {
        const std::string got = take_ts(osterdatum(&y)), want = butcher(y);
        if (got != want) {
            ADD_FAILURE() << y << ": " << got << ", expected " << want;
            ++failures;
        }
    }
}

TEST(Easter, MovableFeasts) {
    struct Case {
        IntToTs f;
        int year;
        const char* date;
    } cases[] = {
        {weiberfastnacht, 2009, "2009-02-19"}, {rosenmontag, 2009, "2009-02-23"},
        {karnevalsdienstag, 2009, "2009-02-24"}, {aschermittwoch, 2009, "2009-02-25"},
        {palmsonntag, 2009, "2009-04-05"},     {gruendonnerstag, 2009, "2009-04-09"},
        {karfreitag, 2009, "2009-04-10"},      {ostersamstag, 2009, "2009-04-11"},
        {ostermontag, 2009, "2009-04-13"},     {himmelfahrt, 2009, "2009-05-21"},
        {pfingstsonntag, 2009, "2009-05-31"},  {pfingstmontag, 2009, "2009-06-01"},
        {fronleichnam, 2009, "2009-06-11"},    {aschermittwoch, 2024, "2024-02-14"},
        {ostermontag, 2024, "2024-04-01"},     {fronleichnam, 2024, "2024-05-30"},
        // Across the year's turn and the leap day: Easter on 22 March.
        {weiberfastnacht, 1818, "1818-01-29"}, {rosenmontag, 2285, "2285-02-02"},
        {karfreitag, 2008, "2008-03-21"},      {ostersamstag, 2016, "2016-03-26"},
        {aschermittwoch, 2008, "2008-02-06"},  {weiberfastnacht, 2008, "2008-01-31"},
    };
    for (const Case& c : cases) EXPECT_EQ(take_ts(c.f(&c.year)), std::string(c.date) + " 00:00:00") << c.year;
}

TEST(Easter, NullAndExtremeYears) {
    const IntToTs all[] = {osterdatum,     weiberfastnacht, rosenmontag, karnevalsdienstag, aschermittwoch,
                           palmsonntag,    gruendonnerstag, karfreitag,  ostersamstag,      ostermontag,
                           himmelfahrt,    pfingstsonntag,  pfingstmontag, fronleichnam};
    for (auto f : all) EXPECT_EQ(f(nullptr), nullptr);
    for (int y : {INT_MIN, -2001, -1, 1, 101, 1582, 9999, 10000, 1000000, INT_MAX})
        for (auto f : all) {
            ISC_TIMESTAMP* p = f(&y);  // SQL NULL outside the engine's days
            if (p) EXPECT_EQ(p->timestamp_time, 0u) << y;
            drop(p);
        }
    const int after = 10000;
    EXPECT_EQ(osterdatum(&after), nullptr);
}
