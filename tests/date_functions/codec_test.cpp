// The codec's own decoding against the client library's, which it stands in
// for within the engine's calendar.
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

}  // namespace
