// Calendar fields, week numbers and boundaries through the engine: the names
// that are reserved words, the ISO weeks against the engine's own EXTRACT,
// and results that fall outside the engine's range of dates.
#include "engine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

vxtest::Database& db() { return vxtest::Database::shared(); }

}  // namespace

// MONTH, YEAR, HOUR, MINUTE and SECOND are reserved words, and WEEK and
// MILLISECOND keywords that a bare call cannot use: the functions are
// declared and called quoted.
TEST(FieldsSql, ReservedNamesAreCallableQuoted) {
    auto r = db().row(
        "SELECT \"MONTH\"(t), \"YEAR\"(t), \"HOUR\"(t), \"MINUTE\"(t), \"SECOND\"(t), \"MILLISECOND\"(t), \"WEEK\"(t) "
        "FROM (SELECT TIMESTAMP '2009-03-05 14:30:15.1234' AS t FROM rdb$database)");
    EXPECT_EQ(r, (vxtest::Row{"3", "2009", "14", "30", "15", "1234", "10"}));
    EXPECT_EQ(db().value("\"YEAR\"(CAST(NULL AS TIMESTAMP))"), std::nullopt);
}

// Every day of four centuries: kalenderwoche and woyiso against EXTRACT(WEEK),
// and the first and last days of every ISO week by number.
TEST(FieldsSql, IsoWeeksOfFourCenturiesAgreeWithExtract) {
    auto r = db().row(R"(
        EXECUTE BLOCK RETURNS (days INTEGER, bad_week INTEGER, bad_text INTEGER, mondays INTEGER, bad_first INTEGER)
        AS
          DECLARE d DATE = DATE '1900-01-01';
          DECLARE t TIMESTAMP;
          DECLARE w INTEGER;
          DECLARE y INTEGER;
        BEGIN
          days = 0; bad_week = 0; bad_text = 0; mondays = 0; bad_first = 0;
          WHILE (d <= DATE '2299-12-31') DO
          BEGIN
            t = CAST(d AS TIMESTAMP) + 0.5;
            w = EXTRACT(WEEK FROM d);
            y = EXTRACT(YEAR FROM d - EXTRACT(WEEKDAY FROM d - 1) + 3);  -- the year of the week's Thursday
            days = days + 1;
            IF (kalenderwoche(t) IS DISTINCT FROM w) THEN bad_week = bad_week + 1;
            IF (woyiso(t) IS DISTINCT FROM LPAD(y, 4, '0') || LPAD(w, 2, '0')) THEN bad_text = bad_text + 1;
            IF (EXTRACT(WEEKDAY FROM d) = 1) THEN
            BEGIN
              mondays = mondays + 1;
              IF (firstdaykw(w, y) IS DISTINCT FROM CAST(d AS TIMESTAMP)
                  OR lastdaykw(w, y) IS DISTINCT FROM CAST(d + 6 AS TIMESTAMP)
                  OR firstdayweekiso(t + 6) IS DISTINCT FROM CAST(d AS TIMESTAMP)) THEN
                bad_first = bad_first + 1;
            END
            d = d + 1;
          END
          SUSPEND;
        END)");
    EXPECT_EQ(r, (vxtest::Row{"146097", "0", "0", "20871", "0"}));
}

// A result before 0001-01-01 or after 9999-12-31 is SQL NULL (the engine
// would refuse it when fetched, and compute on with a meaningless date inside
// an expression); every other boundary at the ends of the range works.
TEST(FieldsSql, BoundariesAtTheEndsOfTheEnginesRange) {
    EXPECT_EQ(db().value("firstdayweek(TIMESTAMP '0001-01-01')"), std::nullopt);
    EXPECT_EQ(db().value("EXTRACT(YEAR FROM osterdatum(2147483647))"), std::nullopt);
    EXPECT_EQ(db().value("firstdayweekiso(TIMESTAMP '0001-01-07 12:00:00')"), "0001-01-01 00:00:00");
    EXPECT_EQ(db().value("lastdayquarter(TIMESTAMP '9999-12-31 23:59:59.9999')"), "9999-12-31 00:00:00");
    EXPECT_EQ(db().value("firstdaykw(1, 1)"), "0001-01-01 00:00:00");
    EXPECT_EQ(db().value("firstdaykw(52, 9999)"), "9999-12-27 00:00:00");
    EXPECT_EQ(db().value("lastdaykw(52, 9999)"), std::nullopt);  // 2 January 10000
    EXPECT_EQ(db().value("addday(TIMESTAMP '9999-12-31', 1)"), std::nullopt);
    EXPECT_EQ(db().value("woyiso(TIMESTAMP '0001-01-01')"), "000101");
    EXPECT_EQ(db().row("SELECT firstdaykw(2147483647, -2147483648), osterdatum(-2147483648) FROM rdb$database"),
              (vxtest::Row{std::nullopt, std::nullopt}));
}
