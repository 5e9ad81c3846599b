// Weekday and month names, gformatd, datetostr, datetostrlang and strtotime,
// called in-process.
#include "vexal/codec.h"
#include "vexal/language.h"

#include "timestamps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

extern "C" {
char* cdowlonglang(const ISC_TIMESTAMP*, const char*);
char* cdowlong(const ISC_TIMESTAMP*);
char* cdowshortlang(const ISC_TIMESTAMP*, const char*);
char* cdowshort(const ISC_TIMESTAMP*);
char* cmonthlonglang(const ISC_TIMESTAMP*, const char*);
char* cmonthlong(const ISC_TIMESTAMP*);
char* cmonthshortlang(const ISC_TIMESTAMP*, const char*);
char* cmonthshort(const ISC_TIMESTAMP*);
char* gformatd(const char*, const ISC_TIMESTAMP*);
char* datetostr(const ISC_TIMESTAMP*, const char*);
char* datetostrlang(const ISC_TIMESTAMP*, const char*, const char*);
ISC_TIME* strtotime(const char*);
}

namespace {

using vxtest::ts;

// The text of a result buffer (freed here); "<NULL>" for SQL NULL.
std::string take(char* p) {
    if (!p) return "<NULL>";
    std::string s(p);
    std::free(p);
    return s;
}

std::string code_of(int k) { return std::string(LANG_INDEX + 3 * k, 2); }

// 4 to 10 March 2012: Sunday to Saturday.
ISC_TIMESTAMP weekday(int d) { return ts(2012, 3, 4 + d, 12); }

// ---------------------------------------------------------------- names

TEST(Names, EveryLanguageIndexesItsRow) {
    for (int k = 0; k < vx::kLanguages; ++k) {
        std::string code = code_of(k);
        for (int d = 0; d < 7; ++d) {
            ISC_TIMESTAMP t = weekday(d);
            EXPECT_EQ(take(cdowlonglang(&t, code.c_str())), DOW[7 * k + d]) << code << d;
            EXPECT_EQ(take(cdowshortlang(&t, code.c_str())), std::string(DOWSHORT[7 * k + d]).substr(0, 4)) << code << d;
        }
        for (int m = 0; m < 12; ++m) {
            ISC_TIMESTAMP t = ts(2011, m + 1, 28);
            EXPECT_EQ(take(cmonthlonglang(&t, code.c_str())), MONTH[12 * k + m]) << code << m;
        }
    }
}

TEST(Names, Cases) {
    ISC_TIMESTAMP sunday = weekday(0), wednesday = weekday(3);
    ISC_TIMESTAMP march = ts(2012, 3, 1), june = ts(2012, 6, 1), july = ts(2012, 7, 1), august = ts(2012, 8, 1);
    struct { char* got; const char* expect; } cases[] = {
        {cdowlonglang(&sunday, "pt"), "Domingo"},
        {cdowlonglang(&sunday, "de"), "Sonntag"},
        {cdowlonglang(&sunday, "DE"), "Sonntag"},
        {cdowlonglang(&sunday, "us"), "Sunday"},
        {cdowlonglang(&sunday, "xx"), "???"},
        {cdowlonglang(&sunday, ""), "???"},
        {cdowshortlang(&sunday, "nl"), "Zond"},
        {cdowshortlang(&wednesday, "es"), "Mi\xE9r"},
        {cdowshortlang(&sunday, "de"), "So."},
        {cdowshortlang(&sunday, "ie"), "D\xE9 D"},
        {cdowshortlang(&wednesday, "w1"), "Dydd"},
        {cdowshortlang(&sunday, "e"), "???"},
        {cmonthshortlang(&june, "fr"), "Jun"},
        {cmonthshortlang(&july, "fr"), "Jul"},
        {cmonthshortlang(&june, "FR"), "Jui"},     // the French rule wants "fr" exactly
        {cmonthshortlang(&june, "fr_FR"), "Jui"},
        {cmonthshortlang(&august, "fr"), "Ao\xFB"},
        {cmonthshortlang(&march, "ie"), "An "},
        {cmonthshortlang(&june, "s2"), "an "},
        {cmonthshortlang(&june, "it"), "Gui"},
        {cmonthshortlang(&june, "xx"), "???"},
        {cmonthlonglang(&march, "de"), "M\xE4rz"},
    };
    for (auto& c : cases) EXPECT_EQ(take(c.got), c.expect);
}

TEST(Names, FrenchShortMonths) {
    const char* expect[] = {"Jan", "F\xE9v", "Mar", "Avr", "Mai", "Jun", "Jul", "Ao\xFB", "Sep", "Oct", "Nov", "D\xE9" "c"};
    for (int m = 0; m < 12; ++m) {
        ISC_TIMESTAMP t = ts(2012, m + 1, 15);
        EXPECT_EQ(take(cmonthshortlang(&t, "fr")), expect[m]) << m;
    }
}

TEST(Names, DefaultLanguageTwins) {
    // Whatever the default of this process is, the twins use it as a code.
    const char* code = intern_getlang();
    ISC_TIMESTAMP t = ts(2012, 6, 3);
    EXPECT_EQ(take(cdowlong(&t)), take(cdowlonglang(&t, code)));
    EXPECT_EQ(take(cdowshort(&t)), take(cdowshortlang(&t, code)));
    EXPECT_EQ(take(cmonthlong(&t)), take(cmonthlonglang(&t, code)));
    EXPECT_EQ(take(cmonthshort(&t)), take(cmonthshortlang(&t, code)));
}

TEST(Names, NullArguments) {
    ISC_TIMESTAMP t = ts(2012, 6, 3);
    EXPECT_EQ(cdowlonglang(nullptr, "de"), nullptr);
    EXPECT_EQ(cdowlonglang(&t, nullptr), nullptr);
    EXPECT_EQ(cmonthshort(nullptr), nullptr);
    EXPECT_EQ(gformatd(nullptr, &t), nullptr);
    EXPECT_EQ(datetostrlang(&t, "%a", nullptr), nullptr);
    EXPECT_EQ(strtotime(nullptr), nullptr);
}

TEST(Names, DaysFarFromToday) {
    // The codec's weekday and month for the engine's extreme day numbers
    // (and beyond) still index the tables inside their rows.
    for (int day : {0, -1, -678575, 2973483, 2147483647, -2147483647 - 1}) {
        ISC_TIMESTAMP t{day, 0};
        std::string w = take(cdowlonglang(&t, "uk")), m = take(cmonthlonglang(&t, "w2"));
        EXPECT_FALSE(w.empty()) << day;
        EXPECT_FALSE(m.empty()) << day;
    }
}

// ------------------------------------------------------------- gformatd

TEST(Gformatd, Pictures) {
    ISC_TIMESTAMP thursday = ts(2009, 3, 5, 7, 8, 9), late = ts(1899, 12, 31, 23, 59, 58), early = ts(33, 1, 2);
    struct { const char* format; const ISC_TIMESTAMP* t; const char* expect; } cases[] = {
        {"dd.mm.yyyy", &thursday, "05.03.2009"},
        {"dddd, d. mmmm yy", &thursday, "Donnerstag, 5. M\xE4rz 09"},
        {"hh:nn:ss", &thursday, "07:08:09"},
        {"h:n:s", &thursday, "7:8:9"},
        {"ddd mmm", &thursday, "Don M\xE4r"},
        {"d.m.", &thursday, "5.3."},
        {"[yyy][hhh][nnn][sss][y][ddddd][yyyyy][mmmmmm]", &thursday, "[][][][][][][][]"},
        {"DD MM YY HH", &thursday, "DD MM YY HH"},   // capitals are copied
        {"Zeit: ", &thursday, "Zeit: "},             // no field letter at all
        {"", &thursday, ""},
        {"yy yyyy", &late, "-1 1899"},               // the two digits keep the sign
        {"yyyy-mm-dd hh:nn:ss", &late, "1899-12-31 23:59:58"},
        {"yyyy yy", &early, "0033 -67"},
        {"dddddmmmmm", &thursday, ""},
        {"ddmm", &thursday, "0503"},                 // runs of different letters meet
    };
    for (const auto& c : cases) EXPECT_EQ(take(gformatd(c.format, c.t)), c.expect) << '"' << c.format << '"';
}

TEST(Gformatd, OverlongOutputIsCutAtTheBuffer) {
    // Each "ddddX" gives "DonnerstagX": eleven bytes for five.
    std::string format;
    for (int i = 0; i < 7000; ++i) format += "ddddX";
    ISC_TIMESTAMP t = ts(2009, 3, 5);
    std::string out = take(gformatd(format.c_str(), &t));
    ASSERT_EQ(out.size(), vx::kMaxText);
    EXPECT_EQ(out.substr(0, 22), "DonnerstagXDonnerstagX");
    // The widest years (day numbers the engine never makes) stay inside too.
    ISC_TIMESTAMP far{2147483647, 0};
    format.clear();
    for (int i = 0; i < 12000; ++i) format += "yyyyd";
    EXPECT_LE(take(gformatd(format.c_str(), &far)).size(), vx::kMaxText);
}

// ------------------------------------------------ datetostr, datetostrlang

TEST(Datetostr, Formats) {
    ISC_TIMESTAMP t = ts(2012, 3, 5, 14, 7, 9);
    std::string x254(254, 'x'), x255(255, 'x');
    struct { const char* format; const char* expect; } cases[] = {
        {"%Y-%m-%d %H:%M:%S", "2012-03-05 14:07:09"},
        {"%A %d %B %y, %a %b %j", "Monday 05 March 12, Mon Mar 065"},
        {"%c", "Mon Mar  5 14:07:09 2012"},
        {"", ""},
        {"100%%", "100%"},
        // Unknown and unfinished conversions are copied as they stand.
        {"%q %Q %", "%q %Q %"},
        {"%E", "%E"},
        {"%Oq", "%Oq"},
        {"abc%", "abc%"},
        // A field width that does not fit: nothing fits, so the empty text.
        {"%1000Y", ""},
        {"%2147483647Y", ""},
        {"%99999999999999999999999Y", ""},
        {x254.c_str(), x254.c_str()},
        {x255.c_str(), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(take(datetostr(&t, c.format)), c.expect) << '"' << c.format << '"';
        EXPECT_EQ(take(datetostrlang(&t, c.format, "uk")), c.expect) << '"' << c.format << '"';
    }
}

TEST(Datetostr, EveryConversionStaysInside) {
    // Every letter and modifier, alone, doubled and padded wide: the results
    // are never longer than 254 characters (and nothing is overrun; the
    // sanitizer build runs this too).
    ISC_TIMESTAMP t = ts(2012, 3, 5, 14, 7, 9), far{2147483647, 863999999};
    std::string all;
    for (char c = ' '; c < 127; ++c) {
        for (std::string f : {std::string("%") + c, std::string("%E") + c, std::string("%O") + c,
                              std::string("%-_0^#") + c, std::string("%240") + c, std::string("%%%") + c}) {
            all += f;
            for (const ISC_TIMESTAMP* p : {&t, &far}) {
                EXPECT_LE(take(datetostr(p, f.c_str())).size(), 254u) << f;
                EXPECT_LE(take(datetostrlang(p, f.c_str(), "v1")).size(), 254u) << f;
            }
        }
    }
    EXPECT_EQ(take(datetostr(&t, all.c_str())), "");
    EXPECT_EQ(take(datetostrlang(&t, all.c_str(), "ie")), "");
}

TEST(Datetostrlang, Translations) {
    ISC_TIMESTAMP monday = ts(2012, 3, 5), sunday = ts(2012, 3, 4), wednesday = ts(2012, 3, 7), august = ts(2012, 8, 1), june = ts(2012, 6, 5);
    struct { const ISC_TIMESTAMP* t; const char* format; const char* code; const char* expect; } cases[] = {
        {&monday, "%A %d %B", "de", "Montag 05 M\xE4rz"},
        {&monday, "%a", "fr", "Lun"},
        {&august, "%b", "fr", "Ao\xFB"},
        {&june, "%b", "fr", "Jun"},
        {&june, "%b", "FR", "Jui"},
        {&sunday, "%a", "nl", "Zondag"},         // short rows that hold full names are not cut
        {&monday, "%c", "de", "Mo. M\xE4r  5 00:00:00 2012"},
        {&monday, "%A, %B", "us", "Monday, March"},
        {&monday, "Sunday, May and %B", "es", "Domingo, Mayo and Marzo"},  // literal words too
        {&monday, "%A", "b1", "Dilun"},
        {&wednesday, "%A", "b1", "Dimerc\x92her"},
        {&monday, "%A", "xx", "???"},
        {&monday, "%A", "", "???"},
        // The English short name inside a translated full name stays: the
        // occurrences that begin the full name are left alone.
        {&monday, "%a %A", "de", "Mo. Montag"},
        {&monday, "%A %a", "de", "Montag Mo."},
        {&monday, "%a %A", "s1", "Monanday Monanday"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(take(datetostrlang(c.t, c.format, c.code)), c.expect) << c.format << " / " << c.code;
}

TEST(Datetostrlang, TranslationThatOutgrowsTheTextIsEmpty) {
    // "Monday " is 7 characters, "Feria Secunda " 14: 36 of them fit
    // formatted (252) but not translated (504).
    ISC_TIMESTAMP monday = ts(2012, 3, 5);
    std::string format;
    for (int i = 0; i < 36; ++i) format += "%A ";
    EXPECT_EQ(take(datetostrlang(&monday, format.c_str(), "v1")), "");
    EXPECT_EQ(take(datetostrlang(&monday, "%A %A %A", "v1")), "Feria Secunda Feria Secunda Feria Secunda");
    // 18 of them translated are exactly 252 characters.
    format.clear();
    for (int i = 0; i < 18; ++i) format += "%A ";
    EXPECT_EQ(take(datetostrlang(&monday, format.c_str(), "v1")).size(), 252u);
}

// ------------------------------------------------------------- strtotime

std::string clock(ISC_TIME* p) {
    if (!p) return "<NULL>";
    ISC_TIME t = *p;
    std::free(p);
    if (t >= 864000000u) return "outside the day";
    char buf[16];
    unsigned s = t / 10000;
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

TEST(Strtotime, ClockTexts) {
    struct { const char* text; const char* expect; } cases[] = {
        {"10:30AM", "10:30:00"}, {"10:30 AM", "10:30:00"}, {"10:30:00AM", "10:30:00"},
        {"10:30PM", "22:30:00"}, {"12:00AM", "00:00:00"}, {"12:00PM", "12:00:00"},
        {"12:00", "12:00:00"}, {"14:30", "02:30:00"}, {"00:30", "12:30:00"},
        {"10:30pm", "22:30:00"}, {"10:30:15PM", "22:30:15"},
        {"9", "09:00:00"},          // one character counts as a morning time
        {"10", "22:00:00"}, {"", "00:00:00"}, {"7:5:3AM", "07:05:03"}, {"10::30AM", "10:00:30"},
        {"10:", "22:00:00"}, {"10:30:", "22:30:00"}, {"  8:15AM", "08:15:00"}, {"+8:15AM", "08:15:00"},
        {"36AM", "12:00:00"}, {"36PM", "00:00:00"}, {"noon", "12:00:00"},
        // Outside the ranges: the reading is wrapped into the day.
        {"10:75AM", "11:15:00"}, {"23:59:61AM", "00:00:01"}, {"-5AM", "19:00:00"}, {"-30PM", "06:00:00"},
        {"1:-1AM", "00:59:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(clock(strtotime(c.text)), c.expect) << '"' << c.text << '"';
    // Numbers far beyond any clock stay inside the day and do not overflow.
    for (const char* text : {"99999999999999999999:99999999999999999999:99999999999999999999",
                             "-99999999999999999999:-99999999999999999999:-99999999999999999999AM",
                             "9223372036854775807:9223372036854775807:9223372036854775807PM"})
        EXPECT_NE(clock(strtotime(text)), "outside the day") << text;
}

}  // namespace
