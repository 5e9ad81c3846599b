// The time-zone cache against the C library it stands in for: over many
// zones (summer time north and south, half-hour and 45-minute offsets,
// negative summer time, a skipped day, leap seconds, POSIX rules, unknown
// names), every local time it gives is localtime_r's and every unambiguous
// wall-clock time reads back as mktime reads it. A zone changed in the
// running process is seen: a new TZ at once, a replaced zone file within
// about a second. The test itself calls the C library only on its own
// thread.
#include "vexal/codec.h"
#include "vexal/zone.h"
#include "timestamps.h"
#include "zone_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

extern "C" {
ISC_TIMESTAMP* local2utc(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* utc2local(const ISC_TIMESTAMP*);
double* tzvalue_to_utc();
char* datetostr(const ISC_TIMESTAMP*, const char*);
char* datetostrlang(const ISC_TIMESTAMP*, const char*, const char*);
}

namespace {

namespace fs = std::filesystem;

using vxtest::text;
using vxtest::ts;
using Zone = vxtest::ScopedTz;

bool have_zone(const char* name) { return fs::exists(fs::path("/usr/share/zoneinfo") / name); }

std::int64_t wall_of(const std::tm& tm) { return vx::zone::wall_seconds(tm); }

// The C library's local time of a UTC instant, as wall-clock seconds.
std::tm libc_local(std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return tm;
}

// Whether a wall-clock time occurs twice (the cache then decides by its own
// stated rule, where mktime's answer depends on the call before): whether an
// offset in force two days before or after maps another instant onto it.
bool ambiguous(std::int64_t utc, std::int64_t wall) {
    for (std::int64_t near : {utc - 2 * 86400, utc + 2 * 86400}) {
        const std::int64_t other = wall - (wall_of(libc_local(near)) - near);
        if (other != utc && wall_of(libc_local(other)) == wall) return true;
    }
    return false;
}

const char* const kZones[] = {
    "Europe/Berlin",      "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata",       "Africa/Casablanca",
    "Pacific/Apia",       "America/St_Johns", "Europe/Dublin",       "Asia/Kathmandu",     "Pacific/Chatham",
    "Antarctica/Troll",   "Europe/Moscow",    "America/Sao_Paulo",   "right/Europe/Berlin", "Etc/GMT+5",
};

const char* const kRules[] = {
    "CET-1CEST,M3.5.0,M10.5.0/3", "UTC0", "EST5EDT", "<+0330>-3:30", "NZST-12NZDT,M9.5.0,M4.1.0/3",
    "Nowhere/Unknown",            "",     ":/nonexistent/zone",
};

// Instants spread over the engine's years, denser where zones changed most.
std::vector<std::int64_t> instants() {
    std::vector<std::int64_t> v;
    const std::int64_t y1850 = -3786825600, y2150 = 5680281600;
    for (std::int64_t t = y1850; t < y2150; t += 23 * 3600 + 13 * 60 + 17) v.push_back(t);
    std::mt19937_64 rng(20261225);
    std::uniform_int_distribution<std::int64_t> any(-62135596800 + 86400, 253402300799 - 86400);
    for (int i = 0; i < 30000; ++i) v.push_back(any(rng));
    return v;
}

// The years a zone is first read for; the cache reads the rest on the first
// call outside them. The times within come first, so that the first table
// answers them alone, then all of them.
constexpr std::int64_t kCommonFrom = -2208988800 + 3 * 86400, kCommonTo = 4102444800 - 3 * 86400;

std::vector<std::int64_t> common_first(std::vector<std::int64_t> v) {
    std::stable_partition(v.begin(), v.end(), [](std::int64_t t) { return t >= kCommonFrom && t < kCommonTo; });
    return v;
}

void expect_libc_agrees(const char* tz) {
    Zone z(tz);
    static const std::vector<std::int64_t> all = common_first(instants());
    int wrong_local = 0, wrong_utc = 0, checked_utc = 0;
    for (std::int64_t t : all) {
        std::tm tm = libc_local(t);
        if (tm.tm_sec == 60) continue;  // a leap second has no wall-clock seconds of its own
        vx::zone::Local l = vx::zone::to_local(t);
        const std::int64_t wall = wall_of(tm);
        if (l.seconds != wall || l.isdst != (tm.tm_isdst > 0) || std::strcmp(l.abbreviation, tm.tm_zone) != 0) {
            if (++wrong_local <= 3)
                ADD_FAILURE() << (tz ? tz : "(unset)") << " local time of " << t << ": " << l.seconds << " "
                              << l.abbreviation << ", C library " << wall << " " << tm.tm_zone;
        }
        if (ambiguous(t, wall)) continue;
        ++checked_utc;
        std::tm back = tm;
        back.tm_isdst = -1;
        std::int64_t expected = std::mktime(&back);
        std::int64_t utc = 0;
        if ((!vx::zone::to_utc(wall, utc) || utc != expected) && ++wrong_utc <= 3)
            ADD_FAILURE() << (tz ? tz : "(unset)") << " UTC of wall " << wall << ": " << utc << ", mktime " << expected;
    }
    EXPECT_EQ(wrong_local, 0) << tz;
    EXPECT_EQ(wrong_utc, 0) << tz;
    EXPECT_GT(checked_utc, 1000) << tz;
}

TEST(ZoneCache, AgreesWithTheCLibraryInEveryZone) {
    for (const char* tz : kZones) {
        if (!have_zone(tz)) continue;
        SCOPED_TRACE(tz);
        expect_libc_agrees(tz);
    }
}

TEST(ZoneCache, AgreesWithTheCLibraryForRulesUnknownNamesAndNoTz) {
    for (const char* tz : kRules) {
        SCOPED_TRACE(tz);
        expect_libc_agrees(tz);
    }
    expect_libc_agrees(nullptr);
}

// The hours that occur twice or never, in zones whose changes are not one
// hour: the standard-time instant, and the offset from before the change.
TEST(ZoneCache, RepeatedAndSkippedTimes) {
    struct Case {
        const char* tz;
        ISC_TIMESTAMP local;
        const char* utc;
    } cases[] = {
        // Lord Howe: summer time is 30 minutes ahead; 02:15 occurs twice on
        // 2024-04-07 (standard +10:30 gives 15:45 UTC the day before), and
        // 02:15 on 2024-10-06 is skipped (read with +10:30).
        {"Australia/Lord_Howe", ts(2024, 4, 7, 1, 45), "2024-04-06 15:15:00"},
        {"Australia/Lord_Howe", ts(2024, 10, 6, 2, 15), "2024-10-05 15:45:00"},
        // Dublin's zone data marks its summer time (IST) as standard and
        // its winter time as a negative summer time, so the repeated hour in
        // October is read as the IST instant, the earlier one.
        {"Europe/Dublin", ts(2024, 10, 27, 1, 30), "2024-10-27 00:30:00"},
        {"Europe/Dublin", ts(2024, 3, 31, 1, 30), "2024-03-31 01:30:00"},
        // Samoa skipped 30 December 2011.
        {"Pacific/Apia", ts(2011, 12, 30, 12), "2011-12-30 22:00:00"},
        {"America/New_York", ts(2024, 11, 3, 1, 30), "2024-11-03 06:30:00"},
        {"America/New_York", ts(2024, 3, 10, 2, 30), "2024-03-10 07:30:00"},
    };
    for (const auto& c : cases) {
        if (!have_zone(c.tz)) continue;
        Zone z(c.tz);
        EXPECT_EQ(text(local2utc(&c.local)), c.utc) << c.tz << ' ' << text(c.local);
    }
}

// Far beyond the zone file's own changes, times follow its yearly rule.
TEST(ZoneCache, FarFutureFollowsTheRule) {
    Zone z("Europe/Berlin");
    ISC_TIMESTAMP summer = ts(9999, 7, 1, 12), winter = ts(9999, 1, 1, 12);
    EXPECT_EQ(text(utc2local(&summer)), "9999-07-01 14:00:00");
    EXPECT_EQ(text(utc2local(&winter)), "9999-01-01 13:00:00");
    ISC_TIMESTAMP spring = ts(9999, 3, 28, 2, 30);  // last Sunday of March 9999: skipped
    EXPECT_EQ(text(local2utc(&spring)), "9999-03-28 01:30:00");
}

TEST(ZoneCache, ANewTzIsSeenOnTheNextCall) {
    ISC_TIMESTAMP noon = ts(2000, 1, 1, 12);
    {
        Zone z("Europe/Berlin");
        EXPECT_EQ(text(utc2local(&noon)), "2000-01-01 13:00:00");
    }
    {
        Zone z("America/New_York");
        EXPECT_EQ(text(utc2local(&noon)), "2000-01-01 07:00:00");
        EXPECT_EQ(*vxtest::own(tzvalue_to_utc()), 5.0);
    }
    {
        Zone z("UTC0");
        EXPECT_EQ(text(utc2local(&noon)), "2000-01-01 12:00:00");
    }
}

// With TZ unset, /etc/localtime replaced under a running process (as when
// the administrator changes the machine's zone) is seen within about a
// second, and a missing one reads as UTC. Checked in a child process with
// mounts of its own, so that the machine's file stays as it is.
int replaced_localtime_is_seen() {
    ISC_TIMESTAMP noon = ts(2000, 1, 1, 12);
    if (!vxtest::bind_over_localtime("/usr/share/zoneinfo/Europe/Berlin")) return vxtest::kNoNamespace;
    if (text(utc2local(&noon)) != "2000-01-01 13:00:00") return 1;
    if (!vxtest::bind_over_localtime("/usr/share/zoneinfo/America/New_York")) return vxtest::kNoNamespace;
    // The bound is on when a call notices the change: the call that notices
    // it then reads the new zone, which takes a while in a sanitizer build,
    // so each call is timed from its start.
    const auto changed = std::chrono::steady_clock::now();
    for (;;) {
        const auto call = std::chrono::steady_clock::now();
        if (call - changed > std::chrono::milliseconds(2500)) return 2;
        if (text(utc2local(&noon)) == "2000-01-01 07:00:00") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

TEST(ZoneCache, AReplacedLocaltimeIsSeenWithinASecond) {
    if (!have_zone("Europe/Berlin") || !have_zone("America/New_York")) GTEST_SKIP() << "no zone files";
    const int r = vxtest::run_in_zone_environment(nullptr, vxtest::Localtime::OwnMounts, replaced_localtime_is_seen);
    if (r == vxtest::kNoNamespace) GTEST_SKIP() << "no mount namespace here: " << vxtest::why_no_namespace();
    EXPECT_EQ(r, 0) << "1: the first zone was not read, 2: the replaced one was not seen within 2.5 s";
}

TEST(ZoneCache, AMissingLocaltimeIsUtc) {
    const int r = vxtest::run_in_zone_environment(nullptr, vxtest::Localtime::Missing, [] {
        ISC_TIMESTAMP noon = ts(2000, 7, 1, 12);
        return text(utc2local(&noon)) == "2000-07-01 12:00:00" && text(local2utc(&noon)) == "2000-07-01 12:00:00" &&
                       *vxtest::own(tzvalue_to_utc()) == 0.0
                   ? 0
                   : 1;
    });
    if (r == vxtest::kNoNamespace) GTEST_SKIP() << "no mount namespace here: " << vxtest::why_no_namespace();
    EXPECT_EQ(r, 0);
}

// datetostr's %Z, %z and %s describe the instant the date names in the
// server's zone: where that instant is plain (neither skipped nor repeated),
// exactly what strftime gives for the time as mktime reads it (flags and
// widths included).
TEST(ZoneCache, DatetostrZoneAndSecondsAsGlibc) {
    const char* formats[] = {"%s",    "%_s",  "%-s", "%0s",    "%^s",  "%#s", "%5s",  "%_15s", "%-15s",
                             "%015s", "%Es",  "%Os", "%+5s",   "%_025s", "%%s", "%z",  "x%",    "%E",
                             "%1000s", "%EEs", "%s%s|%H", "%ss", "%0_5s", "%Z|%5Z", "%Z %z %s", "%:z"};
    for (const char* tz : {"Europe/Berlin", "America/New_York", "UTC0", "Nowhere/Unknown"}) {
        Zone z(tz);
        for (ISC_TIMESTAMP t : {ts(2024, 7, 1, 12), ts(2024, 1, 1, 12), ts(1, 1, 1), ts(1969, 12, 31, 23, 59, 59)}) {
            std::tm tm = vx::decode(&t);
            tm.tm_isdst = -1;
            mktime(&tm);  // the same wall-clock time, with its zone (-1 is 1969-12-31 23:59:59 UTC)
            for (const char* f : formats) {
                char expected[255];
                if (std::strftime(expected, sizeof expected, f, &tm) == 0) expected[0] = '\0';
                auto got = vxtest::own(datetostr(&t, f));
                ASSERT_NE(got, nullptr);
                EXPECT_STREQ(got.get(), expected) << tz << " [" << f << "] " << text(t);
            }
        }
    }
}

// Winter, summer, the hour repeated when the clocks go back (read as
// standard time) and the hour they skip (read with the offset before the
// change), as local2utc reads them, against mktime given that reading's
// summer-time flag. Dublin keeps negative summer time where its zone file
// has it: standard time (flag 0) is the summer's IST, winter's GMT is flagged
// as summer time.
TEST(ZoneCache, DatetostrReadsSummerTimeAsLocal2utc) {
    {
        Zone z("Europe/Berlin");
        ISC_TIMESTAMP noon = ts(2000, 7, 1, 12);
        EXPECT_EQ(vxtest::own(datetostr(&noon, "%Z %s")).get(), std::string("CEST 962445600"));
    }
    enum Kind { Winter, Summer, Repeated, Skipped };
    struct Case {
        const char* zone;
        const char *winter, *summer;
        ISC_TIMESTAMP when;
        Kind kind;
    };
    const Case cases[] = {
        {"Europe/Berlin", "CET", "CEST", ts(2021, 1, 15, 12), Winter},
        {"Europe/Berlin", "CET", "CEST", ts(2021, 7, 1, 12), Summer},
        {"Europe/Berlin", "CET", "CEST", ts(2021, 10, 31, 2, 30), Repeated},
        {"Europe/Berlin", "CET", "CEST", ts(2021, 3, 28, 2, 30), Skipped},
        {"Europe/Dublin", "GMT", "IST", ts(2021, 1, 15, 12), Winter},
        {"Europe/Dublin", "GMT", "IST", ts(2021, 7, 1, 12), Summer},
        {"Europe/Dublin", "GMT", "IST", ts(2021, 10, 31, 1, 30), Repeated},
        {"Europe/Dublin", "GMT", "IST", ts(2021, 3, 28, 1, 30), Skipped},
        {"America/New_York", "EST", "EDT", ts(2021, 11, 7, 1, 30), Repeated},
        {"America/New_York", "EST", "EDT", ts(2021, 3, 14, 2, 30), Skipped},
    };
    for (const Case& c : cases) {
        if (!have_zone(c.zone)) continue;
        Zone z(c.zone);
        // The flag of winter time in this zone's file.
        std::tm jan{};
        jan.tm_year = 121, jan.tm_mon = 0, jan.tm_mday = 15, jan.tm_hour = 12, jan.tm_isdst = -1;
        ASSERT_NE(mktime(&jan), -1);
        const int winter_flag = jan.tm_isdst > 0;
        const int flag = c.kind == Winter || c.kind == Skipped ? winter_flag : c.kind == Summer ? !winter_flag : 0;
        std::tm tm = vx::decode(&c.when), read = tm;
        read.tm_isdst = flag;
        const std::time_t instant = mktime(&read);
        ASSERT_NE(instant, -1);
        tm.tm_isdst = flag;
        tm.tm_gmtoff = static_cast<long>(wall_of(tm) - instant);
        tm.tm_zone = flag == winter_flag ? c.winter : c.summer;
        if (c.kind != Skipped) {
            // The C library's own local time of that instant is this one.
            std::tm back = libc_local(instant);
            EXPECT_EQ(wall_of(back), wall_of(tm)) << c.zone << " " << text(c.when);
            EXPECT_EQ(back.tm_isdst, flag) << c.zone << " " << text(c.when);
            EXPECT_STREQ(back.tm_zone, tm.tm_zone) << c.zone << " " << text(c.when);
        }
        char expected[64];
        ASSERT_NE(std::strftime(expected, sizeof expected, "%Z %z %s", &tm), 0u);
        EXPECT_EQ(vxtest::own(datetostr(&c.when, "%Z %z %s")).get(), std::string(expected))
            << c.zone << " " << text(c.when);
        EXPECT_EQ(vxtest::own(datetostrlang(&c.when, "%A %Z %z %s", "de")).get(),
                  (c.kind == Winter ? "Freitag " : c.kind == Summer ? "Donnerstag " : "Sonntag ") + std::string(expected))
            << c.zone << " " << text(c.when);
        // The instant is the one local2utc names.
        std::tm utc{};
        gmtime_r(&instant, &utc);
        char named[32];
        std::strftime(named, sizeof named, "%Y-%m-%d %H:%M:%S", &utc);
        EXPECT_EQ(text(local2utc(&c.when)), named) << c.zone << " " << text(c.when);
    }
}

}  // namespace
