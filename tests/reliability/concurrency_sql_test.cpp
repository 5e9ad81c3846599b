// Several attachments to one database, each on a thread of its own, calling
// at the same time the functions that keep state for the whole process: the
// UUID generators, the random numbers, the default language and the time
// zone. While they run, every result must keep its contract: each UUID new
// and well formed, each random number in its range, and the language and
// zone functions giving on every attachment what they give alone.
#include "engine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A zone with summer time, so that the conversions have work to do; set
// before main, while the process has one thread.
const bool zone_set = setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1) == 0;

constexpr int kAttachments = 6;
constexpr int kRows = 150;

// The stable calls (same result every time) and the generator calls, one
// column each; a recursive CTE gives the rows.
const char* const kStable[] = {
    "oslanguage()",
    "cdowlong(TIMESTAMP '2012-03-04 10:00:00')",
    "cmonthshort(TIMESTAMP '2012-03-04 10:00:00')",
    "local2utc(TIMESTAMP '2020-03-29 02:30:00')",
    "utc2local(TIMESTAMP '2020-10-25 01:30:00')",
    "tzvalue_to_utc()",
};
const char* const kGenerators[] = {
    "uuid1mac()", "uuid1rand()", "uuid4()", "uuid1maccompr()", "uuid4compr()",
    "intrandom(-5, 5)", "getrandom(10)", "doublerandom(-5, 5)", "f_rand()",
};

std::string query() {
    std::string cols;
    for (const char* c : kStable) cols += std::string(cols.empty() ? "" : ", ") + c;
    for (const char* c : kGenerators) cols += std::string(", ") + c;
    return "WITH RECURSIVE n(i) AS (SELECT 1 FROM rdb$database UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(kRows) + ") SELECT " + cols + " FROM n";
}

bool uuid_text(const std::string& s, char version) {
    if (s.size() != 36) return false;
    for (std::size_t k = 0; k < s.size(); ++k) {
        bool dash = k == 8 || k == 13 || k == 18 || k == 23;
        if (dash ? s[k] != '-' : !std::isxdigit(static_cast<unsigned char>(s[k]))) return false;
    }
    return s[14] == version && std::strchr("89abAB", s[19]) != nullptr;
}

TEST(Concurrency, AttachmentsOnThreadsKeepContracts) {
    auto& shared = vxtest::Database::shared();
    const std::string sql = query();
    std::vector<std::vector<vxtest::Row>> results(kAttachments);
    std::vector<std::string> errors(kAttachments);
    std::latch start(kAttachments);
    std::vector<std::thread> threads;
    for (int t = 0; t < kAttachments; ++t) {
        threads.emplace_back([&, t] {
            bool arrived = false;
            try {
                vxtest::Options o;
                o.attach = shared.path();
                vxtest::Database db(o);
                arrived = true;
                start.arrive_and_wait();
                for (int r = 0; r < 3; ++r) {
                    auto rows = db.rows(sql);
                    results[t].insert(results[t].end(), rows.begin(), rows.end());
                }
            } catch (const std::exception& e) {
                errors[t] = e.what();
                if (!arrived) start.count_down();  // never leave the others waiting
            }
        });
    }
    for (auto& th : threads) th.join();

    const vxtest::Row alone = shared.row(query() + " ROWS 1");
    const std::size_t stable = std::size(kStable);
    std::set<std::string> uuids;
    std::size_t made = 0;
    for (int t = 0; t < kAttachments; ++t) {
        ASSERT_EQ(errors[t], "") << "attachment " << t;
        ASSERT_EQ(results[t].size(), 3u * kRows);
        for (const vxtest::Row& row : results[t]) {
            for (std::size_t c = 0; c < stable; ++c) ASSERT_EQ(row[c], alone[c]) << kStable[c];
            const std::size_t g = stable;
            ASSERT_TRUE(row[g] && uuid_text(*row[g], '1')) << row[g].value_or("NULL");
            ASSERT_TRUE(row[g + 1] && uuid_text(*row[g + 1], '1')) << row[g + 1].value_or("NULL");
            ASSERT_TRUE(row[g + 2] && uuid_text(*row[g + 2], '4')) << row[g + 2].value_or("NULL");
            ASSERT_TRUE(row[g + 3] && row[g + 3]->size() == 22) << row[g + 3].value_or("NULL");
            ASSERT_TRUE(row[g + 4] && row[g + 4]->size() == 22) << row[g + 4].value_or("NULL");
            for (std::size_t c = g; c < g + 5; ++c) uuids.insert(*row[c]), ++made;
            int i = std::stoi(*row[g + 5]);
            EXPECT_TRUE(i >= -5 && i <= 5) << "intrandom(-5, 5) gave " << i;
            i = std::stoi(*row[g + 6]);
            EXPECT_TRUE(i >= 0 && i <= 10) << "getrandom(10) gave " << i;
            double d = std::stod(*row[g + 7]);
            EXPECT_TRUE(d >= -5 && d < 6) << "doublerandom(-5, 5) gave " << d;
            d = std::stod(*row[g + 8]);
            EXPECT_TRUE(d >= 0 && d <= 1) << "f_rand() gave " << d;
        }
    }
    EXPECT_EQ(uuids.size(), made) << "a UUID was made twice";
}

}  // namespace
