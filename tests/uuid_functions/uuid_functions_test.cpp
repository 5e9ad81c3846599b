// UUID text forms and the SQL functions on them, in-process.
#include "vexal/uuid.h"

#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

VX_EXPORT char* uuid1mac();
VX_EXPORT char* uuid1maccompr();
VX_EXPORT char* uuid1rand();
VX_EXPORT char* uuid1randcompr();
VX_EXPORT char* uuid4();
VX_EXPORT char* uuid4compr();
VX_EXPORT char* compressuuid(const char*);
VX_EXPORT char* expanduuidcompr(const char*);
VX_EXPORT ISC_TIMESTAMP* uuid1timestamp(const char*);
VX_EXPORT ISC_TIMESTAMP* uuid1comprtimestamp(const char*);
VX_EXPORT char* uuid1macmac(const char*);
VX_EXPORT char* uuid1maccomprmac(const char*);
VX_EXPORT char* uuidversion(const char*);

namespace {

// The generators' state file goes into a private folder, and times are
// broken down in UTC unless a test says otherwise.
class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        char t[] = "/tmp/vexal-uuidf-XXXXXX";
        dir_ = mkdtemp(t);
        setenv("TMP", dir_.c_str(), 1);
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

private:
    std::string dir_;
};
const auto* const env = ::testing::AddGlobalTestEnvironment(new Environment);

constexpr const char* kExample = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
constexpr const char* kExampleCompr = "!!k2zIAAWoU*5FbOpfdvUE";

// A text result taken over from its buffer (SQL NULL: nullopt).
std::optional<std::string> text(char* r) {
    if (r == nullptr) return std::nullopt;
    std::string s = r;
    std::free(r);
    return s;
}

// A timestamp result as "YYYY-MM-DD HH:MM:SS".
std::optional<std::string> when(ISC_TIMESTAMP* r) {
    if (r == nullptr) return std::nullopt;
    std::tm tm{};
    isc_decode_date(reinterpret_cast<ISC_QUAD*>(r), &tm);
    EXPECT_EQ(r->timestamp_time % 10000, 0u);
    std::free(r);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(b);
}

// The clock the UUIDs read (gettimeofday). time() returns the kernel's
// coarse second, which lags it by a few milliseconds after each second
// begins: a UUID made then would look later than the time after it.
std::string now_local() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    std::time_t t = tv.tv_sec;
    std::tm tm;
    localtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &tm);
    return b;
}

using S = std::optional<std::string>;

