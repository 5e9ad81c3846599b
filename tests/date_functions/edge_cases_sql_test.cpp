// The edge cases of the date functions through the engine, as a user's
// statement sees them: each group is one SELECT of many calls, checked value
// by value. The in-process tests hold the finer cases; these show that the
// declarations carry every value to the client unchanged.
#include "engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vxtest::Value;

// One expected result of a group. The struct holds a bare pointer to its expression, so the text
// must outlive the call of check. String literals do so by themselves; the week test builds its
// texts at run time and has to keep them alive.
struct Case {
    const char* expr;
    // Results are compared as the text the client gets, so numbers are written the way they print
    // ("12.5", "-9"). SQL NULL is a missing value, which equals neither "0" nor an empty string.
    Value expected;  // std::nullopt: SQL NULL
};

// All cases of a group in one statement; a mismatch names its expression.
void check(const std::vector<Case>& cases) {
    // Two cases a and b become "SELECT a, b FROM rdb$database": the comma comes before every
    // expression but the first. The std::string around the expression is needed, since two
    // character pointers cannot be added. The list must not be empty, or the statement has no
    // columns and is not valid SQL.
    std::string select = "SELECT ";
    for (std::size_t i = 0; i < cases.size(); ++i) select += (i ? ", " : "") + std::string(cases[i].expr);
    // rdb$database is Firebird's one-row system table, so each function is called for a single
    // row. Column i of that row belongs to cases[i]. An SQL error in one expression fails the
    // whole group, as it is a single statement.
    const vxtest::Row row = vxtest::Database::shared().row(select + " FROM rdb$database");
    // A row of another length ends check here, before row[i] could read past its end. The
    // assertion leaves check and not the calling test, so nothing that relies on its success
    // should follow the call.
    ASSERT_EQ(row.size(), cases.size());
    // EXPECT_EQ carries on after a mismatch, so one run reports every wrong value of the group.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(row[i], cases[i].expected) << cases[i].expr;
}

const Value null = std::nullopt;

