// The UUID generator. Its state lives for the whole process (TMP and TEMP
// are read once, the state file once), so every test that makes UUIDs runs
// in a child process of its own, with TMP pointing to a fresh directory:
// the real /tmp state is never touched.
#include "vexal/uuid.h"

#include "sysdep/netif.h"
#include "uuid/keystream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

VX_EXPORT char* uuid1mac();
VX_EXPORT char* uuid1macmac(const char*);

namespace {

using Bytes = std::array<unsigned char, 16>;

// A fresh directory for one test, removed afterwards.
struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/vexal-uuid-XXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string state() const { return path + "/uuid.state"; }
};

// Runs body in a forked child with TMP set (and TEMP unset unless given);
// gtest failures in the child make the test fail.
void in_child(const char* tmp, const std::function<void()>& body, const char* temp = nullptr) {
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (tmp) setenv("TMP", tmp, 1); else unsetenv("TMP");
        if (temp) setenv("TEMP", temp, 1); else unsetenv("TEMP");
        body();
        std::fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child failed, status " << status;
}

uuid_time_t timestamp_of(const _uuid& u) {
    return (uuid_time_t{u.time_hi_and_version & 0x0fffu} << 48) | (uuid_time_t{u.time_mid} << 32) | u.time_low;
}
unsigned clock_seq_of(const _uuid& u) { return ((u.clock_seq_hi_and_reserved & 0x3fu) << 8) | u.clock_seq_low; }

struct Record {
    uuid_time_t ts;
    unsigned char node[6];
    unsigned cs;
};

