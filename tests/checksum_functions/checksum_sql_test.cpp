// Check digits through the engine: any character reaches the functions
// (declared CHARACTER SET NONE) and long 2 of 5 texts get their NULL.
#include "engine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ChecksumSql, NoCharacterIsRefused) {
    auto& db = vxtest::Database::shared();
    EXPECT_EQ(db.value("gtin13('ЕАН 400638133393 ü')"), "4006381333931");
    EXPECT_EQ(db.value("code39('Код39✓')"), "39C");  // 3 + 9 = 12: C
    EXPECT_EQ(db.value("isbn10check('ISBN 3-16-148410-X')"), "10");
}

TEST(ChecksumSql, TwoOfFiveBeyond255Digits) {
    auto& db = vxtest::Database::shared();
    std::string d255(255, '3');
    EXPECT_EQ(db.value("char_length(twooffive('" + d255 + "'))"), "256");
    EXPECT_EQ(db.value("twooffive('" + d255 + "4')"), std::nullopt);
    EXPECT_EQ(db.value("twooffivecheck('" + d255 + "4')"), std::nullopt);
    // Separators do not count, in a text longer than any UTF-8 literal.
    EXPECT_EQ(db.value("twooffivecheck(RPAD(CAST('' AS VARCHAR(30000) CHARACTER SET NONE), 30000, '-') || '12')"),
              "3");
}

}  // namespace
