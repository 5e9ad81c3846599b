// Construction and periods through the engine: DATE and TIME results, dates
// the engine cannot hold, the server's time zone, periods as CSTRING.
#include "engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using vxtest::Database;
using vxtest::Value;

Value v(const std::string& s) { return Value(s); }

TEST(ConstructionSql, ResultsTheEngineCanHold) {
    auto& db = Database::shared();
    auto r = db.row("SELECT encodedate(2001, 2, 29), encodedatenull(2001, 2, 29), encodetime(23, 59, 59), "
                    "encodetime(24, 0, 0), EXTRACT(WEEKDAY FROM encodedate(2024, 2, 29)) FROM rdb$database");
    EXPECT_EQ(r, (vxtest::Row{v("2001-03-01"), std::nullopt, v("23:59:59"), std::nullopt, v("4")}));
    // Beyond 31 December 9999 the engine would fail the statement: NULL.
    r = db.row("SELECT encodedate(10000, 1, 1), encodetimestamp(9999, 12, 32, 0, 0, 0), doubletodate(1e9), "
               "doubletodate(2973483.5) FROM rdb$database");
    EXPECT_EQ(r, (vxtest::Row{std::nullopt, std::nullopt, std::nullopt, v("9999-12-31 12:00:00")}));
    // A day number with a fraction of a second survives the round trip.
    EXPECT_EQ(db.value("doubletodate(datetodouble(TIMESTAMP '2024-02-29 13:14:15.1234'))"),
              v("2024-02-29 13:14:15.1234"));
}

TEST(ConstructionSql, ServerTimeZone) {
    auto& db = Database::shared();
    // The engine runs in this process: the functions see its TZ at each call.
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    auto r = db.row("SELECT utc2local(TIMESTAMP '2000-01-01 12:00:00'), utc2local(TIMESTAMP '2000-07-01 12:00:00'), "
                    "local2utc(TIMESTAMP '2000-07-01 14:00:00'), tzvalue_to_utc(), "
                    "datetostr(TIMESTAMP '2000-07-01 12:00:00', '%Z %s') FROM rdb$database");
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    EXPECT_EQ(r, (vxtest::Row{v("2000-01-01 13:00:00"), v("2000-07-01 14:00:00"), v("2000-07-01 12:00:00"), v("-1"),
                              v("CEST 962445600")}));
}

TEST(ConstructionSql, Periods) {
    auto& db = Database::shared();
    auto r = db.row("SELECT period2seconds('1:99:99'), period2seconds('1:2'), seconds2period(-2147483648), "
                    "subperiod('-2147483647:23:59:59', '2147483647:23:59:59') FROM rdb$database");
    EXPECT_EQ(r, (vxtest::Row{v("9639"), std::nullopt, v("-24855:03:14:08"), v("-4294967295:23:59:58")}));
}

}  // namespace