TEST(UuidText, CompressAndExpand) {
    struct Case { const char* guid; const char* compr; } cases[] = {
        {kExample, kExampleCompr},
        {"00000000-0000-0000-0000-000000000000", "!!!!!!!!!!!!!!!!!!!!!!"},
        {"ffffffff-ffff-ffff-ffff-ffffffffffff", "1zzzzzzzzzzzzzzzzzzzzz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(compressuuid(c.guid)), S(c.compr)) << c.guid;
        EXPECT_EQ(text(expanduuidcompr(c.compr)), S(c.guid)) << c.compr;
    }
    // Upper case in, the compressed alphabet and lower case out.
    EXPECT_EQ(text(compressuuid("6BA7B810-9DAD-11D1-80B4-00C04FD430C8")), S(kExampleCompr));
    // The first digit carries two bits; higher bits of it fall away.
    EXPECT_EQ(text(expanduuidcompr("zzzzzzzzzzzzzzzzzzzzzz")), S("ffffffff-ffff-ffff-ffff-ffffffffffff"));
    EXPECT_EQ(compressuuid(nullptr), nullptr);
    EXPECT_EQ(expanduuidcompr(nullptr), nullptr);
}

TEST(UuidText, ShapeTests) {
    std::string ok = kExample;
    struct Case { std::string in; bool guid; } cases[] = {
        {ok, true},
        {ok + " trailing", true},          // the run of 36 is what counts
        {ok.substr(0, 35), false},
        {ok + "a", false},                 // 37 digits and hyphens
        {"------------------------------------", true},  // hyphens anywhere
        {"", false},
        {ok.substr(0, 35) + "g", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_uuid(c.in.c_str()), c.guid ? 1 : 0) << c.in;
        auto r = text(compressuuid(c.in.c_str()));
        if (!c.guid) {
            EXPECT_EQ(r, S("Input no RFC4122 UUID")) << c.in;
        }
    }
    EXPECT_EQ(text(compressuuid((ok + " x").c_str())), S(kExampleCompr));
    EXPECT_EQ(check_uuid(nullptr), 0);

    std::string cz = kExampleCompr;
    EXPECT_EQ(check_uuidcompr(cz.c_str()), 1);
    EXPECT_EQ(check_uuidcompr((cz + "-").c_str()), 1);
    EXPECT_EQ(check_uuidcompr((cz + "A").c_str()), 0);
    EXPECT_EQ(check_uuidcompr(cz.substr(0, 21).c_str()), 0);
    EXPECT_EQ(check_uuidcompr("!!k2zIAAWoU*5FbOpfdv\xe9" "E"), 0);  // letters are ASCII only
    EXPECT_EQ(check_uuidcompr(nullptr), 0);
    EXPECT_EQ(check_uuidcompr(""), 0);
    EXPECT_EQ(text(expanduuidcompr("!!k2zIAAWoU*5FbOpfdv-E")), S("Input no compressed UUID"));
}

TEST(UuidText, AlphabetIsInAsciiOrder) {
    const std::string alphabet = "!*0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    EXPECT_TRUE(std::is_sorted(alphabet.begin(), alphabet.end()));
    for (int c = -128; c < 128; ++c) {
        auto at = alphabet.find(static_cast<char>(c));
        EXPECT_EQ(sq_to_int(static_cast<char>(c)), c != 0 && at != std::string::npos ? static_cast<int>(at) : -1) << c;
    }
}

TEST(UuidText, CompressedTextsSortInTheOrderOfV) {
    // V puts the node first: UUIDs differing in their last node byte and in
    // time_low order by the node byte.
    std::vector<std::string> guids = {
        "ffffffff-0000-0000-0000-000000000001", "00000000-0000-0000-0000-000000000002",
        "00000000-0000-0000-0100-000000000000", "00000000-0000-0000-0001-000000000000",
    };
    std::vector<std::string> compr;
    for (auto& g : guids) compr.push_back(*text(compressuuid(g.c_str())));
    // From low to high: clock_seq_hi_and_reserved, then clock_seq_low (which
    // lies above it in V), then the last node byte, whatever time_low holds.
    EXPECT_LT(compr[2], compr[3]);
    EXPECT_LT(compr[3], compr[0]);
    EXPECT_LT(compr[0], compr[1]);
}

TEST(UuidText, ParsingFollowsTheBase16Conversion) {
    _uuid u;
    // A leading hyphen negates; the low bits that fit are kept.
    guid_to__uuid("-0000001-0010-1abc-80b4-00c04fd430c8", &u);
    EXPECT_EQ(u.time_low, 0xffffffffu);
    EXPECT_EQ(u.time_mid, 0x10);
    EXPECT_EQ(u.time_hi_and_version, 0x1abc);
    // Conversion stops at a character that cannot continue the number.
    guid_to__uuid("12x45678-9dad-11d1-80b4-00c04fd430c8", &u);
    EXPECT_EQ(u.time_low, 0x12u);
    // A text shorter than the form is read up to its end only.
    guid_to__uuid("6ba7", &u);
    EXPECT_EQ(u.time_low, 0x6ba7u);
    EXPECT_EQ(u.node[5], 0);
    uuid_to__uuid("*", &u);  // as if followed by '!'s
    EXPECT_EQ(u.node[0], 0x40);
}

TEST(UuidText, Timestamps) {
    EXPECT_EQ(when(uuid1timestamp(kExample)), S("1998-02-04 22:13:53"));
    EXPECT_EQ(when(uuid1comprtimestamp(kExampleCompr)), S("1998-02-04 22:13:53"));
    // Before 1970 or beyond 2038: the epoch, in UTC whatever the zone.
    setenv("TZ", "CET-1", 1);
    tzset();
    EXPECT_EQ(when(uuid1timestamp(kExample)), S("1998-02-04 23:13:53"));
    EXPECT_EQ(when(uuid1timestamp("00000000-0000-1000-8000-000000000000")), S("1970-01-01 00:00:00"));
    EXPECT_EQ(when(uuid1timestamp("ffffffff-ffff-1fff-8000-000000000000")), S("1970-01-01 00:00:00"));
    setenv("TZ", "UTC", 1);
    tzset();
    // Only version 1 has a time.
    EXPECT_EQ(when(uuid1timestamp("6ba7b810-9dad-41d1-80b4-00c04fd430c8")), std::nullopt);
    EXPECT_EQ(when(uuid1timestamp("6ba7b810-9dad-11d1-80b4-00c04fd430c")), std::nullopt);
    EXPECT_EQ(when(uuid1comprtimestamp(text(uuid4compr())->c_str())), std::nullopt);
    EXPECT_EQ(when(uuid1timestamp(nullptr)), std::nullopt);
    EXPECT_EQ(when(uuid1comprtimestamp(nullptr)), std::nullopt);

    // A fresh UUID carries the current time to the second.
    for (auto make : {uuid1mac, uuid1rand}) {
        std::string before = now_local();
        auto t = when(uuid1timestamp(text(make())->c_str()));
        std::string after = now_local();
        ASSERT_TRUE(t);
        EXPECT_TRUE(before <= *t && *t <= after) << *t;
    }
    std::string before = now_local();
    auto t = when(uuid1comprtimestamp(text(uuid1maccompr())->c_str()));
    ASSERT_TRUE(t);
    EXPECT_TRUE(before <= *t && *t <= now_local()) << *t;
}

TEST(UuidText, HardwareAddress) {
    EXPECT_EQ(text(uuid1macmac(kExample)), S("00:c0:4f:d4:30:c8"));
    EXPECT_EQ(text(uuid1maccomprmac(kExampleCompr)), S("00:c0:4f:d4:30:c8"));
    // A first node byte of 0x80 or more marks a random node.
    EXPECT_EQ(text(uuid1macmac("6ba7b810-9dad-11d1-80b4-80c04fd430c8")), std::nullopt);
    EXPECT_EQ(text(uuid1macmac(text(uuid1rand())->c_str())), std::nullopt);
    EXPECT_EQ(text(uuid1maccomprmac(text(uuid1randcompr())->c_str())), std::nullopt);
    EXPECT_EQ(text(uuid1macmac(text(uuid4())->c_str())), std::nullopt);
    EXPECT_EQ(text(uuid1maccomprmac(text(uuid4compr())->c_str())), std::nullopt);
    EXPECT_EQ(text(uuid1macmac("not a uuid")), std::nullopt);
    EXPECT_EQ(uuid1macmac(nullptr), nullptr);
    EXPECT_EQ(uuid1maccomprmac(nullptr), nullptr);

    unsigned char node[6];
    get_ieee_node_identifier(node, 0);
    if (node[0] < 0x80) {
        char expected[18];
        std::snprintf(expected, sizeof expected, "%02x:%02x:%02x:%02x:%02x:%02x", node[0], node[1], node[2], node[3],
                      node[4], node[5]);
        EXPECT_EQ(text(uuid1macmac(text(uuid1mac())->c_str())), S(expected));
        EXPECT_EQ(text(uuid1maccomprmac(text(uuid1maccompr())->c_str())), S(expected));
    }
}

TEST(UuidText, Version) {
    std::string base = kExample;
    auto with14 = [&](char c) {
        std::string s = base;
        s[14] = c;
        return s;
    };
    struct Case { std::string in; const char* out; } cases[] = {
        {base, "V1a"},
        {"6ba7b810-9dad-11d1-80b4-80c04fd430c8", "V1b"},
        {"6ba7b810-9dad-11d1-80b4-zzc04fd430c8", "V1a"},  // unreadable node byte reads as 0
        {with14('3'), "V3"}, {with14('0'), "V0"}, {with14('-'), "V-"}, {with14('5'), "V5"},
        {with14('6'), "no RFC4122 UUID"}, {with14('a'), "no RFC4122 UUID"},
        {with14('\x80'), "V\x80"},  // bytes of 0x80 and more sort below '5' as signed
        {base.substr(0, 35), "no RFC4122 UUID"},
        {base + " ", "no RFC4122 UUID"},
        {std::string(36, 'x'), "no RFC4122 UUID"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(uuidversion(c.in.c_str())), S(c.out)) << c.in;
    EXPECT_EQ(text(uuidversion(text(uuid4())->c_str())), S("V4"));
    EXPECT_EQ(text(uuidversion(text(uuid1rand())->c_str())), S("V1b"));
    EXPECT_EQ(uuidversion(nullptr), nullptr);
}

TEST(UuidText, GeneratedTextsRoundTrip) {
    for (auto make : {uuid1mac, uuid1rand, uuid4}) {
        std::string g = *text(make());
        ASSERT_EQ(g.size(), 36u);
        EXPECT_EQ(check_uuid(g.c_str()), 1);
        EXPECT_EQ(text(expanduuidcompr(text(compressuuid(g.c_str()))->c_str())), S(g));
        EXPECT_TRUE(std::none_of(g.begin(), g.end(), [](char c) { return c >= 'A' && c <= 'F'; })) << g;
    }
    for (auto make : {uuid1maccompr, uuid1randcompr, uuid4compr}) {
        std::string c = *text(make());
        ASSERT_EQ(c.size(), 22u);
        EXPECT_EQ(check_uuidcompr(c.c_str()), 1);
        EXPECT_EQ(text(compressuuid(text(expanduuidcompr(c.c_str()))->c_str())), S(c));
    }
}

}  // namespace

// The standard text form is written digit by digit; it must be exactly the
// zero-padded lower-case print of each field, for every digit value.
TEST(UuidText, StandardFormIsThePrintOfTheFields) {
    std::vector<_uuid> cases = {
        _uuid{0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0}},
        _uuid{0xffffffffu, 0xffff, 0xffff, 0xff, 0xff, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
        _uuid{0x0123abcdu, 0x0a0b, 0xf00d, 0x80, 0x09, {0x00, 0x10, 0xfe, 0x7f, 0x01, 0xa5}},
    };
    std::srand(7);
    for (int i = 0; i < 200; ++i) {
        _uuid u;
        auto* bytes = reinterpret_cast<unsigned char*>(&u);
        for (std::size_t k = 0; k < sizeof u; ++k) bytes[k] = static_cast<unsigned char>(std::rand());
        cases.push_back(u);
    }
    for (const _uuid& u : cases) {
        char expected[37], got[37];
        std::snprintf(expected, sizeof expected, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                      unsigned{u.time_low}, unsigned{u.time_mid}, unsigned{u.time_hi_and_version},
                      unsigned{u.clock_seq_hi_and_reserved}, unsigned{u.clock_seq_low}, unsigned{u.node[0]},
                      unsigned{u.node[1]}, unsigned{u.node[2]}, unsigned{u.node[3]}, unsigned{u.node[4]},
                      unsigned{u.node[5]});
        std::memset(got, 'z', sizeof got);
        EXPECT_EQ(_uuid_to_guid(&u, got), got);
        EXPECT_STREQ(got, expected);
    }
}
