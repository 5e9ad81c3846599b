// UUID functions through the engine: the declarations (OCTETS texts in, any
// character accepted; ASCII and ISO8859_1 texts out), generation per row,
// and the time of a fresh UUID against the server's clock.
#include "engine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using V = vxtest::Value;

TEST(UuidSql, ConversionsAndMessages) {
    auto& db = vxtest::Database::shared();
    struct Case { std::string expr; V out; } cases[] = {
        {"compressuuid('6BA7B810-9DAD-11D1-80B4-00C04FD430C8')", V("!!k2zIAAWoU*5FbOpfdvUE")},
        {"expanduuidcompr('!!k2zIAAWoU*5FbOpfdvUE')", V("6ba7b810-9dad-11d1-80b4-00c04fd430c8")},
        {"compressuuid('6ba7b810-9dad-11d1-80b4-00c04fd430c')", V("Input no RFC4122 UUID")},
        {"compressuuid('6ba7b810-9dad-11d1-80b4-00c04fd430c80')", V("Input no RFC4122 UUID")},
        {"compressuuid('6ba7b810-9dad-11d1-80b4-00c04fd430c8 x')", V("!!k2zIAAWoU*5FbOpfdvUE")},
        {"compressuuid('00000000-0000-0000-0000-000000000000')", V(std::string(22, '!'))},
        {"compressuuid('ffffffff-ffff-ffff-ffff-ffffffffffff')", V("1" + std::string(21, 'z'))},
        {"expanduuidcompr('1" + std::string(21, 'z') + "')", V("ffffffff-ffff-ffff-ffff-ffffffffffff")},
        {"expanduuidcompr('" + std::string(22, '!') + "')", V("00000000-0000-0000-0000-000000000000")},
        // Any character is accepted and answered with the message.
        {"compressuuid('6ba7b810-9dad-11d1-80b4-00c04fd430cä')", V("Input no RFC4122 UUID")},
        {"expanduuidcompr('!!k2zIAAWoU*5FbOpfdvUä')", V("Input no compressed UUID")},
        {"uuid1maccomprmac('!!k2zIAAWoU*5FbOpfdvUE')", V("00:c0:4f:d4:30:c8")},
        {"uuidversion('6ba7b810-9dad-31d1-80b4-00c04fd430c8')", V("V3")},
        {"uuidversion('6ba7b810-9dad-61d1-80b4-00c04fd430c8')", V("no RFC4122 UUID")},
        // A byte of 0x80 or more at position 14 comes back as its Latin-1 character.
        {"uuidversion('6ba7b810-9dad-é1d-80b4-00c04fd430c8')", V("VÃ")},
        {"uuid1timestamp('6ba7b810-9dad-41d1-80b4-00c04fd430c8')", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(db.value(c.expr), c.out) << c.expr;
}

TEST(UuidSql, FreshUuids) {
    auto& db = vxtest::Database::shared();
    // The time of a fresh version 1 UUID is the server's local time to the second.
    for (const char* g : {"uuid1mac()", "uuid1rand()"}) {
        auto d = db.value("DATEDIFF(SECOND, uuid1timestamp(" + std::string(g) + "), CURRENT_TIMESTAMP)");
        ASSERT_TRUE(d) << g;
        EXPECT_LE(std::abs(std::stoi(*d)), 1) << g;
    }
    auto d = db.value("DATEDIFF(SECOND, uuid1comprtimestamp(uuid1maccompr()), CURRENT_TIMESTAMP)");
    ASSERT_TRUE(d);
    EXPECT_LE(std::abs(std::stoi(*d)), 1);
    EXPECT_EQ(db.value("uuid1macmac(uuid1rand())"), std::nullopt);
    EXPECT_EQ(db.value("uuid1maccomprmac(uuid1randcompr())"), std::nullopt);
    EXPECT_EQ(db.value("uuidversion(uuid4())"), V("V4"));
    EXPECT_EQ(db.value("uuidversion(expanduuidcompr(uuid4compr()))"), V("V4"));
    EXPECT_EQ(db.value("uuidversion(uuid1rand())"), V("V1b"));

    // Each row gets its own UUID.
    auto r = db.row(
        "SELECT COUNT(DISTINCT u1), COUNT(DISTINCT u4), COUNT(DISTINCT c1), COUNT(*) FROM ("
        "  WITH RECURSIVE n(i) AS (SELECT 1 FROM rdb$database UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
        "  SELECT uuid1mac() AS u1, uuid4() AS u4, uuid1randcompr() AS c1 FROM n)");
    EXPECT_EQ(r, (vxtest::Row{V("1000"), V("1000"), V("1000"), V("1000")}));
}

}  // namespace