Record make_record(uuid_time_t ts, const unsigned char* node, unsigned cs) {
    Record r{ts, {}, cs};
    std::memcpy(r.node, node, 6);
    return r;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Where this process would make a state: the origin a saved record carries.
std::string origin_here() {
    unsigned char o[16];
    uuid_state_origin(o);
    return std::string(reinterpret_cast<const char*>(o), 16);
}

// The state file's bytes: the 16-byte record and, unless `origin` is empty
// (a record of an earlier version), the origin of the state.
std::string encode(const Record& r, const std::string& origin = origin_here()) {
    std::string b(16, '\0');
    for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(r.ts >> (8 * i));
    std::memcpy(&b[8], r.node, 6);
    b[14] = static_cast<char>(r.cs);
    b[15] = static_cast<char>(r.cs >> 8);
    return b + origin;
}

_uuid v1(int random = 0) {
    _uuid u;
    EXPECT_EQ(uuid_create_v1(&u, random), 1);
    return u;
}

std::array<unsigned char, 6> hardware_node() {
    std::array<unsigned char, 6> n;
    get_ieee_node_identifier(n.data(), 0);
    return n;
}

// The state file holds u's timestamp, the hardware node and u's clock
// sequence (of which the UUID shows 14 bits).
void expect_record_of(const std::string& path, const _uuid& u) {
    std::string f = read_file(path);
    ASSERT_EQ(f.size(), 32u);
    auto hw = hardware_node();
    std::string expected = encode(make_record(timestamp_of(u), hw.data(), clock_seq_of(u)));
    EXPECT_EQ(f.substr(0, 14), expected.substr(0, 14));
    EXPECT_EQ(static_cast<unsigned char>(f[14]), static_cast<unsigned char>(expected[14]));
    EXPECT_EQ(static_cast<unsigned char>(f[15]) & 0x3f, static_cast<unsigned char>(expected[15]));
    EXPECT_EQ(f.substr(16), origin_here()) << "the state does not say where it was made";
}

// A UUID of the stand-in node that a process uses while it cannot save its
// clock sequence: random and multicast, not the hardware node.
void expect_stand_in(const _uuid& u) {
    EXPECT_EQ(u.node[0] & 0x81, 0x81) << std::hex << int{u.node[0]};
    auto hw = hardware_node();
    EXPECT_NE(std::memcmp(u.node, hw.data(), 6), 0);
}

TEST(Uuid, VersionVariantAndNodes) {
    TempDir dir;
    in_child(dir.path.c_str(), [] {
        _uuid a = v1(0), b = v1(1), c;
        EXPECT_EQ(uuid_create_v4(&c), 1);
        EXPECT_EQ(a.time_hi_and_version >> 12, 1);
        EXPECT_EQ(b.time_hi_and_version >> 12, 1);
        EXPECT_EQ(c.time_hi_and_version >> 12, 4);
        for (const _uuid* u : {&a, &b, &c}) EXPECT_EQ(u->clock_seq_hi_and_reserved & 0xc0, 0x80);
        // The random node is marked by the top bit of its first byte.
        EXPECT_TRUE(b.node[0] & 0x80);
        unsigned char mac[6];
        if (get_mac_address(mac) == 0)
            EXPECT_EQ(std::memcmp(a.node, mac, 6), 0);
        else
            EXPECT_EQ(std::memcmp(a.node, b.node, 6), 0);  // the random node stands in
        // Version 4 UUIDs are random throughout.
        _uuid d;
        uuid_create_v4(&d);
        EXPECT_NE(std::memcmp(&c, &d, 16), 0);
    });
}

TEST(Uuid, TimestampsRiseFromTheClock) {
    TempDir dir;
    in_child(dir.path.c_str(), [] {
        uuid_time_t before, after;
        get_system_time(&before);
        std::vector<uuid_time_t> ts;
        for (int i = 0; i < 20000; ++i) ts.push_back(timestamp_of(v1()));
        get_system_time(&after);
        // A first reading is never reused, and no UUID runs ahead of the
        // clock by more than the 1024 of one reading.
        EXPECT_GT(ts.front(), before);
        EXPECT_LE(ts.back(), after + 1024);
        for (std::size_t i = 1; i < ts.size(); ++i) ASSERT_GT(ts[i], ts[i - 1]) << i;
        // The clock agrees with time() to the second.
        std::time_t now = std::time(nullptr);
        long long unix_s = static_cast<long long>((after - 0x01B21DD213814000ull) / 10000000u);
        EXPECT_LE(std::llabs(unix_s - static_cast<long long>(now)), 1);
    });
}

// A clock under the test's control: it reads `fake_now`, and counts its reads.
uuid_time_t fake_now = 0;
std::uint64_t fake_reads = 0;
void fake_clock(uuid_time_t* t) {
    // The generator's very first read sees the clock a microsecond earlier,
    // so that its first UUID need not wait.
    *t = fake_reads++ == 0 ? fake_now - 10 : fake_now;
}
// A clock that moves on by 1 microsecond every `fake_period` reads.
std::uint64_t fake_period = 0;
void stepping_clock(uuid_time_t* t) {
    *t = fake_now + 10 * (fake_reads++ / fake_period);
}

TEST(UuidClock, UpTo1025UuidsShareAReadingThenTimestampsKeepRising) {
    TempDir dir;
    in_child(dir.path.c_str(), [] {
        get_system_time(&fake_now);
        fake_period = 1500;  // more UUIDs than one reading may carry, within the wait
        uuid_clock = stepping_clock;
        _uuid first = v1();
        // The first timestamp waits for a fresh reading.
        EXPECT_EQ(timestamp_of(first), fake_now + 10);
        uuid_time_t prev = timestamp_of(first);
        for (int i = 1; i < 3000; ++i) {
            _uuid u = v1();
            // One more each time, past the 1025 of one reading too: a reading
            // that moved on by less than the UUIDs handed out continues
            // from the last timestamp instead of repeating earlier ones.
            ASSERT_EQ(timestamp_of(u), prev + 1) << i;
            ASSERT_EQ(clock_seq_of(u), clock_seq_of(first)) << i;
            prev = timestamp_of(u);
        }
        // The 1026th UUID of a reading waits for the next one.
        EXPECT_GE(fake_reads, 3000u * 2);
    });
}

TEST(UuidClock, ClockSetBackRaisesTheClockSequence) {
    TempDir dir;
    in_child(dir.path.c_str(), [&] {
        get_system_time(&fake_now);
        uuid_clock = fake_clock;
        // Each step moves the clock on first (the first UUID waits for that).
        auto at = [](uuid_time_t t) {
            fake_now = t;
            return v1();
        };
        uuid_time_t t0 = fake_now;
        _uuid a = v1();
        EXPECT_EQ(timestamp_of(a), t0);
        _uuid b = at(t0 + 20);
        _uuid r1 = v1(1);
        EXPECT_EQ(clock_seq_of(b), clock_seq_of(a));
        _uuid c = at(t0 - 10000000);  // one second back
        EXPECT_EQ(clock_seq_of(c), (clock_seq_of(a) + 1) & 0x3fff);
        EXPECT_EQ(timestamp_of(c), t0 - 10000000);
        expect_record_of(dir.state(), c);  // taken through the file at once
        _uuid r2 = v1(1);
        EXPECT_EQ(clock_seq_of(r2), (clock_seq_of(r1) + 1) & 0x3fff);
        _uuid d = at(t0 - 10000000 + 10);
        EXPECT_EQ(clock_seq_of(d), clock_seq_of(c));
    });
}

TEST(UuidClock, FirstHardwareUuidRightAfterTheClockWentBack) {
    // Random-node UUIDs first, then the clock set back: the first
    // hardware-node UUID still reserves its sequence and saves it.
    TempDir dir;
    in_child(dir.path.c_str(), [&] {
        get_system_time(&fake_now);
        uuid_clock = fake_clock;
        v1(1);
        fake_now -= 10000000;
        _uuid u = v1(0);
        EXPECT_EQ(timestamp_of(u), fake_now);
        auto hw = hardware_node();
        EXPECT_EQ(std::memcmp(u.node, hw.data(), 6), 0);
        expect_record_of(dir.state(), u);
    });
}

TEST(UuidState, FirstUuidCreatesTheFileTheNextDoesNotRewriteIt) {
    TempDir dir;
    in_child(dir.path.c_str(), [&] {
        _uuid a = v1();
        struct stat s1;
        ASSERT_EQ(lstat(dir.state().c_str(), &s1), 0);
        EXPECT_TRUE(S_ISREG(s1.st_mode));
        EXPECT_EQ(s1.st_mode & 0777, 0600u);
        expect_record_of(dir.state(), a);
        std::string first = read_file(dir.state());
        _uuid b = v1();
        EXPECT_EQ(clock_seq_of(b), clock_seq_of(a));
        struct stat s2;
        ASSERT_EQ(lstat(dir.state().c_str(), &s2), 0);
        EXPECT_EQ(s2.st_ino, s1.st_ino);  // a rewrite would be a new file
        EXPECT_EQ(read_file(dir.state()), first);
        // No temporary files are left behind.
        int entries = 0;
        for (auto& e : fs::directory_iterator(dir.path)) entries += e.path().filename() != "uuid.state.lock";
        EXPECT_EQ(entries, 1);
    });
}

TEST(UuidState, StoredStateDecidesTheClockSequence) {
    // The same node in a state made here (this boot, this network
    // namespace) with a later timestamp: one more than the stored sequence.
    // Another node, a state made elsewhere (an image carried to another
    // host, a copied folder) or of unknown origin (an earlier version's
    // 16 bytes): a new random one.
    const std::string elsewhere(16, '\x5a');
    struct Case {
        const char* what;
        bool same_node;
        unsigned stored;
        std::string origin;
        bool plus_one;
    } cases[] = {
        {"same node, made here", true, 0x1234, origin_here(), true},
        {"same node, made here, the sequence wraps", true, 0x3fff, origin_here(), true},
        {"another node", false, 0x1234, origin_here(), false},
        {"same node, made elsewhere", true, 0x1234, elsewhere, false},
        {"same node, origin unknown", true, 0x1234, "", false},
        {"same node, origin not told", true, 0x1234, std::string(16, '\0'), false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        in_child(dir.path.c_str(), [&] {
            auto hw = hardware_node();
            unsigned char other[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
            if (std::memcmp(other, hw.data(), 6) == 0) other[5] ^= 1;
            uuid_time_t later;
            get_system_time(&later);
            later += 3600ull * 10000000u;
            write_file(dir.state(), encode(make_record(later, c.same_node ? hw.data() : other, c.stored), c.origin));
            _uuid u = v1();
            if (!uuid_node_is_card()) return;  // no card: the state is not the random node's
            if (c.plus_one)
                EXPECT_EQ(clock_seq_of(u), (c.stored + 1) & 0x3fff) << c.what;
            else
                EXPECT_NE(clock_seq_of(u), (c.stored + 1) & 0x3fff) << c.what;  // 1 in 16384 to be wrong
            // The file now holds this process's node, sequence and origin.
            expect_record_of(dir.state(), u);
        });
    }
}

TEST(UuidState, ShortOrLongFileCountsAsNoState) {
    for (std::size_t size : {0u, 10u, 15u, 17u, 31u, 33u}) {
        TempDir dir;
        in_child(dir.path.c_str(), [&] {
            // Bytes that would read as the same node and sequence 0x0707.
            std::string bytes = encode(make_record(0x0707070707070707ull, hardware_node().data(), 0x0707));
            bytes.resize(size, '\x07');
            write_file(dir.state(), bytes);
            _uuid u = v1();
            EXPECT_NE(clock_seq_of(u), 0x0708u);
            expect_record_of(dir.state(), u);
        });
    }
}

TEST(UuidState, PlantedLinkOrForeignFileIsLeftAlone) {
    TempDir dir;
    std::string target = dir.path + "/target";
    uuid_time_t later;
    get_system_time(&later);
    unsigned char node[6];
    get_ieee_node_identifier(node, 0);  // the parent's node is the child's too
    std::string planted = encode(make_record(later + 36000000000ull, node, 0x0100));
    write_file(target, planted);
    ASSERT_EQ(symlink(target.c_str(), dir.state().c_str()), 0);
    in_child(dir.path.c_str(), [&] {
        _uuid u = v1();
        EXPECT_NE(clock_seq_of(u), 0x0101u);  // the link's record was not read
        expect_stand_in(u);                   // and nothing could be saved
        v1();
    });
    struct stat sb;
    ASSERT_EQ(lstat(dir.state().c_str(), &sb), 0);
    EXPECT_TRUE(S_ISLNK(sb.st_mode));
    EXPECT_EQ(read_file(target), planted);

    if (geteuid() == 0) {
        // A regular file of another user: neither read nor replaced.
        TempDir other;
        write_file(other.state(), planted);
        ASSERT_EQ(chown(other.state().c_str(), 4321, 4321), 0);
        in_child(other.path.c_str(), [&] { EXPECT_NE(clock_seq_of(v1()), 0x0101u); });
        struct stat ob;
        ASSERT_EQ(stat(other.state().c_str(), &ob), 0);
        EXPECT_EQ(ob.st_uid, 4321u);
        EXPECT_EQ(read_file(other.state()), planted);
    }
}

TEST(UuidState, UnsavedReservationUsesAStandInNodeUntilOneIsSaved) {
    // A folder in the state file's place: no state to read, none to save.
    TempDir dir;
    ASSERT_EQ(mkdir(dir.state().c_str(), 0700), 0);
    in_child(dir.path.c_str(), [&] {
        get_system_time(&fake_now);
        uuid_clock = fake_clock;
        const uuid_time_t t0 = fake_now;
        _uuid a = v1(), b = v1();
        expect_stand_in(a);
        EXPECT_EQ(std::memcmp(a.node, b.node, 6), 0);
        EXPECT_EQ(clock_seq_of(b), clock_seq_of(a));
        EXPECT_GT(timestamp_of(b), timestamp_of(a));
        // A clock set back raises the stand-in's sequence.
        fake_now = t0 - 10000000;
        _uuid c = v1();
        EXPECT_EQ(std::memcmp(c.node, a.node, 6), 0);
        EXPECT_EQ(clock_seq_of(c), (clock_seq_of(a) + 1) & 0x3fff);
        // Saving becomes possible: the next attempt, 10 seconds of
        // timestamps after the last, reserves and goes back to the hardware node.
        ASSERT_EQ(rmdir(dir.state().c_str()), 0);
        fake_now = t0 + 50000000;
        expect_stand_in(v1());
        fake_now = t0 - 10000000 + 100000000;
        _uuid d = v1();
        auto hw = hardware_node();
        EXPECT_EQ(std::memcmp(d.node, hw.data(), 6), 0);
        expect_record_of(dir.state(), d);
    });
}

TEST(UuidState, SavingRemovesStaleTemporaryFilesOnly) {
    // What saves killed midway leave, beside look-alikes that must stay.
    TempDir dir;
    const std::string base = dir.path + "/uuid.state.";
    auto age = [](const std::string& path, bool link) {
        timespec t[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, link ? AT_SYMLINK_NOFOLLOW : 0), 0) << path;
    };
    for (const char* stale : {"Ab12Cd", "zzzzzz", "000000"}) {
        write_file(base + stale, "torn");
        age(base + stale, false);
    }
    write_file(base + "Fresh1", "a save under way");
    for (const char* other : {"abc", "Ab12Cd7", "ab-12c", "ab.12c"}) {
        write_file(base + other, "not ours");
        age(base + other, false);
    }
    write_file(dir.path + "/victim", "kept");
    age(dir.path + "/victim", false);
    ASSERT_EQ(symlink((dir.path + "/victim").c_str(), (base + "Link00").c_str()), 0);
    age(base + "Link00", true);
    ASSERT_EQ(mkdir((base + "Dir000").c_str(), 0700), 0);
    age(base + "Dir000", false);
    const bool root = geteuid() == 0;
    if (root) {
        write_file(base + "Other0", "another user's");
        age(base + "Other0", false);
        ASSERT_EQ(chown((base + "Other0").c_str(), 4321, 4321), 0);
    }
    in_child(dir.path.c_str(), [] { v1(); });
    std::set<std::string> left;
    for (auto& e : fs::directory_iterator(dir.path)) left.insert(e.path().filename().string());
    std::set<std::string> expected = {"uuid.state",         "uuid.state.lock",    "uuid.state.Fresh1",
                                      "uuid.state.abc",     "uuid.state.Ab12Cd7", "uuid.state.ab-12c",
                                      "uuid.state.ab.12c",  "victim",             "uuid.state.Link00",
                                      "uuid.state.Dir000"};
    if (root) expected.insert("uuid.state.Other0");
    EXPECT_EQ(left, expected);
    EXPECT_EQ(read_file(dir.path + "/victim"), "kept");
}

TEST(UuidState, TempWhenTmpIsUnset) {
    TempDir dir;
    in_child(nullptr, [&] {
        v1();
        EXPECT_TRUE(fs::exists(dir.state()));
    }, dir.path.c_str());
}

// ------------------------------------------------------------ uniqueness

void expect_unique(std::vector<Bytes>& all, std::size_t expected) {
    ASSERT_EQ(all.size(), expected);
    std::sort(all.begin(), all.end());
    auto dup = std::adjacent_find(all.begin(), all.end());
    EXPECT_EQ(dup, all.end()) << "duplicate UUID";
}

std::vector<Bytes> make_v1(std::size_t n, int random) {
    std::vector<Bytes> v(n);
    for (auto& b : v) {
        _uuid u = ::v1(random);
        std::memcpy(b.data(), &u, 16);
    }
    return v;
}

TEST(UuidUnique, SixteenThreads) {
    TempDir dir;
    in_child(dir.path.c_str(), [] {
        constexpr int kThreads = 16;
        constexpr std::size_t kEach = 62500;
        std::vector<std::vector<Bytes>> out(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&out, t] {
                // Mostly the hardware node, some random node and version 4.
                out[t] = make_v1(kEach, t % 4 == 3);
                for (int i = 0; i < 100; ++i) {
                    _uuid u;
                    uuid_create_v4(&u);
                }
            });
        for (auto& th : threads) th.join();
        std::vector<Bytes> all;
        for (auto& o : out) all.insert(all.end(), o.begin(), o.end());
        expect_unique(all, kThreads * kEach);
    });
}

// Processes started together, one for each state folder given (TMP), each
// making `each` hardware-node UUIDs: all of them, in the folders' order.
std::vector<Bytes> draw_in_processes(const std::vector<std::string>& tmps, std::size_t each) {
    int go[2];
    EXPECT_EQ(pipe(go), 0);
    std::vector<pid_t> pids;
    std::fflush(nullptr);
    for (std::size_t p = 0; p < tmps.size(); ++p) {
        pid_t pid = fork();
        EXPECT_GE(pid, 0);
        if (pid == 0) {
            setenv("TMP", tmps[p].c_str(), 1);
            close(go[1]);
            char c;
            if (read(go[0], &c, 1) != 0) _exit(2);  // all start together when the pipe closes
            auto v = make_v1(each, 0);
            std::string out = tmps[p] + "/out" + std::to_string(p);
            FILE* f = std::fopen(out.c_str(), "wb");
            bool ok = f && std::fwrite(v.data(), 16, v.size(), f) == v.size();
            if (f) std::fclose(f);
            _exit(ok ? 0 : 1);
        }
        pids.push_back(pid);
    }
    close(go[0]);
    close(go[1]);
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<Bytes> all;
    for (std::size_t p = 0; p < tmps.size(); ++p) {
        std::string bytes = read_file(tmps[p] + "/out" + std::to_string(p));
        EXPECT_EQ(bytes.size(), each * 16);
        for (std::size_t i = 0; i < each && 16 * (i + 1) <= bytes.size(); ++i) {
            Bytes b;
            std::memcpy(b.data(), bytes.data() + 16 * i, 16);
            all.push_back(b);
        }
    }
    return all;
}

TEST(UuidUnique, FourProcessesSharingTheStateFile) {
    TempDir dir;
    constexpr int kProcs = 4;
    constexpr std::size_t kEach = 250000;
    std::vector<Bytes> all = draw_in_processes(std::vector<std::string>(kProcs, dir.path), kEach);
    expect_unique(all, kProcs * kEach);
}

TEST(UuidUnique, EveryVersionFromManyThreadsAtOnce) {
    // 16 threads started together, each making hardware-node, random-node
    // and version 4 UUIDs in turn: no UUID twice, and each thread's version
    // 1 timestamps rise across both nodes.
    TempDir dir;
    in_child(dir.path.c_str(), [] {
        constexpr int kThreads = 16;
        constexpr std::size_t kRounds = 20000;
        std::vector<std::vector<Bytes>> out(kThreads);
        std::vector<int> falling(kThreads, 0);
        std::atomic<int> waiting{kThreads};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                auto& o = out[t];
                o.reserve(3 * kRounds);
                waiting.fetch_sub(1);
                while (waiting.load() > 0) {
                }
                uuid_time_t prev = 0;
                for (std::size_t i = 0; i < kRounds; ++i) {
                    _uuid u[3];
                    uuid_create_v1(&u[0], 0);
                    uuid_create_v1(&u[1], 1);
                    uuid_create_v4(&u[2]);
                    for (int k = 0; k < 2; ++k) {
                        falling[t] += timestamp_of(u[k]) <= prev;
                        prev = timestamp_of(u[k]);
                    }
                    for (const _uuid& x : u) {
                        Bytes b;
                        std::memcpy(b.data(), &x, 16);
                        o.push_back(b);
                    }
                }
            });
        for (auto& th : threads) th.join();
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(falling[t], 0) << "thread " << t;
        std::vector<Bytes> all;
        for (auto& o : out) all.insert(all.end(), o.begin(), o.end());
        expect_unique(all, kThreads * kRounds * 3);
    });
}

