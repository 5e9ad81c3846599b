// The name and format functions through the engine: a UTF-8 database and
// client receive every table character as the character it stands for, and
// the declared lengths carry the longest texts.
#include "engine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

vxtest::Database& db() { return vxtest::Database::shared(); }

TEST(NamesSql, CharactersReachAUtf8Client) {
    struct { const char* expr; const char* expect; } cases[] = {
        {"cdowlonglang(TIMESTAMP '2012-03-07 10:00:00', 'b1')", "Dimerc\u2019her"},  // the Breton apostrophe
        {"cdowlonglang(TIMESTAMP '2012-03-04 10:00:00', 'se')", "S\u00f6ndag"},
        {"cdowlonglang(TIMESTAMP '2012-03-06 10:00:00', 'is')", "\u00deri\u00f0judagur"},
        {"cdowshortlang(TIMESTAMP '2012-03-05 10:00:00', 'pt')", "2\u00aa"},
        {"cmonthlonglang(TIMESTAMP '2012-09-01 10:00:00', 'ie')", "Me\u00e1n F\u00f3mhair"},
        {"cmonthlonglang(TIMESTAMP '2012-02-01 10:00:00', 'b1')", "C'hwevrer"},
        {"cmonthshortlang(TIMESTAMP '2012-08-01 10:00:00', 'fr')", "Ao\u00fb"},
        {"datetostrlang(TIMESTAMP '2012-03-07 10:00:00', '%A \u2013 %B \u20ac', 'b1')", "Dimerc\u2019her \u2013 Meurzh \u20ac"},
        {"gformatd('dddd, d. mmmm yy \u00bb', TIMESTAMP '2009-03-05 10:00:00')", "Donnerstag, 5. M\u00e4rz 09 \u00bb"},
    };
    for (const auto& c : cases) EXPECT_EQ(db().value(c.expr), std::optional<std::string>(c.expect)) << c.expr;
}

TEST(NamesSql, LanguageCodesAreBytes) {
    // A code in any script is accepted and simply not known.
    EXPECT_EQ(db().value("cdowlonglang(TIMESTAMP '2012-03-04 10:00:00', '\u0434\u0435')"), "???");
    EXPECT_EQ(db().value("cmonthshortlang(TIMESTAMP '2012-06-04 10:00:00', 'FR')"), "Jui");
    EXPECT_EQ(db().value("cmonthshortlang(TIMESTAMP '2012-06-04 10:00:00', 'fr')"), "Jun");
}

TEST(NamesSql, DefaultLanguageTwins) {
    auto r = db().row(
        "SELECT cdowlong(d) = cdowlonglang(d, oslanguage()), cdowshort(d) = cdowshortlang(d, oslanguage()),"
        " cmonthlong(d) = cmonthlonglang(d, oslanguage()), cmonthshort(d) = cmonthshortlang(d, oslanguage())"
        " FROM (SELECT TIMESTAMP '2012-06-03 10:00:00' AS d FROM rdb$database)");
    for (const auto& v : r) EXPECT_EQ(v, std::optional<std::string>("TRUE"));
}

TEST(NamesSql, LongTexts) {
    // The longest format the declaration takes, and its output.
    EXPECT_EQ(db().value("CHAR_LENGTH(gformatd(RPAD('', 4095, 'dddd '), TIMESTAMP '2009-03-05 10:00:00'))"),
              "9009");
    EXPECT_EQ(db().value("CHAR_LENGTH(datetostr(TIMESTAMP '2009-03-05 10:00:00', RPAD('', 254, 'x')))"), "254");
    EXPECT_EQ(db().value("datetostr(TIMESTAMP '2009-03-05 10:00:00', RPAD('', 255, 'x'))"), "");
    // A translation may fill the whole working text: 18 times "Feria Secunda ".
    EXPECT_EQ(db().value("CHAR_LENGTH(datetostrlang(TIMESTAMP '2012-03-05 10:00:00', RPAD('', 54, '%A ') || 'xyz', 'v1'))"),
              "255");
}

TEST(NamesSql, Strtotime) {
    EXPECT_EQ(db().value("strtotime('12:00AM')"), "00:00:00");
    EXPECT_EQ(db().value("strtotime('23:59:61AM')"), "00:00:01");
    EXPECT_EQ(db().value("strtotime('7:5:3AM')"), "07:05:03");
}

}  // namespace
