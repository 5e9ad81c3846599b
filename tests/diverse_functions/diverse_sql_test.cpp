// Version, aif and null replacement through the engine: SQL NULL really
// arrives as a null pointer, the test argument takes values of any type,
// and texts pass through as the bytes they are.
#include "engine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DiverseSql, VersionTexts) {
    auto& db = vxtest::Database::shared();
    EXPECT_EQ(db.value("version()"), "vexal 20101206");
    EXPECT_EQ(db.value("versionname()"), "Ra.Ravureva edition");
}

// A chosen argument that is NULL becomes an empty text or zero, so these functions answer SQL NULL
// in none of the cases; aif does. value() keeps the two apart: std::nullopt stands for SQL NULL,
// "" for an empty text.
TEST(DiverseSql, NullIsAValueForTheReplacements) {
    auto& db = vxtest::Database::shared();
    EXPECT_EQ(db.value("snvl(NULL, NULL)"), "");
    EXPECT_EQ(db.value("snvl(NULL, 'b')"), "b");
    EXPECT_EQ(db.value("snvl('', 'b')"), "");  // the empty text is a value, not NULL
    EXPECT_EQ(db.value("snvl2(NULL, 'x', NULL)"), "");
    // The test argument 1 is a value, so the second argument is chosen. Its NULL turns into the
    // empty text and does not fall through to 'b'.
    EXPECT_EQ(db.value("snvl2(1, NULL, 'b')"), "");
    EXPECT_EQ(db.value("invl(NULL, NULL)"), "0");
    EXPECT_EQ(db.value("invl(0, 5)"), "0");
    EXPECT_EQ(db.value("invl2(NULL, 1, NULL)"), "0");
    EXPECT_EQ(db.value("dnvl(NULL, NULL)"), "0");
    EXPECT_EQ(db.value("dnvl2(NULL, 1e0, 2.5e0)"), "2.5");
    EXPECT_EQ(db.value("aif('a', '=', NULL, 'y', 'n')"), std::nullopt);
}

TEST(DiverseSql, TestArgumentOfAnyType) {
    auto& db = vxtest::Database::shared();
    // Not one of these is NULL, and that alone decides: even the empty text has to select the
    // second argument, whatever the type.
    const char* tests[] = {"1",
                           "-2147483648",
                           "CAST(1 AS BIGINT)",
                           "1.5e300",
                           "CAST(2.50 AS NUMERIC(18,2))",
                           "CURRENT_DATE",
                           "CURRENT_TIME",
                           "CURRENT_TIMESTAMP",
                           "TRUE",
                           "'Grüße, мир'",
                           "''",
                           "CAST('text blob' AS BLOB SUB_TYPE TEXT)",
                           "(SELECT MAX(rdb$relation_id) FROM rdb$database)"};
    for (const char* t : tests) {
        // Needed for the concatenation below, since two const char* cannot be joined with +.
        std::string s = t;
        EXPECT_EQ(db.value("snvl2(" + s + ", 'a', 'b')"), "a") << t;
        EXPECT_EQ(db.value("invl2(" + s + ", 1, 2)"), "1") << t;
        EXPECT_EQ(db.value("dnvl2(" + s + ", 1e0, 2e0)"), "1") << t;
    }
    // The casts give each NULL a type, so the engine has to pass on NULLs of different types, and
    // the third argument is chosen for each.
    for (const char* t : {"CAST(NULL AS DATE)", "CAST(NULL AS BOOLEAN)", "CAST(NULL AS BLOB SUB_TYPE TEXT)",
                          "CAST(NULL AS DOUBLE PRECISION)", "CAST(NULL AS TIMESTAMP)"}) {
        std::string s = t;
        EXPECT_EQ(db.value("snvl2(" + s + ", 'a', 'b')"), "b") << t;
        EXPECT_EQ(db.value("invl2(" + s + ", 1, 2)"), "2") << t;
        EXPECT_EQ(db.value("dnvl2(" + s + ", 1e0, 2e0)"), "2") << t;
    }
}

TEST(DiverseSql, TextsPassAsTheyAre) {
    auto& db = vxtest::Database::shared();
    EXPECT_EQ(db.value("snvl(NULL, 'Grüße, мир ✓')"), "Grüße, мир ✓");
    // In UTF-8 'ä' starts with byte 0xC3 (195) and 'z' is 0x7A (122). Read as signed, 0xC3 would
    // be -61 and the answer would be 'kleiner'.
    EXPECT_EQ(db.value("aif('ä', '>', 'z', 'größer', 'kleiner')"), "größer");  // UTF-8 bytes, unsigned
    // The n prefix compares numbers, so the leading blank and the trailing zero do not count.
    EXPECT_EQ(db.value("aif(' 2.50', 'n=', '2.5', 'ja', 'nein')"), "ja");
    // Without the n prefix the first byte decides: '1' (0x31) sorts before '9' (0x39), although 10
    // is the larger number.
    EXPECT_EQ(db.value("aif('10', '<', '9', 'yes', 'no')"), "yes");
    // The longest text a VARCHAR holds passes whole.
    EXPECT_EQ(db.value("char_length(snvl(NULL, RPAD(CAST('' AS VARCHAR(32765) CHARACTER SET NONE), 32765, 'x')))"),
              "32765");
}

}  // namespace