// Waits for pid up to `seconds`: its status, or -1 when it had to be killed.
int wait_for(pid_t pid, int seconds) {
    int status = 0;
    for (int ms = 0; ms < 1000 * seconds; ++ms) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        usleep(1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Forks through `fork_process` (the C library's fork, or the bare system
// call); parent and child then run `make` at once. What both made, the
// parent's first; empty (a test failure) when the child failed.
std::vector<Bytes> made_after_a_fork(long (*fork_process)(), const std::string& dir,
                                     const std::function<std::vector<Bytes>()>& make) {
    const std::string out = dir + "/child";
    std::fflush(nullptr);
    const long pid = fork_process();
    EXPECT_GE(pid, 0);
    if (pid < 0) return {};
    if (pid == 0) {
        auto v = make();
        FILE* f = std::fopen(out.c_str(), "wb");
        bool ok = f && std::fwrite(v.data(), 16, v.size(), f) == v.size();
        if (f) std::fclose(f);
        _exit(ok ? 0 : 1);
    }
    std::vector<Bytes> all = make();
    const std::size_t mine = all.size();
    const int status = wait_for(static_cast<pid_t>(pid), 60);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    const std::string bytes = read_file(out);
    EXPECT_EQ(bytes.size(), mine * 16);
    if (bytes.size() != mine * 16) return {};
    for (std::size_t i = 0; i < mine; ++i) {
        Bytes b;
        std::memcpy(b.data(), bytes.data() + 16 * i, 16);
        all.push_back(b);
    }
    return all;
}

long libc_fork() { return fork(); }

TEST(UuidUnique, ForkedChildMakesUuidsOfItsOwn) {
    // A process that has made version 1 UUIDs forks; parent and child then
    // make both kinds at once: no UUID twice, and the child's random node
    // is its own.
    TempDir dir;
    in_child(dir.path.c_str(), [&] {
        _uuid before = v1(1);
        v1(0);
        constexpr std::size_t kEach = 200000;
        std::vector<Bytes> all = made_after_a_fork(libc_fork, dir.path, [] {
            std::vector<Bytes> v = make_v1(kEach, 0), r = make_v1(kEach, 1);
            v.insert(v.end(), r.begin(), r.end());
            return v;
        });
        ASSERT_EQ(all.size(), 4 * kEach);
        EXPECT_NE(std::memcmp(all[3 * kEach].data() + 10, before.node, 6), 0);  // the child's random node
        expect_unique(all, 4 * kEach);
    });
}

TEST(UuidUnique, TwoProcessesWithStateFoldersOfTheirOwn) {
    // Two servers of one host with their own TMP: each state file holds the
    // same node and sequence, so both would take the same next one. Made at
    // once, their hardware-node UUIDs must still never coincide, and both
    // keep the hardware node (the state is saved in each folder).
    TempDir a, b;
    const auto hw = hardware_node();
    uuid_time_t now;
    get_system_time(&now);
    const std::string planted = encode(make_record(now, hw.data(), 0x2345));
    write_file(a.state(), planted);
    write_file(b.state(), planted);
    constexpr std::size_t kEach = 2000000;
    std::vector<Bytes> all = draw_in_processes({a.path, b.path}, kEach);
    for (std::size_t p = 0; p < 2 && all.size() == 2 * kEach; ++p)
        EXPECT_EQ(std::memcmp(all[p * kEach].data() + 10, hw.data(), 6), 0) << "the hardware node was not kept";
    expect_unique(all, 2 * kEach);
}

// ------------------------------------------------------------ at the edges

enum class Kind { hardware, random, v4 };

void make_one(Kind k) {
    _uuid u;
    if (k == Kind::v4) uuid_create_v4(&u);
    else uuid_create_v1(&u, k == Kind::random);
}

TEST(UuidEdges, ForkRacingTheFirstUuidNeverHangsTheChild) {
    // A process that has made no UUID yet: one thread makes its first UUID
    // of a kind while the main thread forks. The child then makes UUIDs of
    // every kind, and must end. Each round is a new process (forked from
    // this one, which makes none), so every round is a first UUID.
    struct Case {
        const char* what;
        Kind kind;
    } cases[] = {{"hardware node", Kind::hardware}, {"random node", Kind::random}, {"version 4", Kind::v4}};
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr int kRounds = 200;  // a fork costs ten times as much there
#else
    constexpr int kRounds = 500;
#endif
    TempDir dir;
    for (const auto& c : cases) {
        int hung = 0, failed = 0;
        for (int round = 0; round < kRounds; ++round) {
            std::fflush(nullptr);
            pid_t subject = fork();
            ASSERT_GE(subject, 0);
            if (subject == 0) {
                setenv("TMP", dir.path.c_str(), 1);
                // Detached, so that the child does not count it as a thread
                // left behind (the thread sanitizer would).
                std::atomic<bool> done{false};
                std::thread([&] {
                    make_one(c.kind);
                    done.store(true);
                }).detach();
                pid_t child = fork();
                if (child == 0) {
                    for (Kind k : {Kind::hardware, Kind::random, Kind::v4}) make_one(k);
                    _exit(0);
                }
                while (!done.load()) usleep(100);
                if (child < 0) _exit(2);
                const int status = wait_for(child, 10);
                _exit(status == -1 ? 3 : WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 2);
            }
            int status = 0;
            waitpid(subject, &status, 0);
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 100;
            hung += code == 3;
            failed += code != 0 && code != 3;
        }
        EXPECT_EQ(hung, 0) << c.what << ": children that hung, of " << kRounds;
        EXPECT_EQ(failed, 0) << c.what << ": children or processes that failed";
    }
}

// Whether the kernel takes MADV_WIPEONFORK and then does not wipe the page
// in a child of the bare fork system call, as qemu-user's emulation does.
bool wipe_accepted_but_not_done() {
    const long size = sysconf(_SC_PAGESIZE);
    void* p = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    bool not_done = false;
    if (madvise(p, static_cast<std::size_t>(size), 18 /* MADV_WIPEONFORK */) == 0) {
        *static_cast<volatile char*>(p) = 1;
        const long pid = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
        if (pid == 0) _exit(*static_cast<volatile char*>(p) == 0 ? 0 : 1);
        int status = 0;
        if (pid > 0) waitpid(static_cast<pid_t>(pid), &status, 0);
        not_done = pid > 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    munmap(p, static_cast<std::size_t>(size));
    return not_done;
}

TEST(UuidEdges, BareForkChildMakesNoUuidItsParentMakes) {
    // A child made by the fork system call itself runs none of the C
    // library's fork handlers; it inherits a generator that is ready. Parent
    // and child then make UUIDs of every kind at once: none twice.
    if (wipe_accepted_but_not_done())
        GTEST_SKIP() << "this kernel (or emulator) takes MADV_WIPEONFORK without wiping the page in a child";
    TempDir dir;
    in_child(dir.path.c_str(), [&] {
        make_v1(10, 0);
        make_v1(10, 1);
        _uuid warm;
        uuid_create_v4(&warm);
        constexpr std::size_t kEach = 100000;
        auto bare_fork = [] { return syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0); };
        std::vector<Bytes> all = made_after_a_fork(bare_fork, dir.path, [] {
            std::vector<Bytes> v = make_v1(kEach, 0), r = make_v1(kEach, 1);
            v.insert(v.end(), r.begin(), r.end());
            for (std::size_t i = 0; i < kEach; ++i) {
                _uuid u;
                uuid_create_v4(&u);
                Bytes b;
                std::memcpy(b.data(), &u, 16);
                v.push_back(b);
            }
            return v;
        });
        expect_unique(all, 6 * kEach);
    });
}

// The UUIDs made at exit go to this pipe: one of each kind per report.
int g_report = -1;
void report_uuids() {
    _uuid u[3];
    uuid_create_v4(&u[0]);
    uuid_create_v1(&u[1], 0);
    uuid_create_v1(&u[2], 1);
    if (write(g_report, u, sizeof u) != static_cast<ssize_t>(sizeof u)) _exit(5);
}
struct ReportsWhenDestroyed {
    ~ReportsWhenDestroyed() { report_uuids(); }
};

TEST(UuidEdges, UuidsMadeAtExitAreMadeCorrectly) {
    // Made after the thread's random stream was released: from an atexit
    // handler and a static destructor (both run after the main thread's
    // thread-local objects are destroyed), and from a thread-local
    // destructor that runs after the stream's (its object made first).
    struct Case {
        const char* what;
        void (*arrange)();
    } cases[] = {
        {"an atexit handler", [] { std::atexit(report_uuids); }},
        {"a static destructor", [] { static ReportsWhenDestroyed late; }},
        {"a late thread-local destructor", [] {
             std::thread([] {
                 thread_local ReportsWhenDestroyed late;
                 (void)&late;
                 make_one(Kind::v4);  // the thread's stream, released before `late`
             }).join();
         }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        int fd[2];
        ASSERT_EQ(pipe(fd), 0);
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fd[0]);
            g_report = fd[1];
            setenv("TMP", dir.path.c_str(), 1);
            for (Kind k : {Kind::hardware, Kind::random, Kind::v4}) make_one(k);
            c.arrange();
            std::exit(0);  // not _exit: the handlers and destructors run
        }
        close(fd[1]);
        std::string got;
        char b[256];
        for (ssize_t r; (r = read(fd[0], b, sizeof b)) > 0;) got.append(b, static_cast<std::size_t>(r));
        close(fd[0]);
        const int status = wait_for(pid, 30);
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << c.what << ": status " << status << (status != -1 && WIFSIGNALED(status) ? " (a signal)" : "");
        ASSERT_EQ(got.size(), 3 * sizeof(_uuid)) << c.what;
        _uuid u[3];
        std::memcpy(u, got.data(), sizeof u);
        EXPECT_EQ(u[0].time_hi_and_version >> 12, 4) << c.what;
        EXPECT_EQ(u[1].time_hi_and_version >> 12, 1) << c.what;
        EXPECT_EQ(u[2].time_hi_and_version >> 12, 1) << c.what;
        for (const _uuid& x : u) EXPECT_EQ(x.clock_seq_hi_and_reserved & 0xc0, 0x80) << c.what;
    }
}

// A clock that stands still from its `still_after`th reading on (0: from
// the start), counting its readings.
std::atomic<std::uint64_t> still_reads{0};
std::uint64_t still_after = 0;
void still_clock(uuid_time_t* t) {
    const std::uint64_t n = still_reads.fetch_add(1, std::memory_order_relaxed);
    *t = fake_now + 10 * (n < still_after ? n : still_after);
}

TEST(UuidClock, ClockThatStandsStillNeverHoldsCallsUp) {
    // Far more UUIDs than one reading may carry (1025): the generator moves
    // to other clock sequences instead of waiting, a bounded number of
    // readings each time, and after some moves at one reading lets the
    // counter run ahead. Every UUID is new and keeps its node; the child is
    // killed if a call hangs.
    struct Case {
        const char* what;
        std::uint64_t still_after;
        int random;
    } cases[] = {
        {"frozen from the start, hardware node", 0, 0},
        {"frozen from the start, random node", 0, 1},
        {"stops after running, hardware node", 5000, 0},
        {"stops after running, random node", 5000, 1},
    };
    constexpr std::size_t kUuids = 40000;
    for (const auto& c : cases) {
        TempDir dir;
        in_child(dir.path.c_str(), [&] {
            alarm(60);
            get_system_time(&fake_now);
            still_after = c.still_after;
            uuid_clock = still_clock;
            auto hw = hardware_node();
            unsigned char rnd[6];
            get_ieee_node_identifier(rnd, 1);
            const auto start = std::chrono::steady_clock::now();
            std::vector<Bytes> all = make_v1(kUuids, c.random);
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            std::set<unsigned> sequences;
            for (const Bytes& b : all) {
                ASSERT_EQ(std::memcmp(b.data() + 10, c.random ? rnd : hw.data(), 6), 0) << c.what;
                _uuid u;
                std::memcpy(&u, b.data(), 16);
                sequences.insert(clock_seq_of(u));
            }
            expect_unique(all, kUuids);
            EXPECT_GT(sequences.size(), 1u) << c.what;
            // A bounded wait per 1025 UUIDs, not a spin: a few readings a UUID.
            EXPECT_LT(still_reads.load() / kUuids, 10u) << c.what;
            std::printf("%s: %.2f us a UUID, %zu clock sequences (measured, not checked)\n", c.what, us / kUuids,
                        sequences.size());
        });
    }
}

// The claims this process holds: its sockets bound to a name of the claims.
std::size_t claims_held() {
    std::set<std::string> mine;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        std::string target = fs::read_symlink(e.path(), ec).string();
        if (!ec && target.rfind("socket:[", 0) == 0) mine.insert(target.substr(8, target.size() - 9));
    }
    std::ifstream in("/proc/net/unix");
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string f[8];
        for (auto& x : f) fields >> x;
        n += f[7].rfind("@vexal-uuid/", 0) == 0 && mine.count(f[6]);
    }
    return n;
}