// Ages count completed units: one second short of the tenth anniversary gives 9. Backwards, a day
// earlier in the same year already gives -1, while 1990-06-16 seen from 2000-06-15 gives -9, as
// the tenth year back is not full. The between functions drop the sign, so both orders give 9.
// Weeks count crossed week starts: from Saturday 1 to Sunday 2 January 2000 a Sunday week begins,
// but no ISO week.
TEST(DateEdgeCasesSql, AgesAndIntervals) {
    // The last four arguments of ageindaysthreshold are a lower limit with its switch and an upper
    // limit with its switch. With both switches 1, 45 days are cut to 30 and -3 is raised to 0;
    // with 0 they pass unchanged. The values 2 and -1 do not switch a limit on either. If the
    // limits cross, the lower one wins for a short span: 1 day with limits 10 and 5 gives 10. In
    // countweekdays Monday is 1 and Sunday 7, both end days count, and 0 or 8 match no day.
    check({
        {"ageinyears(TIMESTAMP '2000-06-15 10:00:00', TIMESTAMP '2010-06-15 09:59:59')", "9"},
        {"ageinyears(TIMESTAMP '2000-06-15 10:00:00', TIMESTAMP '2010-06-15 10:00:00')", "10"},
        {"ageinyears(TIMESTAMP '2000-06-15', TIMESTAMP '2000-06-14')", "-1"},
        {"ageinyearsnull(TIMESTAMP '2000-06-15', TIMESTAMP '2000-06-14')", null},
        {"ageinyears(TIMESTAMP '2000-06-15', TIMESTAMP '1990-06-16')", "-9"},
        {"ageinyears(TIMESTAMP '2000-06-15', TIMESTAMP '1990-06-14')", "-10"},
        {"yearsbetween(TIMESTAMP '2000-06-15', TIMESTAMP '1990-06-16')", "9"},
        {"yearsbetween(TIMESTAMP '1990-06-16', TIMESTAMP '2000-06-15')", "9"},
        {"ageinmonths(TIMESTAMP '2001-01-31', TIMESTAMP '2001-02-28')", "0"},
        {"ageinmonths(TIMESTAMP '2001-01-31', TIMESTAMP '2001-03-01')", "1"},
        {"ageinmonths(TIMESTAMP '2000-06-15', TIMESTAMP '2000-05-16')", "0"},
        {"ageinmonths(TIMESTAMP '2000-06-15', TIMESTAMP '2000-06-14')", "-1"},
        {"ageinweeks(TIMESTAMP '2000-01-01', TIMESTAMP '2000-01-02')", "1"},
        {"ageinweeksiso(TIMESTAMP '2000-01-01', TIMESTAMP '2000-01-02')", "0"},
        {"ageindays(TIMESTAMP '2000-01-01', TIMESTAMP '2000-01-02')", "1"},
        {"dtime(TIMESTAMP '1900-01-01 23:59:59')", "0"},
        {"dtime(TIMESTAMP '2000-01-01 13:00:00')", "36524"},
        // Across 1900 the day counts go on growing by one a day.
        {"ageindays(TIMESTAMP '1899-12-31 23:00:00', TIMESTAMP '1900-01-01 01:00:00')", "1"},
        {"ageinhours(TIMESTAMP '1899-12-31 23:00:00', TIMESTAMP '1900-01-01 01:00:00')", "2"},
        {"ageindays(TIMESTAMP '1800-01-01', TIMESTAMP '1900-01-01')", "36524"},
        {"countweekdays(TIMESTAMP '2000-01-03', TIMESTAMP '2000-01-09', 7)", "1"},
        {"countweekdays(TIMESTAMP '2000-01-09', TIMESTAMP '2000-01-03', 7)", "1"},
        {"countweekdays(TIMESTAMP '2000-01-03', TIMESTAMP '2000-01-03', 1)", "1"},
        {"countweekdays(TIMESTAMP '2000-01-03', TIMESTAMP '2000-01-03', 0)", "0"},
        {"countweekdays(TIMESTAMP '2000-01-03', TIMESTAMP '2000-01-03', 8)", "0"},
        {"ageinworkingdays(TIMESTAMP '2000-01-03', TIMESTAMP '2000-01-08', 67)", "4"},
        {"ageinworkingdays(TIMESTAMP '2000-01-01', TIMESTAMP '2000-01-02', 67)", "1"},
        {"ageinworkingdays(TIMESTAMP '2000-01-01', TIMESTAMP '2000-01-09', 0)", "8"},
        {"workingdaysbetween(TIMESTAMP '2000-01-08', TIMESTAMP '2000-01-03', 67)", "4"},
        {"ageinhours(TIMESTAMP '2000-01-01 00:00:00', TIMESTAMP '2000-01-01 05:59:59')", "5"},
        {"ageinhours(TIMESTAMP '2000-01-01 05:59:59', TIMESTAMP '2000-01-01 00:00:00')", "-5"},
        {"hoursbetween(TIMESTAMP '2000-01-01 05:59:59', TIMESTAMP '2000-01-01 00:00:00')", "5"},
        {"ageindaysthreshold(TIMESTAMP '2000-01-01', TIMESTAMP '2000-02-15', 0, 1, 30, 1)", "30"},
        {"ageindaysthreshold(TIMESTAMP '2000-01-04', TIMESTAMP '2000-01-01', 0, 1, 30, 1)", "0"},
        {"ageindaysthreshold(TIMESTAMP '2000-01-01', TIMESTAMP '2000-02-15', 0, 0, 30, 0)", "45"},
        {"ageindaysthreshold(TIMESTAMP '2000-01-04', TIMESTAMP '2000-01-01', 0, 0, 30, 0)", "-3"},
        {"ageindaysthreshold(TIMESTAMP '2000-01-01', TIMESTAMP '2000-01-02', 10, 1, 5, 1)", "10"},
        {"ageindaysthreshold(TIMESTAMP '2000-01-01', TIMESTAMP '2000-01-02', 10, 2, 0, -1)", "1"},
        {"ageindaysthresholdnull(TIMESTAMP '2000-01-11', TIMESTAMP '2000-01-01', -5, 1, 30, 1)", null},
    });
}

