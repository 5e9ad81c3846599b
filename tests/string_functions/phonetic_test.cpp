// Soundex variant, the German key and keyup on the Part's name lists.
#include <gtest/gtest.h>

#include "entry_points.h"
#include "results.h"

#include <string>


namespace {

using strtest::I;
using strtest::take;

// Tables pair a name with its key, and a loop compares the two for each of the three functions.
// Texts are Latin-1 bytes, with literals split where a hex escape would swallow the next letter.
// The spellings that should meet stand in the same table with the same key, so a change to a
// folding rule shows up as a pair that no longer agrees. Long inputs check that the work stays
// within the buffer.
TEST(Soundex, FourDigitVariant) {
    // The key is the first character and four digits, filled up with zeros. Two results differ
    // from common Soundex: Pfister keeps the digit of its f although P has the same code, and the
    // k in Tymczak adds no second 2 although a vowel stands before it.
    const char* cases[][2] = {
        {"", " 0000"},        {"a", "A0000"},       {"Robert", "R1630"},  {"Rupert", "R1630"},
        {"Ashcraft", "A2613"}, {"Jackson", "J2500"}, {"Tymczak", "T5200"}, {"Pfister", "P1236"},
        {"Lee", "L0000"},      {"1B", "10000"},      {"\xE9" "b", "\xE9" "1000"},
        {"B\xE9\xFC" "c", "B2000"},  // bytes above 0x7F have no code
        {"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "B1000"},
    };
    for (auto& c : cases) EXPECT_EQ(take(soundex(c[0])), c[1]) << c[0];
    // Null in gives null out. The pointer is compared directly, since there is nothing to take
    // back.
    EXPECT_EQ(soundex(nullptr), nullptr);
}

TEST(GSoundex, GermanKey) {
    // The key has no fixed length and is not padded, so a text that leaves nothing to encode, such
    // as "EEE" or "1234 !", gives an empty key and not null.
    const char* cases[][2] = {
        {"M\xFCller", "MYLR"},      {"Mueller", "MYLR"},       {"Meyer", "MAYR"},
        {"Maier", "MAYR"},          {"Schmidt", "CMYD"},       {"Schmitt", "CMYD"},
        {"Schneider", "CNAYDR"},    {"Schneyder", "CNAYDR"},   {"Vogel", "VOCL"},
        {"Fogel", "VOCL"},          {"Bauer", "BAUR"},         {"Pfeiffer", "VAYVR"},
        {"Hans-Peter", "ANSBDR"},   {"Ks", "X"},               {"Quast", "CVASD"},
        {"Weber", "VBR"},           {"Wagner", "VACNR"},       {"EEE", ""},
        {"1234 !", ""},             {"", ""},                  {"Stra\xDF" "e", "SDR"},
        {"Ouvert", "UVRD"},         {"L\xF6we", "L\xD6V"},
    };
    for (auto& c : cases) EXPECT_EQ(take(gsoundex(c[0])), c[1]) << c[0];
    // A name longer than the buffer is keyed on its first 32767 bytes.
    std::string big(40000, 'm');
    EXPECT_EQ(take(gsoundex(big.c_str())), "M");
}

TEST(Keyup, FoldingAndMaximum) {
    // The maximum counts letters of the result, not of the input. One input byte may give two
    // letters and the cut may fall between them: "straße" with 5 ends in a single S. Dropped
    // characters use up nothing, so "a-b c" with 3 still yields ABC.
    struct {
        const char* text;
        int max;
        const char* want;
    } cases[] = {
        {"\xC6r\xF8sk\xF8" "bing", 20, "AEROESKOEBING"},
        {"stra\xDF" "e", 10, "STRASSE"},
        {"stra\xDF" "e", 5, "STRAS"},
        {"stra\xDF" "e", 4, "STRA"},
        {"a-b c", 3, "ABC"},
        {"\xC6" "ble", 1, "A"},
        {"\xD0\xF3re \xFF", 10, "DORE"},
        {"x\xD7y\xDE\xB5\xAA", 10, "XY"},
        {"abc", 0, ""},
        {"abc", -5, ""},
        {"a1\tb2", 2147483647, "A1B2"},
    };
    for (auto& c : cases) EXPECT_EQ(take(keyup(c.text, I(c.max))), c.want) << c.text << ' ' << c.max;
    // Each of the 20000 bytes becomes SS, which makes 40000 letters; with a maximum that high, the
    // buffer is the limit.
    std::string ss(20000, '\xDF');
    EXPECT_EQ(take(keyup(ss.c_str(), I(2147483647)))->size(), 32767u);
}

}  // namespace