TEST(UuidClock, TwoHundredSetBacksKeepTheHardwareNode) {
    // The clock jumps back by a second every two seconds, 200 times: each
    // set-back takes a new sequence of the hardware node, and gives up the
    // claims of the sequences whose timestamps the clock has passed.
    TempDir dir;
    in_child(dir.path.c_str(), [&] {
        if (!uuid_node_is_card()) GTEST_SKIP() << "no network card: the hardware node is the random node";
        get_system_time(&fake_now);
        uuid_clock = fake_clock;
        const uuid_time_t t0 = fake_now;
        const auto hw = hardware_node();
        std::vector<Bytes> all;
        std::size_t most_claims = 0;
        unsigned prev_cs = ~0u;
        for (int i = 0; i < 200; ++i) {
            fake_now = t0 + 20000000ull * static_cast<uuid_time_t>(i);
            for (int k = 0; k < 3; ++k) all.push_back(make_v1(1, 0).front());
            fake_now -= 10000000;  // a second back
            _uuid u = v1();
            ASSERT_EQ(std::memcmp(u.node, hw.data(), 6), 0) << "the hardware node was lost after set-back " << i;
            EXPECT_NE(clock_seq_of(u), prev_cs) << i;
            prev_cs = clock_seq_of(u);
            Bytes b;
            std::memcpy(b.data(), &u, 16);
            all.push_back(b);
            most_claims = std::max(most_claims, claims_held());
        }
        _uuid last;
        std::memcpy(&last, all.back().data(), 16);
        expect_record_of(dir.state(), last);  // saved at the last set-back
        expect_unique(all, 800);
        EXPECT_LE(most_claims, 3u) << "claims kept that no timestamp of this process needs";
    });
}

