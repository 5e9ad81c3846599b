// Check digits and barcodes: published codes, the codes' own validity rules
// checked on generated numbers, every print layout on full and short input,
// and hostile texts.
#include "udf_results.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

extern "C" {
// These declarations are kept in step with the functions by hand: C linkage carries names only, so
// a wrong return or parameter type would still link.
int* gtin8check(const char*);
char* gtin8(const char*);
int* upc12check(const char*);
char* upc12(const char*);
int* gtin13check(const char*);
char* gtin13(const char*);
int* gtin14check(const char*);
char* gtin14(const char*);
int* nve18check(const char*);
char* nve18(const char*);
int* isbn13check(const char*);
char* isbn13(const char*);
int* isbn10check(const char*);
char* isbn10(const char*);
int* issn8check(const char*);
char* issn8(const char*);
int* upstncheck(const char*);
char* upstn(const char*);
int* twooffivecheck(const char*);
char* twooffive(const char*);
// The Code 39 check is a character such as W, so it comes back as text where the other check
// functions return an int.
char* code39check(const char*);
char* code39(const char*);
}

namespace {

using Text = std::optional<std::string>;
using CheckFn = int* (*)(const char*);
using PrintFn = char* (*)(const char*);

// Turns the returned pointer into an optional string, empty for a null result. A std::string
// cannot stand for SQL NULL, so the null cases call the functions directly.
Text print(PrintFn f, const std::string& s) { return vxtest::take_text(f(s.c_str())); }
std::optional<int> check(CheckFn f, const std::string& s) { return vxtest::take(f(s.c_str())); }

// valid_mod10 subtracts '0' from every character, so the hyphens of a printed ISBN-13 have to go
// first or each would enter the sum as -3.
std::string digits_of(const std::string& s) {
    std::string d;
    for (char c : s)
        if (c >= '0' && c <= '9') d += c;
    return d;
}

// The validity rules as the standards state them, over the complete code.
bool valid_mod10(const std::string& code) {  // GTIN/EAN/UPC/SSCC/ITF: 1, 3, 1, ... from the right
    // Counting from the right gives the check digit weight 1 at any code length. For 96385074 the
    // sum is 4 + 21 + 0 + 15 + 8 + 9 + 6 + 27 = 90, so the code is valid.
    int sum = 0;
    for (std::size_t i = 0; i < code.size(); ++i) sum += (code[code.size() - 1 - i] - '0') * (i % 2 ? 3 : 1);
    return sum % 10 == 0;
}
bool valid_mod11(const std::string& data, int check) {  // ISBN-10, ISSN: n, ..., 2 on the data, 1 on the check
    // The check comes as a number because it can be 10, which is no single digit. For 0378595 with
    // check 5 the data give 21 + 42 + 40 + 20 + 27 + 10 = 160, and 165 is 15 × 11.
    int sum = check;
    for (std::size_t i = 0; i < data.size(); ++i) sum += (data[i] - '0') * static_cast<int>(data.size() + 1 - i);
    return sum % 11 == 0;
}

TEST(Checksum, PublishedCodes) {
    EXPECT_EQ(print(gtin13, "400638133393"), "4006381333931");
    EXPECT_EQ(print(gtin13, "590123412345"), "5901234123457");
    EXPECT_EQ(print(gtin8, "9638507"), "96385074");
    EXPECT_EQ(print(upc12, "03600029145"), "036000291452");
    EXPECT_EQ(print(isbn13, "978030640615"), "978-0-30640-615-7");
    EXPECT_EQ(print(isbn13, "978316148410"), "978-3-16148-410-0");
    EXPECT_EQ(print(isbn10, "0-306-40615"), "0-30640-615-2");
    EXPECT_EQ(print(isbn10, "316148410"), "3-16148-410-10");  // X is printed as 10
    EXPECT_EQ(check(isbn10check, "316148410"), 10);
    EXPECT_EQ(print(issn8, "0378595"), "0378-5955");
    EXPECT_EQ(print(issn8, "0317-847"), "0317-8471");
    EXPECT_EQ(print(issn8, "0140673"), "0140-6736");
    // Only 15 characters after 1Z are data; the final 4 is computed, not copied. With A counting
    // 2, the odd places sum to 40 and the even ones to 28, so 40 + 2 × 28 = 96 needs 4 to reach
    // 100.
    EXPECT_EQ(print(upstn, "1Z999AA10123456784"), "1Z 999AA1 01 23456784");
    EXPECT_EQ(check(upstncheck, "1Z999AA10123456784"), 4);
    // C, O, D, E, 3 and 9 count 12 + 24 + 13 + 14 + 3 + 9 = 75, and 75 modulo 43 is 32, the value
    // of W.
    EXPECT_EQ(print(code39, "CODE39"), "CODE39W");
    EXPECT_EQ(print(twooffive, "1234567"), "12345670");
}

TEST(Checksum, LengthsAndFiltering) {
    const struct { CheckFn fn; const char* text; int expected; } cases[] = {
        {gtin13check, "4006381333931", 1},  // the 13th digit is ignored, not verified
        {gtin13check, "4006381333939", 1},
        {gtin13check, "4006-3813-3393", 1},
        {gtin13check, "", 0},
        {gtin13check, "no digits", 0},
        {upc12check, "036000291452999", 2},   // first 11
        {gtin8check, "96385079999", 4},       // first 7
        {gtin14check, "10614141000419", 5},   // first 13
        {nve18check, "1061414112345678999", 7},  // first 17
        {isbn13check, "978-0-306-40615-x", 7},
        {isbn10check, "", 0},
        {isbn10check, "0000000000", 0},       // weighted sum divisible by 11
        {isbn10check, "000000014", 0},        // 4 × 2 + 1 × 3 = 11
        {isbn10check, "100000001", 10},       // 1 × 10 + 1 × 2 = 12
        {issn8check, "", 0},
        {upstncheck, "", 0},
        {upstncheck, "1Z999aa10123456784", 2},  // lower-case letters are skipped
        {twooffivecheck, "", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(check(c.fn, c.text), c.expected) << c.text;
}

TEST(Checksum, ValidityOnGeneratedNumbers) {
    // The fixed seed repeats the same numbers on every run with the same library, so a failure can
    // be reproduced.
    std::mt19937 rng(20101206);
    std::uniform_int_distribution<int> digit(0, 9);
    auto number = [&](std::size_t n) {
        std::string s;
        while (s.size() < n) s += static_cast<char>('0' + digit(rng));
        return s;
    };
    for (int round = 0; round < 2000; ++round) {
        const struct { PrintFn fn; std::size_t data; } gtins[] = {
            {gtin8, 7}, {upc12, 11}, {gtin13, 12}, {gtin14, 13}, {nve18, 17}};
        for (const auto& g : gtins) {
            std::string data = number(g.data);
            auto code = print(g.fn, data);
            ASSERT_TRUE(code);
            // The prefix and the size together show that exactly one character was added, so the
            // modulo 10 rule below really tests that character.
            ASSERT_EQ(code->substr(0, data.size()), data);
            ASSERT_EQ(code->size(), data.size() + 1);
            ASSERT_TRUE(valid_mod10(*code)) << *code;
        }
        std::string i13 = number(12);
        auto isbn = print(isbn13, i13);
        ASSERT_TRUE(valid_mod10(digits_of(*isbn))) << *isbn;

        std::string i10 = number(9);
        int c10 = *check(isbn10check, i10);
        // The range needs its own test: 11 in place of 0 would satisfy the modulo 11 rule just as
        // well.
        ASSERT_GE(c10, 0);
        ASSERT_LE(c10, 10);
        ASSERT_TRUE(valid_mod11(i10, c10)) << i10;
        std::string s8 = number(7);
        ASSERT_TRUE(valid_mod11(s8, *check(issn8check, s8))) << s8;

        // Lengths run from 1 to 60, so both odd and even counts occur and weights wrongly taken
        // from the left would show.
        std::string itf = number(1 + round % 60);
        auto i25 = print(twooffive, itf);
        ASSERT_EQ(i25->substr(0, itf.size()), itf);
        ASSERT_TRUE(valid_mod10(*i25)) << *i25;
    }
}

TEST(Checksum, LayoutsOnShortInput) {
    // Short input is not padded, and the modulo 10 weights still count from its end: 123 gives 3 ×
    // 3 + 2 + 1 × 3 = 14, hence 6. The ISBN-10 weights also start at 2 on the last digit: 0306
    // gives 6 × 2 + 3 × 4 = 24, hence 9.
    const struct { PrintFn fn; const char* text; const char* expected; } cases[] = {
        {gtin13, "", "0"},
        {gtin13, "123", "1236"},
        {isbn13, "", "-0"},
        {isbn13, "978", "978--2"},  // the hyphen after the 3rd digit stands, then the check
        {isbn13, "9783", "978-3--3"},
        {isbn10, "", "-0"},
        {isbn10, "0-306", "0-306-9"},
        {isbn10, "0", "0--0"},
        {issn8, "0378", "0378-6"},
        {issn8, "", "0"},
        {upstn, "", "1Z 0"},
        {upstn, "1Z", "1Z 0"},
        {upstn, "999AA1", "1Z 999AA1 6"},
        {upstn, "1Z 999aa1 01 23456784", "1Z 999101 23 4567842"},
        {code39, "", "0"},
        {code39, "Z8", "Z80"},       // 35 + 8 = 43
        {code39, "code39", "39C"},   // lower-case letters are skipped
        {code39, "A-. $/+%", "A-. $/+%P"},
        {code39check, "CODE39", "W"},
        {code39check, "", "0"},
        {twooffive, "", "0"},
        {twooffive, "12-34", "12348"},
    };
    for (const auto& c : cases) EXPECT_EQ(print(c.fn, c.text), c.expected) << c.text;
}

TEST(Checksum, TwoOfFiveTakesAtMost255Digits) {
    std::string d255(255, '7');
    auto code = print(twooffive, d255);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->size(), 256u);
    EXPECT_TRUE(valid_mod10(*code));
    // This tests that the optional holds a digit, not that the digit is nonzero.
    EXPECT_TRUE(check(twooffivecheck, d255));
    // One more digit, wherever it stands, and the code is not written.
    EXPECT_EQ(print(twooffive, d255 + "1"), std::nullopt);
    EXPECT_EQ(check(twooffivecheck, "1-" + d255), std::nullopt);
    // Separators do not count.
    EXPECT_TRUE(print(twooffive, std::string(30000, '-') + d255));
}

TEST(Checksum, HostileTexts) {
    const std::string digits(32767, '5');
    // Bytes above 127 are negative where char is signed, which matters to code that indexes a
    // table or classifies characters by them.
    const std::string foreign(32767, '\xe4');
    // twooffive and code39 are left out because their results depend on the full length of the
    // text; they have their own expectations below.
    for (PrintFn f : {gtin8, upc12, gtin13, gtin14, nve18, isbn13, isbn10, issn8, upstn, code39check}) {
        EXPECT_TRUE(print(f, digits));
        EXPECT_TRUE(print(f, foreign));
    }
    // Twelve fives are kept: 6 × 15 + 6 × 5 = 120, so the check digit is 0.
    EXPECT_EQ(print(gtin13, digits), "5555555555550");
    EXPECT_EQ(print(twooffive, digits), std::nullopt);
    EXPECT_EQ(print(twooffive, foreign), "0");
    // Every character is a Code 39 character: the text is cut at the
    // longest result, the check character with it.
    auto all = print(code39, std::string(32767, 'A'));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 32767u);
    EXPECT_EQ(print(code39, foreign), "0");
    for (CheckFn f : {gtin13check, isbn10check, upstncheck, twooffivecheck}) EXPECT_EQ(f(nullptr), nullptr);
    for (PrintFn f : {gtin13, isbn10, upstn, twooffive, code39, code39check}) EXPECT_EQ(f(nullptr), nullptr);
}

}  // namespace