// Three numberings meet here. "WEEK" gives number 1 to the days up to the first Saturday and
// starts a new week each Sunday, so the leap year 2000, which began on a Saturday, reaches 54. In
// the weekofyear, yearofyear and woy columns a Sunday week falls to the year that holds its
// Wednesday: 2012-12-30 is in week 1 of 2013, as that Wednesday is 2 January. The last two columns
// are ISO weeks, Monday to Sunday, which fall to the year of their Thursday.
TEST(DateEdgeCasesSql, WeekNumbersAtTheTurnOfTheYear) {
    // date, week, weekofyear, yearofyear, woy, kalenderwoche, woyiso
    struct Row {
        const char* date;
        const char *week, *weekofyear, *yearofyear, *woy, *kw, *woyiso;
    } table[] = {
        {"2005-01-01", "1", "52", "2004", "200452", "53", "200453"},
        {"2005-01-02", "2", "1", "2005", "200501", "53", "200453"},
        {"2008-12-28", "53", "53", "2008", "200853", "52", "200852"},
        {"2008-12-31", "53", "53", "2008", "200853", "1", "200901"},
        {"2009-01-01", "1", "53", "2008", "200853", "1", "200901"},
        {"2009-01-04", "2", "1", "2009", "200901", "1", "200901"},
        {"2010-01-03", "2", "1", "2010", "201001", "53", "200953"},
        {"2012-01-01", "1", "1", "2012", "201201", "52", "201152"},
        {"2012-12-30", "53", "1", "2013", "201301", "52", "201252"},
        {"2000-12-31", "54", "1", "2001", "200101", "52", "200052"},
        {"2020-12-31", "53", "53", "2020", "202053", "53", "202053"},
    };
    // Owns the texts that the cases point to. It is declared in the test's own scope so that it
    // still exists while check runs.
    std::vector<std::string> exprs;
    std::vector<Case> cases;
    for (const auto& r : table) {
        // Noon gives each timestamp a time part, so a function that let the time shift the day
        // would show up here.
        const std::string t = std::string("TIMESTAMP '") + r.date + " 12:00:00'";
        // This list and values below must keep the same order, because the loop pairs them by
        // index. A new function needs an entry in both, a field in Row and a higher loop bound.
        const char* functions[] = {"\"WEEK\"", "weekofyear", "yearofyear", "woy", "kalenderwoche", "woyiso"};
        const char* values[] = {r.week, r.weekofyear, r.yearofyear, r.woy, r.kw, r.woyiso};
        for (int i = 0; i < 6; ++i) {
            exprs.push_back(std::string(functions[i]) + "(" + t + ")");
            // The pointer stays empty for now. A later push_back can move the strings of exprs to
            // new storage, and a c_str() taken here could then point to freed memory.
            cases.push_back({nullptr, values[i]});
        }
    }
    // From here on exprs no longer grows, so the pointers stay valid. Both vectors got one element
    // per pass of the inner loop, 66 for the 11 dates, so equal indexes belong together.
    for (std::size_t i = 0; i < cases.size(); ++i) cases[i].expr = exprs[i].c_str();
    check(cases);
}