// ----------------------------------------------------------- the hardware node

using vx::sysdep::NetInterface;

NetInterface card(unsigned index, const char* name, unsigned flags, unsigned short family,
                  std::array<unsigned char, 6> hw) {
    NetInterface i{};
    i.index = index;
    std::snprintf(i.name, sizeof i.name, "%s", name);
    i.flags = flags;
    i.hw_family = family;
    std::memcpy(i.hw, hw.data(), 6);
    return i;
}

constexpr unsigned kUp = IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_MULTICAST;
constexpr std::array<unsigned char, 6> kZero{}, kCard{0x52, 0x54, 0x00, 0x12, 0x34, 0x56},
    kOther{0x3c, 0x7c, 0x3f, 0x01, 0x02, 0x03};
const NetInterface kLo = card(1, "lo", IFF_UP | IFF_LOOPBACK | IFF_RUNNING, ARPHRD_LOOPBACK, kZero);

TEST(UuidNode, ChoiceAmongInterfaces) {
    struct Case {
        const char* what;
        std::vector<NetInterface> list;
        const char* chosen;  // nullptr: none
    } cases[] = {
        {"eth0 first, even down and listed late",
         {kLo, card(2, "ens3", kUp, ARPHRD_ETHER, kCard), card(7, "eth0", 0, ARPHRD_ETHER, kOther)}, "eth0"},
        {"no eth0: the card that is up", {kLo, card(2, "ens3", kUp, ARPHRD_ETHER, kCard)}, "ens3"},
        {"index order, not list order",
         {card(5, "enp5s0", kUp, ARPHRD_ETHER, kOther), kLo, card(3, "eno1", kUp, ARPHRD_ETHER, kCard)}, "eno1"},
        {"a card that is down is passed over",
         {kLo, card(2, "enp0s31f6", IFF_BROADCAST, ARPHRD_ETHER, kOther), card(3, "ens4", kUp, ARPHRD_ETHER, kCard)},
         "ens4"},
        {"an all-zero address is none",
         {card(2, "dummy0", kUp, ARPHRD_ETHER, kZero), card(3, "ens5", kUp, ARPHRD_ETHER, kCard)}, "ens5"},
        {"eth0 without an address gives way",
         {card(2, "eth0", kUp, ARPHRD_ETHER, kZero), card(3, "ens6", kUp, ARPHRD_ETHER, kCard)}, "ens6"},
        {"addresses of another form are none",
         {card(2, "tun0", kUp | IFF_POINTOPOINT, ARPHRD_NONE, kOther),
          card(3, "ib0", kUp, ARPHRD_INFINIBAND, kOther), card(4, "eth0", kUp, ARPHRD_PPP, kOther)},
         nullptr},
        {"a loopback is passed over whatever its address",
         {card(1, "lo", IFF_UP | IFF_LOOPBACK, ARPHRD_ETHER, kOther), card(2, "wlan0", kUp, ARPHRD_IEEE80211, kCard)},
         "wlan0"},
        {"only eth0 is eth0", {card(5, "eth01", kUp, ARPHRD_ETHER, kOther), card(9, "eth", kUp, ARPHRD_ETHER, kOther),
                               card(3, "ens3", kUp, ARPHRD_ETHER, kCard)}, "ens3"},
        {"nothing usable", {kLo, card(2, "ens3", IFF_BROADCAST, ARPHRD_ETHER, kCard)}, nullptr},
        {"no interfaces", {}, nullptr},
    };
    for (const auto& c : cases) {
        const NetInterface* got = vx::sysdep::choose_node_interface(c.list.data(), c.list.size());
        EXPECT_STREQ(got ? got->name : nullptr, c.chosen) << c.what;
    }
}

