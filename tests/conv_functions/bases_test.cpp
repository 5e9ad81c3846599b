// Number bases, the base-33 code, hexadecimal and Roman numerals: the
// documented examples, the lenient reading, the strict writing (never a digit
// from beyond the alphabet) and hostile values.
#include "udf_results.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

extern "C" {
int* convertfrombase(const char*, const int*, const char*);
char* converttobase(const int*, const int*, const char*);
int* convertfrom33(const char*);
char* convertto33(const int*);
char* inttohex(const int*, const int*);
int* hextoint(const char*);
int* roman2arabic(const char*);
char* arabic2roman(const int*);
}

namespace {

using vxtest::take;
using vxtest::take_text;
using Text = std::optional<std::string>;

constexpr const char* kHex = "0123456789ABCDEF";

int from(const char* digits, int base, const char* alphabet) {
    return take(convertfrombase(digits, &base, alphabet)).value_or(-999);
}
Text to(int value, int base, const char* alphabet) { return take_text(converttobase(&value, &base, alphabet)); }
Text to33(int value) { return take_text(convertto33(&value)); }
int from33(const char* digits) { return take(convertfrom33(digits)).value_or(-999); }
Text hex(int value, int width) { return take_text(inttohex(&value, &width)); }
int unhex(const char* text) { return take(hextoint(text)).value_or(-999); }
int roman(const char* text) { return take(roman2arabic(text)).value_or(-999); }
Text arabic(int value) { return take_text(arabic2roman(&value)); }

TEST(Bases, ReadingIsLenient) {
    EXPECT_EQ(from("FF", 16, kHex), 255);
    EXPECT_EQ(from("ff", 16, kHex), 272);  // each f is missing and counts 16
    EXPECT_EQ(from("", 16, kHex), 0);
    EXPECT_EQ(from("11", 2, "01"), 3);
    EXPECT_EQ(from("9", 2, "0123456789"), 9);  // a digit beyond the base is added as it is
    EXPECT_EQ(from("abc", 10, ""), 0);         // empty alphabet: every digit counts 0
    EXPECT_EQ(from("zz", 10, "z"), 0);
    // 32-bit wrap-around, not undefined behaviour.
    EXPECT_EQ(from("FFFFFFFF", 16, kHex), -1);
    EXPECT_EQ(from("80000000", 16, kHex), INT_MIN);
    EXPECT_EQ(from("7FFFFFFF", 16, kHex), INT_MAX);
    EXPECT_EQ(from("100000000", 16, kHex), 0);
    EXPECT_EQ(from("11", INT_MIN, "01"), INT_MIN + 1);
    EXPECT_EQ(from("FF", -16, kHex), -16 * 15 + 15);
}

TEST(Bases, WritingNeedsAFullAlphabet) {
    EXPECT_EQ(to(255, 16, kHex), "FF");
    EXPECT_EQ(to(0, 16, kHex), "0");
    EXPECT_EQ(to(INT_MAX, 2, "01"), std::string(31, '1'));
    EXPECT_EQ(to(INT_MAX, 60, "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX"), "2JG3e7");
    EXPECT_EQ(to(255, 61, kHex), std::nullopt);
    EXPECT_EQ(to(255, 1, kHex), std::nullopt);
    EXPECT_EQ(to(255, INT_MIN, kHex), std::nullopt);
    EXPECT_EQ(to(-1, 16, kHex), std::nullopt);
    EXPECT_EQ(to(INT_MIN, 16, kHex), std::nullopt);
    // An alphabet shorter than the base cannot write every digit: NULL,
    // even for a value whose digits it happens to hold.
    EXPECT_EQ(to(255, 16, "0123456789ABCDE"), std::nullopt);
    EXPECT_EQ(to(1, 16, "01"), std::nullopt);
    EXPECT_EQ(to(0, 2, ""), std::nullopt);
    // A longer alphabet is fine; only its first `base` characters are used.
    EXPECT_EQ(to(255, 16, "0123456789ABCDEFGHIJ"), "FF");
}

TEST(Bases, Base33) {
    const struct { int value; const char* code; } cases[] = {
        {0, "1"}, {8, "9"}, {9, "A"}, {22, "N"}, {23, "P"}, {32, "Y"}, {33, "21"}, {1088, "YY"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to33(c.value), c.code) << c.value;
        EXPECT_EQ(from33(c.code), c.value) << c.code;
    }
    EXPECT_EQ(from33("Z"), 33);  // read, never written
    EXPECT_EQ(from33("O"), 34);  // missing: the alphabet's length
    EXPECT_EQ(to33(-1), std::nullopt);
    // Round trip at the top of the range.
    auto top = to33(INT_MAX);
    ASSERT_TRUE(top);
    EXPECT_EQ(from33(top->c_str()), INT_MAX);
}

TEST(Bases, IntToHex) {
    EXPECT_EQ(hex(255, 4), "00ff");
    EXPECT_EQ(hex(255, -4), "ff00");
    EXPECT_EQ(hex(255, 0), "ff");
    EXPECT_EQ(hex(255, 1), "ff");
    EXPECT_EQ(hex(0, 0), "0");
    EXPECT_EQ(hex(-1, 0), "ffffffff");
    EXPECT_EQ(hex(INT_MIN, -10), "8000000000");
    // Widths beyond the longest text are cut there, on both sides.
    auto left = hex(255, INT_MAX);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->size(), 32767u);
    EXPECT_EQ(left->find_first_not_of('0'), std::string::npos);
    auto right = hex(255, INT_MIN);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->size(), 32767u);
    EXPECT_EQ(right->substr(0, 3), "ff0");
    EXPECT_EQ(hex(0xabc, 32767)->substr(32764), "abc");
}

