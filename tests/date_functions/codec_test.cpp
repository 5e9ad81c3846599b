// The codec's own decoding and encoding against the client library's, which
// they stand in for within the engine's calendar.
#include "vexal/codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace {

// Every field of the broken-down time, tm_isdst and the rest included.
::testing::AssertionResult same_fields(const ISC_TIMESTAMP& ts) {
    std::tm want{};
    isc_decode_date(reinterpret_cast<const ISC_QUAD*>(&ts), &want);
    const std::tm got = vx::decode(&ts);
    if (std::memcmp(&want, &got, sizeof want) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "day " << ts.timestamp_date << " time " << ts.timestamp_time << ": client library " << want.tm_year
           << "-" << want.tm_mon << "-" << want.tm_mday << " " << want.tm_hour << ":" << want.tm_min << ":"
           << want.tm_sec << " wday " << want.tm_wday << " yday " << want.tm_yday << ", codec " << got.tm_year << "-"
           << got.tm_mon << "-" << got.tm_mday << " " << got.tm_hour << ":" << got.tm_min << ":" << got.tm_sec
           << " wday " << got.tm_wday << " yday " << got.tm_yday;
}

TEST(Codec, DecodesEveryDayOfTheEngineAsTheClientLibrary) {
    // Each day once, with a time of day that wanders through the whole day,
    // and the first and last instants of the day at the ends of the range.
    for (long long day = vx::kFirstEngineDay; day <= vx::kLastEngineDay; ++day) {
        const auto time = static_cast<ISC_TIME>((static_cast<unsigned long long>(day - vx::kFirstEngineDay) * 2654435761u) %
                                                vx::kTimeUnitsPerDay);
        ASSERT_TRUE(same_fields({static_cast<ISC_DATE>(day), time}));
    }
    for (ISC_DATE day : {vx::kFirstEngineDay, ISC_DATE{-1}, ISC_DATE{0}, ISC_DATE{15020}, vx::kLastEngineDay})
        for (ISC_TIME time : {0u, 9999u, 10000u, 863990000u, 863999999u}) EXPECT_TRUE(same_fields({day, time}));
}

TEST(Codec, ValuesOutsideTheEngineGoToTheClientLibrary) {
    // Corrupt values the engine never hands over still decode as the client
    // library decodes them, fields out of range and all.
    for (ISC_DATE day : {vx::kFirstEngineDay - 1, vx::kLastEngineDay + 1, ISC_DATE{-2147483647 - 1}, ISC_DATE{2147483647}})
        EXPECT_TRUE(same_fields({day, 0}));
    for (ISC_TIME time : {864000000u, 4294967295u}) EXPECT_TRUE(same_fields({51544, time}));
}

TEST(Codec, EncodesAsTheClientLibrary) {
    // Every month of every year, with days of month inside, at and beyond its
    // ends (counted on from the first of the month) and a wandering time.
    const int days[] = {-100000, -99999, -400, -32, -31, -1, 0, 1, 2, 15, 27, 28, 29, 30, 31, 32, 59, 60, 61, 365, 366,
                        367, 1000, 99999, 100000};
    unsigned k = 0;
    for (int year = 1; year <= 9999; ++year)
        for (int month = 0; month < 12; ++month)
            for (int mday : days) {
                std::tm tm{};
                tm.tm_year = year - 1900;
                tm.tm_mon = month;
                tm.tm_mday = mday;
                k = k * 1103515245u + 12345u;
                tm.tm_hour = static_cast<int>(k >> 8) % 24;
                tm.tm_min = static_cast<int>(k >> 13) % 60;
                tm.tm_sec = static_cast<int>(k >> 19) % 60;
                ISC_TIMESTAMP want{};
                isc_encode_date(&tm, reinterpret_cast<ISC_QUAD*>(&want));
                const ISC_TIMESTAMP got = vx::encode(tm);
                ASSERT_TRUE(want.timestamp_date == got.timestamp_date && want.timestamp_time == got.timestamp_time)
                    << year << "-" << month << "-" << mday << " " << tm.tm_hour << ":" << tm.tm_min << ":" << tm.tm_sec
                    << ": client library " << want.timestamp_date << "/" << want.timestamp_time << ", codec "
                    << got.timestamp_date << "/" << got.timestamp_time;
            }
    // The ends of the time of day, and a round trip through every day.
    for (long long day = vx::kFirstEngineDay; day <= vx::kLastEngineDay; ++day) {
        const ISC_TIMESTAMP ts{static_cast<ISC_DATE>(day), (day & 1) ? 863990000u : 0u};
        const ISC_TIMESTAMP back = vx::encode(vx::decode(&ts));
        ASSERT_EQ(back.timestamp_date, ts.timestamp_date);
        ASSERT_EQ(back.timestamp_time, ts.timestamp_time);
    }
}

TEST(Codec, FieldsOutsideItsRangeGoToTheClientLibrary) {
    // Months, years and times outside the ranges the codec computes itself
    // give what the client library gives.
    std::tm cases[] = {{}, {}, {}, {}, {}, {}};
    cases[0].tm_mon = 12;
    cases[1].tm_mon = -1;
    cases[2].tm_year = 10000 - 1900;
    cases[3].tm_year = -1900 - 100;  // year 0 once the 100 below is added
    cases[4].tm_hour = 24;
    cases[5].tm_sec = -1;
    for (std::tm& tm : cases) {
        tm.tm_year += 100;
        tm.tm_mday = 10;
        ISC_TIMESTAMP want{};
        isc_encode_date(&tm, reinterpret_cast<ISC_QUAD*>(&want));
        const ISC_TIMESTAMP got = vx::encode(tm);
        EXPECT_EQ(got.timestamp_date, want.timestamp_date);
        EXPECT_EQ(got.timestamp_time, want.timestamp_time);
    }
}

}  // namespace