std::size_t open_fds() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

// The kernel's own account of the interfaces, from /sys/class/net.
std::vector<NetInterface> sysfs_interfaces() {
    std::vector<NetInterface> out;
    for (const auto& e : fs::directory_iterator("/sys/class/net")) {
        auto value = [&](const char* field) {
            std::string s = read_file((e.path() / field).string());
            return s.substr(0, s.find('\n'));
        };
        std::array<unsigned char, 6> hw{};
        std::string mac = value("address");
        for (std::size_t k = 0; k < 6 && 3 * k + 1 < mac.size(); ++k)
            hw[k] = static_cast<unsigned char>(std::stoul(mac.substr(3 * k, 2), nullptr, 16));
        out.push_back(card(static_cast<unsigned>(std::stoul(value("ifindex"))), e.path().filename().c_str(),
                           static_cast<unsigned>(std::stoul(value("flags"), nullptr, 16)),
                           static_cast<unsigned short>(std::stoul(value("type"))), hw));
    }
    return out;
}

std::string describe(const NetInterface& i) {
    char b[128];
    std::snprintf(b, sizeof b, "%u %s up=%d loop=%d type=%u %02x:%02x:%02x:%02x:%02x:%02x", i.index, i.name,
                  !!(i.flags & IFF_UP), !!(i.flags & IFF_LOOPBACK), i.hw_family, i.hw[0], i.hw[1], i.hw[2], i.hw[3],
                  i.hw[4], i.hw[5]);
    return b;
}

TEST(UuidNode, HostInterfacesAreTheKernels) {
    if (!fs::exists("/sys/class/net")) GTEST_SKIP() << "no /sys/class/net to compare with";
    std::size_t fds = open_fds();
    std::size_t n = 0;
    NetInterface* list = vx::sysdep::host_interfaces(&n);
    std::vector<NetInterface> host(list, list + n);
    std::free(list);
    std::vector<NetInterface> kernel = sysfs_interfaces();
    auto text = [](std::vector<NetInterface> v) {
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
        std::string s;
        for (const auto& i : v) s += describe(i) + "\n";
        return s;
    };
    EXPECT_EQ(text(host), text(kernel));
    // get_mac_address takes what the choice takes from the kernel's list.
    unsigned char node[8];
    std::memset(node, 0xee, sizeof node);
    const NetInterface* chosen = vx::sysdep::choose_node_interface(kernel.data(), kernel.size());
    ASSERT_EQ(get_mac_address(node), chosen ? 0 : -1);
    if (chosen) {
        EXPECT_EQ(std::memcmp(node, chosen->hw, 6), 0) << describe(*chosen);
    }
    EXPECT_EQ(node[6], 0xee);  // nothing past the node
    EXPECT_EQ(node[7], 0xee);
    for (int i = 0; i < 100; ++i) get_mac_address(node);
    EXPECT_EQ(open_fds(), fds);
}

