// Ages, differences and industrial minutes through the engine, where the
// declarations matter: TIME arguments, NULL bounds, the unit text, and day
// counts checked against the engine's own date arithmetic.
#include "engine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vxtest::Value;

vxtest::Database& db() { return vxtest::Database::shared(); }

// Ten thousand rows n = 0..9999.
const std::string kNumbers =
    "WITH d(i) AS (SELECT 0 FROM rdb$database UNION ALL SELECT 1 FROM rdb$database UNION ALL "
    "SELECT 2 FROM rdb$database UNION ALL SELECT 3 FROM rdb$database UNION ALL SELECT 4 FROM rdb$database "
    "UNION ALL SELECT 5 FROM rdb$database UNION ALL SELECT 6 FROM rdb$database UNION ALL "
    "SELECT 7 FROM rdb$database UNION ALL SELECT 8 FROM rdb$database UNION ALL SELECT 9 FROM rdb$database), "
    "n(n) AS (SELECT a.i + 10 * b.i + 100 * c.i + 1000 * e.i FROM d a, d b, d c, d e) ";

TEST(AgesSql, DayCountsAgreeWithTheEngineOverTheWholeCalendar) {
    // Dates every 365 days from 1 January 1, at varying times of day, against
    // DATEDIFF: the day counts grow by one per day before 1900 as after.
    auto r = db().row(kNumbers +
                      "SELECT COUNT(*), SUM(CASE WHEN dtime(t) = DATEDIFF(DAY FROM DATE '1900-01-01' TO CAST(t AS DATE)) "
                      "AND ageindays(t, TIMESTAMP '1900-01-01 12:00:00') = "
                      "DATEDIFF(DAY FROM CAST(t AS DATE) TO DATE '1900-01-01') "
                      "AND ageinweeksiso(t, TIMESTAMP '2000-01-01') = "
                      "TRUNC(DATEDIFF(DAY FROM CAST(t AS DATE) TO DATE '2000-01-01') / 7) "
                      "THEN 1 ELSE 0 END) FROM (SELECT DATEADD(MOD(n * 7919, 86400) SECOND TO "
                      "DATEADD(n * 365 DAY TO TIMESTAMP '0001-01-01 00:00:00')) AS t FROM n)");
    EXPECT_EQ(r[0], Value("10000"));
    EXPECT_EQ(r[1], Value("10000"));
}

TEST(AgesSql, ExtremesOfTheEngineRange) {
    EXPECT_EQ(db().value("ageinseconds(TIMESTAMP '0001-01-01', TIMESTAMP '9999-12-31 23:59:59')"),
              Value("2147483647"));
    EXPECT_EQ(db().value("secondsbetween(TIMESTAMP '9999-12-31 23:59:59', TIMESTAMP '0001-01-01')"),
              Value("2147483647"));
    EXPECT_EQ(db().value("ageinyears(TIMESTAMP '9999-12-31 23:59:59', TIMESTAMP '0001-01-01')"), Value("-9998"));
    EXPECT_EQ(db().value("dtime(TIMESTAMP '0001-01-01')"), Value("-693595"));
    EXPECT_EQ(db().value("zeitdifferenz(TIMESTAMP '9999-12-31 23:59:59', TIMESTAMP '0001-01-01', 's')"),
              Value("315537897599"));
    EXPECT_EQ(db().value("indminutesbetween(TIMESTAMP '0001-01-01', TIMESTAMP '9999-12-31 23:59:59')"),
              Value("2147483647"));
    EXPECT_EQ(db().value("ageinworkingdays(TIMESTAMP '0001-01-01', TIMESTAMP '9999-12-31', 2147483647)"),
              Value("0"));  // the running value reaches 0, then Mondays are added and Tuesdays taken
    EXPECT_EQ(db().value("countweekdays(TIMESTAMP '0001-01-01', TIMESTAMP '9999-12-31', -2147483648)"), Value("0"));
}