// The functions differ in where they start counting. Sunday 4 March 2012 is 1 for dayofweek, 0 for
// r_weekday and 7 for r_dow; the last day of a leap year is 366 for dayofyear and 365 for
// r_yearday. "MILLISECOND" returns the engine's ten-thousandths of a second, hence 1234 for .1234.
// stripdate, striptime and equaldatetime drop the fraction, while maxdate hands it back unchanged.
TEST(DateEdgeCasesSql, CalendarFields) {
    check({
        {"dayofweek(TIMESTAMP '2012-03-04')", "1"}, {"r_weekday(TIMESTAMP '2012-03-04')", "0"},
        {"r_dow(TIMESTAMP '2012-03-04')", "7"}, {"dayofweek(TIMESTAMP '2012-03-05')", "2"},
        {"r_weekday(TIMESTAMP '2012-03-05')", "1"}, {"r_dow(TIMESTAMP '2012-03-05')", "1"},
        {"dayofyear(TIMESTAMP '2012-12-31 23:59:59')", "366"}, {"r_yearday(TIMESTAMP '2012-12-31')", "365"},
        {"\"QUARTER\"(TIMESTAMP '2012-03-31 23:59:59')", "1"}, {"\"QUARTER\"(TIMESTAMP '2012-04-01')", "2"},
        {"\"QUARTER\"(TIMESTAMP '2012-12-31')", "4"},
        {"\"MILLISECOND\"(TIMESTAMP '2012-03-31 10:00:00.1234')", "1234"},
        {"\"SECOND\"(TIMESTAMP '2012-03-31 10:00:00.1234')", "0"},
        {"r_isleapyear(1900)", "0"}, {"r_isleapyear(2000)", "1"}, {"r_isleapyear(2004)", "1"},
        {"r_isleapyear(2100)", "0"}, {"daysofmonth(2, 1900)", "28"}, {"daysofmonth(2, 2000)", "29"},
        {"daysofmonth(13, 2000)", "31"}, {"lastday(2000, 2)", "29"},
        {"stripdate(TIMESTAMP '2009-03-05 14:30:15.5')", "1899-12-31 14:30:15"},
        {"striptime(TIMESTAMP '2009-03-05 14:30:15.5')", "2009-03-05 00:00:00"},
        {"equaldatetime(TIMESTAMP '2009-03-05 14:30:15.1', TIMESTAMP '2009-03-05 14:30:15.2')", "1"},
        {"equaldate(TIMESTAMP '2009-03-05 00:00', TIMESTAMP '2009-03-05 23:59')", "1"},
        {"maxdate(TIMESTAMP '2009-03-05 10:00:00.0001', TIMESTAMP '2009-03-05 09:00:00.9')",
         "2009-03-05 10:00:00.0001"},
    });
}

