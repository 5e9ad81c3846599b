// Number bases, Roman numerals and units through the engine: the declared
// character sets and lengths carry the longest results and Latin-1 digits.
#include "engine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BasesSql, LongestResultsFitTheirDeclarations) {
    auto& db = vxtest::Database::shared();
    EXPECT_EQ(db.value("converttobase(2147483647, 2, '01')"), std::string(31, '1'));
    EXPECT_EQ(db.value("char_length(arabic2roman(199888))"), "211");
    EXPECT_EQ(db.value("roman2arabic(arabic2roman(199888))"), "199888");
    EXPECT_EQ(db.value("inttohex(-1, -255)"), "ffffffff" + std::string(247, '0'));
    EXPECT_EQ(db.value("inttohex(-2147483648, 0)"), "80000000");
    // The width alone bounds the text, up to the longest text result.
    EXPECT_EQ(db.value("inttohex(1, 256)"), std::string(255, '0') + "1");
    EXPECT_EQ(db.value("char_length(inttohex(1, -32767))"), vxtest::max_text_result());
}

TEST(BasesSql, LatinOneDigitsAreSingleCharacters) {
    auto& db = vxtest::Database::shared();
    // The alphabet arrives as ISO 8859-1, one byte per character.
    EXPECT_EQ(db.value("convertfrombase('äöü', 3, 'äöü')"), "5");
    EXPECT_EQ(db.value("converttobase(5, 3, 'äöü')"), "öü");
    EXPECT_EQ(db.value("converttobase(5, 4, 'äöü')"), std::nullopt);  // alphabet shorter than the base
    EXPECT_EQ(db.value("roman2arabic('XÉ')"), "-1");
    // Outside ISO 8859-1 the engine refuses the text before the call.
    EXPECT_TRUE(db.fails("SELECT roman2arabic('Ⅻ') FROM rdb$database"));
}

TEST(UnitsSql, InfinityIsAnEngineError) {
    auto& db = vxtest::Database::shared();
    EXPECT_EQ(db.value("c2f(-40)"), "-40");
    EXPECT_TRUE(db.fails("SELECT mpusgal2lp100km(0) FROM rdb$database"));
}

}  // namespace