// The node tests' helper process: started with VEXAL_UUID_NODE_HELPER set,
// the test binary prints one uuid1mac and ends before any test runs, with
// the host's interfaces ("host") or with a fake set of them ("card": a
// loopback, a tunnel and ens3; "none": no ens3). A fresh process is needed
// because the node is fixed on its first use, which a forked child would
// inherit.
std::vector<NetInterface> helper_cards;
NetInterface* fake_interfaces(std::size_t* n) noexcept {
    *n = helper_cards.size();
    auto* list = static_cast<NetInterface*>(std::malloc(*n * sizeof(NetInterface) + 1));
    std::copy(helper_cards.begin(), helper_cards.end(), list);
    return list;
}
[[maybe_unused]] const bool node_helper = [] {
    const char* which = std::getenv("VEXAL_UUID_NODE_HELPER");
    if (which == nullptr) return false;
    if (std::strcmp(which, "host") != 0) {
        helper_cards = {kLo, card(2, "tun0", kUp, ARPHRD_NONE, kOther)};
        if (std::strcmp(which, "card") == 0) helper_cards.push_back(card(3, "ens3", kUp, ARPHRD_ETHER, kCard));
        vx::sysdep::list_interfaces = fake_interfaces;
    }
    // VEXAL_UUID_HELPER_COUNT UUIDs (default 1), once the pipe on standard
    // input closes where VEXAL_UUID_HELPER_GO is set (helpers started together).
    const char* count = std::getenv("VEXAL_UUID_HELPER_COUNT");
    const long n = count ? std::atol(count) : 1;
    if (std::getenv("VEXAL_UUID_HELPER_GO")) {
        char c;
        while (read(0, &c, 1) > 0) {
        }
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(n) * 36);
    bool ok = true;
    for (long i = 0; i < n && ok; ++i) {
        char* u = uuid1mac();
        ok = u != nullptr && std::strlen(u) == 36;
        if (ok) out += u;
        std::free(u);
    }
    ok = ok && std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0;
    _exit(ok ? 0 : 1);
}();

constexpr int kNoNetns = 77;