// Boundaries come back at midnight, for last days too, whatever the time of the argument. Stepping
// a month back from 31 March must end on 28 February and not spill into March. Week numbers count
// in sevens from week 1, so week 0 of 2009 is 2008-12-29 less 7 days, 22 December. For firstdaywoy
// week 1 is the Sunday week holding 1 January, which is not how woy numbers it.
TEST(DateEdgeCasesSql, PeriodBoundaries) {
    check({
        // Sunday 8 March 2009 ends the ISO week that began on 2 March.
        {"firstdayweekiso(TIMESTAMP '2009-03-08 23:59:59')", "2009-03-02 00:00:00"},
        {"lastdayweekiso(TIMESTAMP '2009-03-08 23:59:59')", "2009-03-08 00:00:00"},
        {"firstdaylastweekiso(TIMESTAMP '2009-03-08 23:59:59')", "2009-02-23 00:00:00"},
        {"lastdaylastweekiso(TIMESTAMP '2009-03-08 23:59:59')", "2009-03-01 00:00:00"},
        {"firstdaynextweekiso(TIMESTAMP '2009-03-08 23:59:59')", "2009-03-09 00:00:00"},
        {"lastdaynextweekiso(TIMESTAMP '2009-03-08 23:59:59')", "2009-03-15 00:00:00"},
        {"firstdayweek(TIMESTAMP '2010-01-02 08:00:00')", "2009-12-27 00:00:00"},
        {"firstdayweekiso(TIMESTAMP '2010-01-02 08:00:00')", "2009-12-28 00:00:00"},
        {"lastdayweekiso(TIMESTAMP '2010-01-02 08:00:00')", "2010-01-03 00:00:00"},
        {"lastdaymonth(TIMESTAMP '2008-02-15')", "2008-02-29 00:00:00"},
        {"lastdaymonth(TIMESTAMP '2009-02-15')", "2009-02-28 00:00:00"},
        {"firstdaynextmonth(TIMESTAMP '2009-12-15')", "2010-01-01 00:00:00"},
        {"lastdaynextmonth(TIMESTAMP '2009-12-15')", "2010-01-31 00:00:00"},
        {"firstdaylastmonth(TIMESTAMP '2010-01-15')", "2009-12-01 00:00:00"},
        {"lastdaylastmonth(TIMESTAMP '2010-01-15')", "2009-12-31 00:00:00"},
        {"lastdaylastmonth(TIMESTAMP '2009-03-31')", "2009-02-28 00:00:00"},
        {"firstdaylastquarter(TIMESTAMP '2009-02-20')", "2008-10-01 00:00:00"},
        {"lastdaylastquarter(TIMESTAMP '2009-02-20')", "2008-12-31 00:00:00"},
        {"firstdaynextquarter(TIMESTAMP '2009-11-20')", "2010-01-01 00:00:00"},
        {"lastdaynextquarter(TIMESTAMP '2009-11-20')", "2010-03-31 00:00:00"},
        {"firstdaykw(1, 2009)", "2008-12-29 00:00:00"}, {"firstdaykw(1, 2010)", "2010-01-04 00:00:00"},
        {"firstdaykw(1, 2012)", "2012-01-02 00:00:00"}, {"firstdaykw(1, 2011)", "2011-01-03 00:00:00"},
        {"lastdaykw(53, 2009)", "2010-01-03 00:00:00"}, {"firstdaykw(0, 2009)", "2008-12-22 00:00:00"},
        {"firstdaywoy(1, 2009)", "2008-12-28 00:00:00"}, {"lastdaywoy(1, 2009)", "2009-01-03 00:00:00"},
        {"firstdaywoy(2, 2009)", "2009-01-04 00:00:00"},
    });
}

// The expected feasts lie at fixed distances from Easter: in 2009, 12 April less 52 days is 19
// February, less 46 is 25 February, plus 39 is 21 May and plus 60 is 11 June. The years 1954 and
// 1981 are the exceptions to Gauss's rule, whose plain sum gives 25 and 26 April; both dates move
// a week earlier.
TEST(DateEdgeCasesSql, EasterAndFeasts) {
    check({
        {"osterdatum(2009)", "2009-04-12 00:00:00"}, {"osterdatum(2008)", "2008-03-23 00:00:00"},
        {"osterdatum(2024)", "2024-03-31 00:00:00"}, {"osterdatum(2000)", "2000-04-23 00:00:00"},
        {"osterdatum(2038)", "2038-04-25 00:00:00"}, {"osterdatum(1818)", "1818-03-22 00:00:00"},
        {"osterdatum(1954)", "1954-04-18 00:00:00"}, {"osterdatum(1981)", "1981-04-19 00:00:00"},
        {"osterdatum(9)", "2009-04-12 00:00:00"}, {"osterdatum(81)", "1981-04-19 00:00:00"},
        {"osterdatum(80)", "2080-04-07 00:00:00"}, {"osterdatum(0)", "2000-04-23 00:00:00"},
        {"osterdatum(99)", "1999-04-04 00:00:00"},
        // Beyond the table of century constants: the general rule.
        {"osterdatum(2300)", "2300-04-08 00:00:00"}, {"osterdatum(2400)", "2400-04-16 00:00:00"},
        {"weiberfastnacht(2009)", "2009-02-19 00:00:00"}, {"rosenmontag(2009)", "2009-02-23 00:00:00"},
        {"karnevalsdienstag(2009)", "2009-02-24 00:00:00"}, {"aschermittwoch(2009)", "2009-02-25 00:00:00"},
        {"palmsonntag(2009)", "2009-04-05 00:00:00"}, {"gruendonnerstag(2009)", "2009-04-09 00:00:00"},
        {"karfreitag(2009)", "2009-04-10 00:00:00"}, {"ostersamstag(2009)", "2009-04-11 00:00:00"},
        {"ostermontag(2009)", "2009-04-13 00:00:00"}, {"himmelfahrt(2009)", "2009-05-21 00:00:00"},
        {"pfingstsonntag(2009)", "2009-05-31 00:00:00"}, {"pfingstmontag(2009)", "2009-06-01 00:00:00"},
        {"fronleichnam(2009)", "2009-06-11 00:00:00"}, {"aschermittwoch(2024)", "2024-02-14 00:00:00"},
        {"ostermontag(2024)", "2024-04-01 00:00:00"}, {"fronleichnam(2024)", "2024-05-30 00:00:00"},
    });
}

