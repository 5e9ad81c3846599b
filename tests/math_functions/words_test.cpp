// numinwords in-process: the digit words of each language, the cut to the
// decimals, the sign, and values too large or not finite.
#include "vexal/language.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

// Calls numinwords directly and compares whole texts byte for byte, with words() turning each
// returned buffer into a std::string. Expected texts are written out for single cases, built from
// the library's own word table for the check across languages, and counted by hyphens for the
// largest double. Null arguments bypass words(), which can pass only valid addresses for the
// number and the decimals.
extern "C" char* numinwords(const double*, const int*, const char*);

namespace {

std::string words(double v, int decimals, const char* code) {
    char* p = numinwords(&v, &decimals, code);
    if (!p) return "<NULL>";
    std::string s(p);
    std::free(p);
    return s;
}

TEST(Numinwords, Cases) {
    std::string cero10;
    for (int i = 0; i < 10; ++i) cero10 += "-cero";
    // The escapes such as \xE9 are single bytes, not UTF-8 sequences. The value is first rounded
    // to ten decimals and then cut: 0.999999999999 becomes 1.0000000000 and reads
    // one-dot-zero-zero, but 2.999 at two decimals stays 2.99. A minus appears only if a nonzero
    // digit survives the cut.
    struct { double v; int decimals; const char* code; std::string expect; } cases[] = {
        {12.5, 1, "uk", "***one-two-dot-five***"},
        {12.5, 0, "de", "***eins-zwei***"},
        {0.25, 2, "fr", "***z\xE9ro-virgule-deux-cinq***"},
        {3.14159, 3, "it", "***tre-virgola-uno-quattro-uno***"},   // cut, not rounded
        {2.999, 2, "us", "***two-dot-nine-nine***"},
        {7, 12, "es", "***siete-coma" + cero10 + "***"},             // at most ten decimals
        {105, 0, "nl", "***een-nul-vijf***"},
        {12.5, 1, "xx", "???"},
        {12.5, 1, "", "???"},
        {12.5, -3, "uk", "***one-two***"},
        {0.5, 15, "uk", "***zero-dot-five-zero-zero-zero-zero-zero-zero-zero-zero-zero***"},
        {0, 0, "uk", "***zero***"},
        {0, 0, "de", "***null***"},
        {0, 0, "lu", "***null***"},
        {0.999999999999, 2, "uk", "***one-dot-zero-zero***"},      // ten decimals round it up first
        {1.5, 1, "nl", "***een-,-vijf***"},
        {6, 0, "b1", "***c\x92hwec\x92h***"},
        {1.25, 1, "ie", "***a haon-,-a d\xF3***"},
        {-12.5, 1, "uk", "***-one-two-dot-five***"},
        {-0.001, 2, "uk", "***zero-dot-zero-zero***"},              // no minus zero
        {-0.0, 0, "uk", "***zero***"},
        {-0.001, 3, "uk", "***-zero-dot-zero-zero-one***"},
        {1e20, 0, "uk", "***one" + [] { std::string z; for (int i = 0; i < 20; ++i) z += "-zero"; return z; }() + "***"},
    };
    for (const auto& c : cases) EXPECT_EQ(words(c.v, c.decimals, c.code), c.expect) << c.v << " " << c.decimals << " " << c.code;
}

TEST(Numinwords, EveryLanguageUsesItsRow) {
    for (int k = 0; k < vx::kLanguages; ++k) {
        std::string code(LANG_INDEX + 3 * k, 2), expect = "***";
        // A row holds eleven words: the digits 0 to 9 at their own index, then the decimal point
        // at index 10. Row 0 belongs to no code in LANG_INDEX, hence k + 1.
        const char* const* row = NUM + 11 * (k + 1);
        for (int d : {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}) expect += std::string(row[d]) + "-";
        expect += std::string(row[10]) + "-" + row[0] + "***";
        // This number uses each digit once, and its one decimal adds the point and a second zero,
        // so all eleven words of the row are compared.
        EXPECT_EQ(words(9876543210.0, 1, code.c_str()), expect) << code;
    }
}

TEST(Numinwords, LargestAndNonFiniteValues) {
    // The largest double is spelt whole: 309 digits, the point, ten zeros.
    std::string s = words(DBL_MAX, 10, "uk");
    EXPECT_EQ(s.rfind("***one-seven-nine-seven-six-nine-three-one-three-four-eight-six", 0), 0u);
    EXPECT_NE(s.find("-dot-zero-zero-zero-zero-zero-zero-zero-zero-zero-zero***"), std::string::npos);
    std::size_t hyphens = 0;
    for (char c : s) hyphens += c == '-';
    // 309 digits, the point and ten decimals make 320 words, joined by 319 hyphens; this works
    // because no "uk" word used here contains a hyphen and the value has no minus.
    EXPECT_EQ(hyphens, 309u + 1 + 10 - 1);
    EXPECT_EQ(words(-DBL_MAX, 0, "ie").rfind("***-a haon-a seacht-", 0), 0u);
    for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(words(v, 2, "uk"), "<NULL>") << v;
        // The unknown code wins over the non-finite value, so the result is a text and not null.
        EXPECT_EQ(words(v, 2, "xx"), "???") << v;
    }
}

TEST(Numinwords, NullArguments) {
    double v = 1;
    int n = 1;
    EXPECT_EQ(numinwords(nullptr, &n, "uk"), nullptr);
    EXPECT_EQ(numinwords(&v, nullptr, "uk"), nullptr);
    EXPECT_EQ(numinwords(&v, &n, nullptr), nullptr);
}

}  // namespace
