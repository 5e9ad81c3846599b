// Decimal and industrial times through the engine: TIME results stay within
// the day, so that the engine never fetches a time it cannot represent.
#include "engine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vxtest::Value;

Value v(const std::string& s) { return Value(s); }

TEST(DecTimeSql, TimesWithinTheDay) {
    auto& db = vxtest::Database::shared();
    auto r = db.row("SELECT dectime2time(23.9999), indtime2time(12.33), dectime2time(25.5), indtime2time(-1), "
                    "EXTRACT(HOUR FROM dectime2time(23.99)), time2indtime(TIMESTAMP '2000-01-01 07:59:45') "
                    "FROM rdb$database");
    EXPECT_EQ(r, (vxtest::Row{v("00:00:00"), v("12:20:00"), std::nullopt, std::nullopt, v("23"), v("8")}));
}

}  // namespace
