// numinwords through the engine: the digit words reach a UTF-8 client as the
// characters they are, and the declared length holds the largest value.
#include "engine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NuminwordsSql, Declaration) {
    auto& db = vxtest::Database::shared();
    EXPECT_EQ(db.value("numinwords(6, 0, 'b1')"), "***c\u2019hwec\u2019h***");
    EXPECT_EQ(db.value("numinwords(0.25, 2, 'fr')"), "***z\u00e9ro-virgule-deux-cinq***");
    EXPECT_EQ(db.value("numinwords(12.5, 1, 'xx')"), "???");
    // The largest double with ten decimals in the longest Irish words.
    auto r = db.row("SELECT CHAR_LENGTH(w), RIGHT(w, 3) FROM (SELECT numinwords(CAST(1.79e308 AS DOUBLE PRECISION)"
                    " * 1.004, 10, 'ie') AS w FROM rdb$database)");
    EXPECT_GT(std::stoi(r[0].value_or("0")), 2000);
    EXPECT_EQ(r[1], "***");
}

}  // namespace