TEST(DateEdgeCasesSql, NamesAndFormats) {
    check({
        {"cdowlonglang(TIMESTAMP '2012-03-04', 'pt')", "Domingo"},
        {"cdowlonglang(TIMESTAMP '2012-03-04', 'DE')", "Sonntag"},
        {"cdowlonglang(TIMESTAMP '2012-03-04', 'xx')", "???"},
        {"cdowshortlang(TIMESTAMP '2012-03-04', 'nl')", "Zond"},
        {"cdowshortlang(TIMESTAMP '2012-03-07', 'es')", "Mi\u00e9r"},
        {"cdowshortlang(TIMESTAMP '2012-03-04', 'de')", "So."},
        {"cdowshortlang(TIMESTAMP '2012-03-04', 'ie')", "D\u00e9 D"},
        {"cdowshortlang(TIMESTAMP '2012-03-04', 'e')", "???"},
        {"cmonthshortlang(TIMESTAMP '2012-07-01', 'fr')", "Jul"},
        {"'[' || cmonthshortlang(TIMESTAMP '2012-03-01', 'ie') || ']'", "[An ]"},
        {"cmonthshortlang(TIMESTAMP '2012-03-01', 'xx')", "???"},
        {"gformatd('yyy-hhh-DD', TIMESTAMP '2009-03-05')", "--DD"},
        {"gformatd('dd.mm.yyyy hh:nn:ss', TIMESTAMP '2009-03-05 07:08:09')", "05.03.2009 07:08:09"},
        {"gformatd('ddd', TIMESTAMP '2009-03-05')", "Don"},
        {"datetostrlang(TIMESTAMP '2012-03-05', '%a', 'fr')", "Lun"},
        {"datetostrlang(TIMESTAMP '2012-08-05', '%b', 'fr')", "Ao\u00fb"},
        {"datetostrlang(TIMESTAMP '2012-03-04', '%a', 'nl')", "Zondag"},
        {"datetostr(TIMESTAMP '2012-03-05 14:07:09', '%q %')", "%q %"},
        {"strtotime('9')", "09:00:00"}, {"strtotime('10')", "22:00:00"}, {"strtotime('')", "00:00:00"},
        {"strtotime('10::30AM')", "10:00:30"}, {"strtotime('12:00PM')", "12:00:00"},
        {"strtotime('14:30')", "02:30:00"}, {"strtotime('00:30')", "12:30:00"},
        {"strtotime('10:30pm')", "22:30:00"},
    });
}

