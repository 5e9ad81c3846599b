// encryptmd5 through the engine: the digest is of the bytes the database
// holds, so a non-ASCII text on a UTF-8 database gives the digest of its
// UTF-8 bytes, as md5sum of the same text would.
#include "engine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EncryptMd5Sql, DigestsTheStoredBytes) {
    auto& db = vxtest::Database::shared();
    struct Case { const char* expr; const char* digest; } cases[] = {
        {"''", "d41d8cd98f00b204e9800998ecf8427e"},
        {"'abc'", "900150983cd24fb0d6963f7d28e17f72"},
        // printf 'Grüße, Ωμέγα €' | md5sum
        {"'Grüße, Ωμέγα €'", "65b672f5cffca0f5ab87b223fad8d413"},
        {"CAST(NULL AS VARCHAR(10))", nullptr},
    };
    for (const auto& c : cases) {
        auto v = db.value("encryptmd5(" + std::string(c.expr) + ")");
        if (c.digest)
            EXPECT_EQ(v, std::optional<std::string>(c.digest)) << c.expr;
        else
            EXPECT_EQ(v, std::nullopt) << c.expr;
    }
}

TEST(EncryptMd5Sql, LongTextFromATable) {
    auto& db = vxtest::Database::shared();
    db.execute("CREATE TABLE md5_texts (t VARCHAR(8000) CHARACTER SET UTF8)");
    // 2000 times "äb" (3 bytes each): 6000 bytes over several 64-byte blocks.
    db.execute("INSERT INTO md5_texts VALUES (LPAD('', 4000, 'äb'))");
    EXPECT_EQ(db.value("(SELECT encryptmd5(t) FROM md5_texts)"),
              std::optional<std::string>("13ee7565c108e331f10c59cce76c60bf"));
}

}  // namespace