TEST(Bases, HexToInt) {
    EXPECT_EQ(unhex("FF"), 255);
    EXPECT_EQ(unhex("ff"), 255);
    EXPECT_EQ(unhex("G"), 16);
    EXPECT_EQ(unhex("z"), 35);
    EXPECT_EQ(unhex("1-2"), 258);
    EXPECT_EQ(unhex(""), 0);
    EXPECT_EQ(unhex("ffffffff"), -1);
    EXPECT_EQ(unhex("123456789"), 0x23456789);  // wraps in 32 bits
    EXPECT_EQ(unhex("\xe4\xff"), 0);             // foreign bytes count 0
}

TEST(Roman, ToArabic) {
    const struct { const char* text; int value; } cases[] = {
        {"MCMXCIV", 1994}, {"mcmxciv", 1994}, {"XIIB", -1}, {"", 0}, {"IIII", 4}, {"IM", 999},
        {"IIX", 10}, {"B", -1}, {"X Y", -1}, {"MMMM", 4000}, {"\xc9", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(roman(c.text), c.value) << c.text;
    std::string huge(32767, 'M');
    EXPECT_EQ(roman(huge.c_str()), 32767000);
}

TEST(Roman, ToRoman) {
    EXPECT_EQ(arabic(1994), "MCMXCIV");
    EXPECT_EQ(arabic(4000), "MMMM");
    EXPECT_EQ(arabic(3999), "MMMCMXCIX");
    EXPECT_EQ(arabic(1), "I");
    EXPECT_EQ(arabic(0), "");
    EXPECT_EQ(arabic(-5), "");
    EXPECT_EQ(arabic(200001), "");
    EXPECT_EQ(arabic(INT_MAX), "");
    EXPECT_EQ(arabic(INT_MIN), "");
    EXPECT_EQ(arabic(200000), std::string(200, 'M'));
    // Both directions agree on every value written.
    for (int v = 1; v <= 200000; v += 7) {
        auto r = arabic(v);
        ASSERT_TRUE(r);
        ASSERT_EQ(roman(r->c_str()), v) << *r;
    }
}

TEST(Bases, HostileTexts) {
    const std::string nines(32767, '9');
    const std::string foreign(32767, '\xff');
    std::string alphabet;
    for (int i = 0; i < 32767; ++i) alphabet += static_cast<char>(1 + i % 255);
    // Every byte 1..255 is in the long alphabet at position byte - 1.
    EXPECT_EQ(from("\x01\x02", 256, alphabet.c_str()), 1);
    EXPECT_EQ(from(foreign.c_str(), 1, alphabet.c_str()), 32767 * 254);
    EXPECT_EQ(from(nines.c_str(), 10, "0123456789"), -1);  // 10^32767 - 1 modulo 2^32
    EXPECT_EQ(from("x", 10, foreign.c_str()), 32767);  // missing: the alphabet's length
    EXPECT_EQ(to(INT_MAX, 60, alphabet.c_str()), to(INT_MAX, 60, alphabet.substr(0, 60).c_str()));
    EXPECT_EQ(to(0, 60, foreign.c_str()), "\xff");
    EXPECT_EQ(unhex(foreign.c_str()), 0);
    EXPECT_EQ(unhex(nines.c_str()), static_cast<int>(0x99999999u));
    EXPECT_EQ(from33(foreign.c_str()), 819035166);  // each byte missing, worth 34
    EXPECT_EQ(roman(foreign.c_str()), -1);
    EXPECT_EQ(roman(""), 0);
}

TEST(Bases, NullArguments) {
    int one = 1, sixteen = 16;
    EXPECT_EQ(convertfrombase(nullptr, &sixteen, kHex), nullptr);
    EXPECT_EQ(convertfrombase("1", nullptr, kHex), nullptr);
    EXPECT_EQ(convertfrombase("1", &sixteen, nullptr), nullptr);
    EXPECT_EQ(converttobase(&one, &sixteen, nullptr), nullptr);
    EXPECT_EQ(inttohex(&one, nullptr), nullptr);
}

}  // namespace