// The encode functions treat a bad day differently: encodedatenull answers NULL for 31 April,
// while encodetimestamp rolls on to 1 May. The doubles count days from 1858-11-17, so 51544.75 is
// 18:00 on 2000-01-01, and -0.5 is noon of the day before the start. In a period the sign covers
// all fields: '-1:02:03:04' is -(86400 + 7200 + 180 + 4) = -93784 seconds. Hours above 23 carry
// over, so 25 hours are 90000 seconds.
TEST(DateEdgeCasesSql, ConstructionPeriodsAndIndustrialTimes) {
    // An industrial hour has 100 minutes. Times are first rounded to whole minutes: 29 seconds
    // give 0, but 30 seconds become one minute, 1.67 industrial minutes, and so 2. Likewise
    // 12:20:30 counts as 12:21 and gives 12.35. On the way back 0.33 hours are 19.8 minutes,
    // rounded to 20. Decimal times keep seconds: 1.5125 is 01:30:45, and 0.999999 rounds up to a
    // full hour.
    check({
        {"encodedatenull(2000, 2, 29)", "2000-02-29"}, {"encodedate(2001, 0, 1)", null},
        {"encodedate(2001, 13, 1)", null}, {"encodedate(2001, 1, 0)", null}, {"encodedate(2001, 1, 32)", null},
        {"encodedatenull(2001, 4, 31)", null}, {"encodetime(0, 0, -1)", null},
        {"encodetimestamp(2001, 4, 31, 12, 0, 0)", "2001-05-01 12:00:00"},
        {"r_encodedatetime(31, 12, 1999, 23, 59, 59)", "1999-12-31 23:59:59"},
        {"r_encodedate(31, 12, 1999)", "1999-12-31 00:00:00"},
        {"timetodouble(TIMESTAMP '1950-05-05 06:00:00')", "0.25"},
        {"datetodouble(TIMESTAMP '2000-01-01 18:00:00')", "51544.75"},
        {"doubletodate(51544.75)", "2000-01-01 18:00:00"}, {"doubletodate(0.5)", "1858-11-17 12:00:00"},
        {"doubletodate(-0.5)", "1858-11-16 12:00:00"}, {"doubletotime(51544.75)", "1858-11-17 18:00:00"},
        {"period2seconds('1:00:00')", "3600"}, {"period2seconds('-1:02:03:04')", "-93784"},
        {"period2seconds('0:25:00:00')", "90000"}, {"period2seconds('1:2:3:4:5')", null},
        {"period2seconds('1:-2:3')", null}, {"period2seconds('--1:0:0:0')", null}, {"period2seconds('')", null},
        {"period2seconds(' +1: 2: 3x')", "3723"},
        {"seconds2period(93784)", "01:02:03:04"}, {"seconds2period(0)", "00:00:00"},
        {"seconds2period(-59)", "-00:00:59"}, {"seconds2period(86400)", "01:00:00:00"},
        {"seconds2period(8640000)", "100:00:00:00"}, {"addperiod('23:00:00', '2:00:00')", "01:01:00:00"},
        {"subperiod('1:00:00', '2:00:00')", "-01:00:00"}, {"subperiod('5:06:07:08', '5:06:07:08')", "00:00:00"},
        {"indminutesbetween(TIMESTAMP '2000-01-03 08:00:00', TIMESTAMP '2000-01-03 09:00:00')", "100"},
        {"indminutesbetween(TIMESTAMP '2000-01-03 09:00:00', TIMESTAMP '2000-01-03 08:00:00')", "100"},
        {"indminutesbetween(TIMESTAMP '2000-01-03 08:00:00', TIMESTAMP '2000-01-03 08:00:29')", "0"},
        {"indminutesbetween(TIMESTAMP '2000-01-03 08:00:00', TIMESTAMP '2000-01-03 08:00:30')", "2"},
        {"indminutesbetween(TIMESTAMP '2000-01-03 08:00:00', TIMESTAMP '2000-01-03 08:59:00')", "98"},
        {"time2dectime(TIMESTAMP '2000-01-01 12:30:00')", "12.5"},
        {"time2dectime(TIMESTAMP '2000-01-01 00:00:00')", "0"},
        {"dectime2time(12.5)", "12:30:00"}, {"dectime2time(1.5125)", "01:30:45"},
        {"dectime2time(0.999999)", "01:00:00"},
        {"time2indtime(TIMESTAMP '2000-01-01 12:20:00')", "12.33"},
        {"time2indtime(TIMESTAMP '1900-01-01 12:20:30')", "12.35"},
        {"time2indtime(TIMESTAMP '2000-01-01 12:30:00')", "12.5"},
        {"indtime2time(12.5)", "12:30:00"}, {"indtime2time(12.33)", "12:20:00"},
        {"indtime2time(12.345)", "12:21:00"},
    });
}

}  // namespace