TEST(AgesSql, UnitText) {
    const char* a = "TIMESTAMP '2000-01-01 12:00:00', TIMESTAMP '2000-01-01 00:00:00'";
    struct {
        const char* unit;
        const char* expected;
    } cases[] = {{"'h'", "12"}, {"'m'", "720"}, {"'s'", "43200"}, {"'t'", "0.5"}, {"'H'", "0"},
                 {"'hh'", "0"}, {"''", "0"}, {"'ä'", "0"}, {"'h '", "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(db().value(std::string("zeitdifferenz(") + a + ", " + c.unit + ")"), Value(c.expected)) << c.unit;
    EXPECT_EQ(db().value(std::string("zeitdifferenz(") + a + ", CAST(NULL AS VARCHAR(1)))"), std::nullopt);
}

TEST(AgesSql, ShiftBoundsAsTimes) {
    const std::string span = "TIMESTAMP '2000-01-03 07:30:45', TIMESTAMP '2000-01-03 16:30:00'";
    EXPECT_EQ(db().value("indminutesbetweenthr(" + span + ", TIME '08:00:00', 1, TIME '16:00:00', 1)"), Value("798"));
    // The seconds and fraction of a bound are ignored.
    EXPECT_EQ(db().value("indminutesbetweenthr(" + span + ", TIME '08:00:59.9999', 1, TIME '16:00:30', 1)"),
              Value("798"));
    EXPECT_EQ(db().value("indminutesbetweenthr(" + span + ", TIME '08:00:00', 0, TIME '16:00:00', 1)"), Value("848"));
    EXPECT_EQ(db().value("indminutesbetweenthr(" + span + ", CAST(NULL AS TIME), 1, TIME '16:00:00', 1)"),
              std::nullopt);
    EXPECT_EQ(db().value("indminutesbetweenthr(" + span + ", TIME '08:00:00', 1, CAST(NULL AS TIME), 0)"),
              std::nullopt);
    // A bound may come from a column of type TIME as well.
    EXPECT_EQ(db().value("indminutesbetweenthr(TIMESTAMP '2000-01-03 07:00:00', TIMESTAMP '2000-01-04 17:00:00', "
                         "CAST('08:00' AS TIME), 1, CAST(TIMESTAMP '2020-05-05 16:00:00' AS TIME), 1)"),
              Value("3200"));
}

TEST(AgesSql, ShiftBoundsAsTimestampsMayBeNull) {
    const std::string span = "TIMESTAMP '2000-01-03 07:30:00', TIMESTAMP '2000-01-03 16:30:20'";
    const std::string eight = "TIMESTAMP '1999-12-31 08:00:00'", four = "TIMESTAMP '1999-12-31 16:00:00'";
    EXPECT_EQ(db().value("indminutesbetweenthrib(" + span + ", " + eight + ", 1, " + four + ", 1)"), Value("800"));
    // A NULL start bound is 00:00 and cuts nothing.
    EXPECT_EQ(db().value("indminutesbetweenthrib(" + span + ", NULL, 1, " + four + ", 1)"), Value("850"));
    // A NULL end bound is 00:00: the later end is cut to 00:00:20 of its
    // day, before the earlier end, so the span counts nothing.
    EXPECT_EQ(db().value("indminutesbetweenthrib(" + span + ", " + eight + ", 0, NULL, 1)"), Value("0"));
    EXPECT_EQ(db().value("indminutesbetweenthrib(TIMESTAMP '2000-01-03 07:30:00', TIMESTAMP '2000-01-04 16:30:20', " +
                         eight + ", 0, NULL, 1)"),
              Value("1650"));  // to 2000-01-04 00:00:20: 16 h 30 min 20 s
    EXPECT_EQ(db().value("indminutesbetweenthrib(" + span + ", NULL, 0, NULL, 0)"), Value("900"));
    EXPECT_EQ(db().value("indminutesbetweenthrib(" + span + ", " + eight + ", NULL, " + four + ", 1)"), std::nullopt);
    EXPECT_EQ(db().value("indminutesbetweenthrib(NULL, TIMESTAMP '2000-01-03 16:30:20', NULL, 0, NULL, 0)"),
              std::nullopt);
}

}  // namespace