// The helper's uuid1mac, made with TMP = dir and the interfaces `which`;
// with `netns`, in a network namespace of its own set up by that command
// (an empty text when that cannot be done).
std::string helper_uuid(const std::string& dir, const char* which, const char* netns = nullptr) {
    int out[2];
    if (pipe(out) != 0) return "";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (netns && (unshare(CLONE_NEWNET) != 0 || std::system(netns) != 0)) _exit(kNoNetns);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        setenv("TMP", dir.c_str(), 1);
        unsetenv("TEMP");
        setenv("VEXAL_UUID_NODE_HELPER", which, 1);
        execl("/proc/self/exe", "uuid_node_helper", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char b[64];
    for (ssize_t r; (r = read(out[0], b, sizeof b)) > 0;) text.append(b, static_cast<std::size_t>(r));
    close(out[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    if (netns && WIFEXITED(status) && WEXITSTATUS(status) == kNoNetns) return "";
    EXPECT_TRUE(pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "helper status " << status;
    return text;
}

std::string node_hex(const std::string& guid) { return guid.size() == 36 ? guid.substr(24) : ""; }
unsigned clock_seq_hex(const std::string& guid) {
    return guid.size() == 36 ? static_cast<unsigned>(std::stoul(guid.substr(19, 4), nullptr, 16)) & 0x3fff : ~0u;
}

TEST(UuidNode, WithoutEth0TheCardsNodeKeepsItsClockSequenceAcrossProcesses) {
    TempDir dir;
    std::string a = helper_uuid(dir.path, "card"), b = helper_uuid(dir.path, "card");
    EXPECT_EQ(node_hex(a), "525400123456") << a;
    EXPECT_EQ(node_hex(b), "525400123456") << b;
    char* mac = uuid1macmac(a.c_str());
    EXPECT_STREQ(mac, "52:54:00:12:34:56");
    std::free(mac);
    // The second process found the first one's node in the state file and
    // went on from its clock sequence.
    EXPECT_EQ(clock_seq_hex(b), (clock_seq_hex(a) + 1) & 0x3fff) << a << " " << b;
    std::string f = read_file(dir.state());
    ASSERT_EQ(f.size(), 32u);
    EXPECT_EQ(f.substr(8, 6), std::string(reinterpret_cast<const char*>(kCard.data()), 6));

    // Without a usable card each process draws a random node of its own.
    TempDir other;
    std::string c = helper_uuid(other.path, "none"), d = helper_uuid(other.path, "none");
    ASSERT_EQ(c.size(), 36u);
    ASSERT_EQ(d.size(), 36u);
    EXPECT_GE(std::stoul(c.substr(24, 2), nullptr, 16), 0x80u) << c;
    EXPECT_NE(node_hex(c), node_hex(d));
}

TEST(UuidNode, ProcessWithoutACardLeavesTheStateFileAlone) {
    // The state file is for a card's address and its sequence only: a
    // process without a card must not replace it with its random node, so
    // the next process with the card goes on from the card's sequence.
    TempDir dir;
    std::string a = helper_uuid(dir.path, "card");
    const std::string saved = read_file(dir.state());
    ASSERT_EQ(saved.size(), 32u);
    std::string none = helper_uuid(dir.path, "none");
    ASSERT_EQ(none.size(), 36u);
    EXPECT_EQ(read_file(dir.state()), saved) << "a process without a card rewrote the state";
    std::string b = helper_uuid(dir.path, "card");
    EXPECT_EQ(clock_seq_hex(b), (clock_seq_hex(a) + 1) & 0x3fff) << a << " " << b;
}

TEST(UuidNode, HostWithoutEth0TakesTheCardThatIsUp) {
    // A network namespace of the test's own with two linked cards; the peer,
    // made first (the lower index), stays down.
    TempDir dir;
    std::string u = helper_uuid(dir.path, "host",
                                "ip link add ens3 address 52:54:00:12:34:56 type veth"
                                " peer name ens4 address 52:54:00:ab:cd:ef >/dev/null 2>&1"
                                " && ip link set ens3 up >/dev/null 2>&1");
    if (u.empty()) GTEST_SKIP() << "no network namespace with veth cards can be set up here";
    EXPECT_EQ(node_hex(u), "525400123456") << u;
}

// Helpers started at once, each in a network namespace of its own set up by
// `netns` (needs root), each with its own TMP, each making `n` uuid1mac
// values once all have started: their texts, or nothing when no namespace
// could be set up.
std::vector<std::string> helpers_at_once(const std::vector<std::string>& dirs, const char* netns, long n) {
    int go[2];
    if (pipe(go) != 0) return {};
    std::vector<pid_t> pids;
    std::vector<int> outs;
    std::fflush(nullptr);
    for (const std::string& dir : dirs) {
        int out[2];
        if (pipe(out) != 0) return {};
        pid_t pid = fork();
        if (pid == 0) {
            if (unshare(CLONE_NEWNET) != 0 || std::system(netns) != 0) _exit(kNoNetns);
            dup2(go[0], 0);
            dup2(out[1], 1);
            for (int fd : {go[0], go[1], out[0], out[1]}) close(fd);
            for (int fd : outs) close(fd);
            setenv("TMP", dir.c_str(), 1);
            unsetenv("TEMP");
            setenv("VEXAL_UUID_NODE_HELPER", "host", 1);
            setenv("VEXAL_UUID_HELPER_COUNT", std::to_string(n).c_str(), 1);
            setenv("VEXAL_UUID_HELPER_GO", "1", 1);
            execl("/proc/self/exe", "uuid_node_helper", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        pids.push_back(pid);
        outs.push_back(out[0]);
    }
    close(go[0]);
    usleep(200000);  // all of them up to their first UUID
    close(go[1]);
    std::vector<std::string> texts(dirs.size());
    std::vector<std::thread> readers;
    for (std::size_t k = 0; k < dirs.size(); ++k)
        readers.emplace_back([&, k] {
            char b[65536];
            for (ssize_t r; (r = read(outs[k], b, sizeof b)) > 0;) texts[k].append(b, static_cast<std::size_t>(r));
            close(outs[k]);
        });
    for (auto& t : readers) t.join();
    bool no_netns = false;
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNetns) no_netns = true;
        else EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "helper status " << status;
    }
    if (no_netns) return {};
    return texts;
}

TEST(UuidNode, TwoNamespacesWithOneCardAddressAndOnePlantedState) {
    // Two containers (network namespaces) from one image: the same card
    // address (a locally administered one, as container engines give) and
    // the same saved state, made where the image was built (a third
    // namespace). They see neither each other's claims nor each other's
    // state file; both started at once, they must make no UUID twice.
    const char* card = "ip link add eth0 address 02:42:ac:11:00:02 type veth"
                       " peer name peer0 address 02:42:ac:11:00:03 >/dev/null 2>&1"
                       " && ip link set eth0 up >/dev/null 2>&1";
    TempDir image, a, b;
    std::vector<std::string> made = helpers_at_once({image.path}, card, 1);
    if (made.empty()) GTEST_SKIP() << "no network namespace with veth cards can be set up here (needs root and ip)";
    ASSERT_EQ(node_hex(made[0]), "0242ac110002") << made[0];
    const std::string planted = read_file(image.state());
    ASSERT_EQ(planted.size(), 32u);
    write_file(a.state(), planted);
    write_file(b.state(), planted);
    constexpr long kEach = 300000;
    std::vector<std::string> texts = helpers_at_once({a.path, b.path}, card, kEach);
    ASSERT_EQ(texts.size(), 2u);
    std::vector<std::string> all;
    for (const std::string& t : texts) {
        ASSERT_EQ(t.size(), static_cast<std::size_t>(kEach) * 36);
        for (std::size_t i = 0; i < t.size(); i += 36) all.push_back(t.substr(i, 36));
        EXPECT_EQ(node_hex(t.substr(0, 36)), "0242ac110002");
    }
    // Each started from a random sequence, not the planted one plus one.
    EXPECT_NE(clock_seq_hex(texts[0].substr(0, 36)), clock_seq_hex(texts[1].substr(0, 36)));
    std::sort(all.begin(), all.end());
    std::size_t duplicates = 0;
    for (std::size_t i = 1; i < all.size(); ++i) duplicates += all[i] == all[i - 1];
    EXPECT_EQ(duplicates, 0u) << "of " << all.size();
}

// The random stream behind version 4 UUIDs and the clock sequences.

std::string hex(const unsigned char* p, std::size_t n) {
    std::string s;
    char b[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// The standard stream of ChaCha20 from `counter` on: the lanes put back
// into block order, each word little-endian.
std::vector<unsigned char> blocks(const std::uint32_t key[8], const std::uint32_t iv[4], std::size_t groups) {
    std::vector<unsigned char> lanes(256 * groups), out(256 * groups);
    vx::uuid::chacha20_lanes(key, iv, lanes.data(), groups);
    for (std::size_t g = 0; g < groups; ++g)
        for (int block = 0; block < 4; ++block)
            for (int word = 0; word < 16; ++word) {
                std::uint32_t w;
                std::memcpy(&w, &lanes[256 * g + 16 * word + 4 * block], 4);
                for (int b = 0; b < 4; ++b)
                    out[256 * g + 64 * block + 4 * word + b] = static_cast<unsigned char>(w >> (8 * b));
            }
    return out;
}

TEST(Keystream, ChaCha20BlocksOfThePublishedVectors) {
    // RFC 8439: test vectors 1 and 2 of appendix A.1 (zero key, counters 0
    // and 1) and the block of section 2.3.2 (key 00 01 .. 1f, counter 1,
    // nonce 0:0x4a:0 with 9).
    const std::uint32_t zero_key[8] = {}, zero_iv[4] = {};
    auto zero = blocks(zero_key, zero_iv, 1);
    EXPECT_EQ(hex(zero.data(), 64),
              "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
              "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586");
    EXPECT_EQ(hex(zero.data() + 64, 64),
              "9f07e7be5551387a98ba977c732d080dcb0f29a048e3656912c6533e32ee7aed"
              "29b721769ce64e43d57133b074d839d531ed1f28510afb45ace10a1f4b794d6f");
    std::uint32_t key[8];
    for (std::uint32_t i = 0; i < 8; ++i) key[i] = (4 * i) | (4 * i + 1) << 8 | (4 * i + 2) << 16 | (4 * i + 3) << 24;
    const std::uint32_t iv[4] = {1, 0x09000000, 0x4a000000, 0};
    EXPECT_EQ(hex(blocks(key, iv, 1).data(), 64),
              "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
              "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");
    // A second group goes on from the fifth block.
    auto two = blocks(key, iv, 2);
    const std::uint32_t iv5[4] = {5, iv[1], iv[2], iv[3]};
    EXPECT_EQ(hex(two.data() + 256, 256), hex(blocks(key, iv5, 1).data(), 256));
}

TEST(Keystream, ForkedChildDrawsItsOwnBytes) {
    // A child that inherits a half-used stream must not repeat what its
    // parent hands out next, neither bytes nor version 4 UUIDs.
    unsigned char warm[100];
    vx::uuid::keystream_fill(warm, sizeof warm);
    int fd[2];
    ASSERT_EQ(pipe(fd), 0);
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        unsigned char b[64 + 16];
        vx::uuid::keystream_fill(b, 64);
        _uuid u;
        uuid_create_v4(&u);
        std::memcpy(b + 64, &u, 16);
        _exit(write(fd[1], b, sizeof b) == static_cast<ssize_t>(sizeof b) ? 0 : 1);
    }
    unsigned char mine[64 + 16], theirs[64 + 16];
    vx::uuid::keystream_fill(mine, 64);
    _uuid u;
    uuid_create_v4(&u);
    std::memcpy(mine + 64, &u, 16);
    ASSERT_EQ(read(fd[0], theirs, sizeof theirs), static_cast<ssize_t>(sizeof theirs));
    int status = 0;
    waitpid(pid, &status, 0);
    close(fd[0]);
    close(fd[1]);
    EXPECT_NE(hex(mine, 64), hex(theirs, 64));
    EXPECT_NE(hex(mine + 64, 16), hex(theirs + 64, 16));
}

TEST(Keystream, BytesLookUniformAcrossRefillsAndReseeds) {
    // Far beyond one refill and one kernel key: every byte value about as
    // often as the others, and no two 16-byte pieces alike.
    constexpr std::size_t kPieces = 20000;  // 320 KB
    std::vector<Bytes> pieces(kPieces);
    std::array<std::size_t, 256> counts{};
    for (auto& p : pieces) {
        vx::uuid::keystream_fill(p.data(), p.size());
        for (unsigned char c : p) ++counts[c];
    }
    const double expected = kPieces * 16 / 256.0;
    for (std::size_t v = 0; v < 256; ++v) EXPECT_NEAR(counts[v], expected, expected * 0.2) << "byte " << v;
    std::sort(pieces.begin(), pieces.end());
    EXPECT_EQ(std::adjacent_find(pieces.begin(), pieces.end()), pieces.end());
}

}  // namespace
