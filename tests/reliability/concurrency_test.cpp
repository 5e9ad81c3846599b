// Many threads calling the library at once, in-process, so that the thread
// sanitizer build sees every access to shared state: the default language
// read once from the environment, the random generator, the UUID generators
// and their state file, the time-zone conversions. Each test runs in a
// process of its own, so the first calls (which build the once-per-process
// state) happen here concurrently too. Results must stay within their
// contracts while the threads run.
#include "dispatch.h"
#include "zone_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using vxrel::Fn;

constexpr int kThreads = 8;

// Runs body(thread index) on kThreads threads released together.
template <class Body>
void together(Body body) {
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            body(t);
        });
    for (auto& th : threads) th.join();
}

std::vector<vxrel::Value> ints(std::initializer_list<int> v) {
    std::vector<vxrel::Value> out;
    for (int x : v) {
        vxrel::Value a;
        a.i = x;
        out.push_back(a);
    }
    return out;
}

const Fn& fn(const char* name) {
    const Fn* f = vxrel::find(name);
    if (!f) std::abort();
    return *f;
}

// Every function from every thread, each thread starting at another place
// in the list; a function whose result does not vary must give the result it
// gives afterwards on one thread.
TEST(Concurrency, EveryFunctionAtOnce) {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    const auto& all = vxrel::functions();
    std::vector<std::vector<vxrel::Value>> args;
    for (const Fn& f : all) args.push_back(vxrel::example_values(f));
    std::vector<std::vector<std::string>> seen(kThreads, std::vector<std::string>(all.size()));
    together([&](int t) {
        for (std::size_t k = 0; k < all.size(); ++k) {
            std::size_t i = (k + static_cast<std::size_t>(t) * all.size() / kThreads) % all.size();
            vxrel::Outcome o = vxrel::call(all[i], args[i]);
            seen[t][i] = o.null ? "NULL" : o.text;
        }
    });
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].f->flags & vx::registry::VX_VOLATILE) continue;
        vxrel::Outcome o = vxrel::call(all[i], args[i]);
        std::string expected = o.null ? "NULL" : o.text;
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(seen[t][i], expected) << vxrel::describe(all[i], args[i]) << " on thread " << t;
    }
}

// The hostile calls (each argument's extremes in turn) from every thread at
// once, so that state touched only on the unusual paths (a cut result, an
// error value) is shared under contention too; threads must agree.
TEST(Concurrency, HostileCallsAtOnce) {
    struct Job {
        const Fn* fn;
        std::vector<vxrel::Value> args;
    };
    std::vector<Job> jobs;
    for (const Fn& f : vxrel::functions()) {
        if (f.f->flags & vx::registry::VX_VOLATILE) continue;
        const auto example = vxrel::example_values(f);
        for (std::size_t j = 0; j < f.params.size(); ++j) {
            if (f.is_result_blob(j)) continue;
            for (vxrel::Value& v : vxrel::hostile_values(f.params[j], true)) {
                jobs.push_back({&f, example});
                jobs.back().args[j] = std::move(v);
            }
        }
    }
    // Each thread keeps a digest of every result, not the texts themselves.
    std::vector<std::vector<std::size_t>> seen(kThreads, std::vector<std::size_t>(jobs.size()));
    together([&](int t) {
        for (std::size_t k = 0; k < jobs.size(); ++k) {
            std::size_t i = (k + static_cast<std::size_t>(t) * jobs.size() / kThreads) % jobs.size();
            vxrel::Outcome o = vxrel::call(*jobs[i].fn, jobs[i].args);
            seen[t][i] = o.null ? 0 : std::hash<std::string>{}(o.text) | 1;
        }
    });
    for (std::size_t i = 0; i < jobs.size(); ++i)
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(seen[t][i], seen[0][i]) << vxrel::describe(*jobs[i].fn, jobs[i].args) << " on thread " << t;
}

bool is_uuid_text(const std::string& s, char version) {
    if (s.size() != 36) return false;
    for (std::size_t k = 0; k < s.size(); ++k) {
        bool dash = k == 8 || k == 13 || k == 18 || k == 23;
        if (dash ? s[k] != '-' : !std::isxdigit(static_cast<unsigned char>(s[k]))) return false;
    }
    return s[14] == version && std::strchr("89abAB", s[19]) != nullptr;
}

// The generators with shared state, hammered: every UUID is new and well
// formed, every random number is in its range.
TEST(Concurrency, GeneratorsKeepTheirContracts) {
    constexpr int kRounds = 300;
    struct Gen {
        const char* name;
        char version;  // 0 for the compressed form
    };
    const Gen uuids[] = {{"uuid1mac", '1'}, {"uuid1rand", '1'}, {"uuid4", '4'},
                         {"uuid1maccompr", 0}, {"uuid1randcompr", 0}, {"uuid4compr", 0}};
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::string> faults(kThreads);
    const auto small = ints({-5, 5}), whole = ints({INT_MIN, INT_MAX}), ten = ints({10});
    together([&](int t) {
        auto fault = [&](const std::string& what) {
            if (faults[t].empty()) faults[t] = what;
        };
        for (int r = 0; r < kRounds; ++r) {
            for (const Gen& g : uuids) {
                vxrel::Outcome o = vxrel::call(fn(g.name), {});
                if (g.version ? !is_uuid_text(o.text, g.version) : o.text.size() != 22)
                    fault(std::string(g.name) + " gave " + o.text);
                made[t].push_back(o.text);
            }
            int v = vxrel::call(fn("intrandom"), small).i;
            if (v < -5 || v > 5) fault("intrandom(-5, 5) gave " + std::to_string(v));
            vxrel::call(fn("intrandom"), whole);
            v = vxrel::call(fn("getrandom"), ten).i;
            if (v < 0 || v > 10) fault("getrandom(10) gave " + std::to_string(v));
            double d = vxrel::call(fn("doublerandom"), small).d;
            if (!(d >= -5 && d < 6)) fault("doublerandom(-5, 5) gave " + std::to_string(d));
            d = vxrel::call(fn("f_rand"), {}).d;
            if (!(d >= 0 && d <= 1)) fault("f_rand() gave " + std::to_string(d));
        }
    });
    std::set<std::string> distinct;
    std::size_t total = 0;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(faults[t], "") << "thread " << t;
        distinct.insert(made[t].begin(), made[t].end());
        total += made[t].size();
    }
    EXPECT_EQ(distinct.size(), total) << "a UUID was made twice";
}

// The time-zone and language functions while other threads change nothing:
// each gives, on every thread, what it gives alone afterwards.
// The functions that read the process's time zone (and the default
// language beside them), from every thread at once, first calls included:
// each result must be the one a single thread gets afterwards. `during`, if
// given, runs on one more thread while the others call (a zone changing
// under them).
int zone_functions_agree(const std::function<void()>& during = {}) {
    const char* names[] = {"tzvalue_to_utc", "local2utc", "utc2local", "oslanguage",     "cdowlong",
                           "cdowshort",      "cmonthlong", "cmonthshort", "uuid1timestamp", "datetostr"};
    std::vector<std::vector<vxrel::Value>> args;
    for (const char* n : names) args.push_back(vxrel::example_values(fn(n)));
    args.back()[1].s = "%s %Z %c";
    // Around the change to summer time as well as at the example's instant.
    std::vector<vxrel::Value> spring = vxrel::example_values(fn("local2utc"));
    std::tm tm{};
    tm.tm_year = 2020 - 1900, tm.tm_mon = 2, tm.tm_mday = 29, tm.tm_hour = 2, tm.tm_min = 30;
    isc_encode_timestamp(&tm, &spring[0].t);
    // And a time before the years a zone is first read for: the first calls
    // of some threads read the rest of the zone while others use the first
    // table.
    std::vector<vxrel::Value> early = spring;
    tm.tm_year = 1850 - 1900;
    isc_encode_timestamp(&tm, &early[0].t);
    auto round = [&](std::vector<std::string>& out) {
        for (std::size_t k = 0; k < std::size(names); ++k) out.push_back(vxrel::call(fn(names[k]), args[k]).text);
        out.push_back(vxrel::call(fn("local2utc"), spring).text);
        out.push_back(vxrel::call(fn("utc2local"), spring).text);
        out.push_back(vxrel::call(fn("local2utc"), early).text);
    };
    std::vector<std::vector<std::string>> seen(kThreads);
    std::thread changer;
    if (during) changer = std::thread(during);
    together([&](int t) {
        for (int r = 0; r < 200; ++r) round(seen[t]);
    });
    if (changer.joinable()) changer.join();
    if (during) return 0;  // results change with the zone; only the sanitizer judges
    std::vector<std::string> alone;
    round(alone);
    for (int t = 0; t < kThreads; ++t)
        for (std::size_t k = 0; k < seen[t].size(); ++k)
            if (seen[t][k] != alone[k % alone.size()]) {
                std::fprintf(stderr, "thread %d, call %zu: %s, alone %s\n", t, k, seen[t][k].c_str(),
                             alone[k % alone.size()].c_str());
                return 1;
            }
    return 0;
}

// Each environment in a process of its own, so that the first calls are
// concurrent too.
void expect_agreement(const char* tz, vxtest::Localtime localtime, const std::function<void()>& during = {}) {
    const int r = vxtest::run_in_zone_environment(tz, localtime, [&] { return zone_functions_agree(during); });
    if (r == vxtest::kNoNamespace) GTEST_SKIP() << "no mount namespace here: " << vxtest::why_no_namespace();
    EXPECT_EQ(r, 0);
}

TEST(Concurrency, ZoneFunctionsWithAPosixRule) {
    expect_agreement("CET-1CEST,M3.5.0,M10.5.0/3", vxtest::Localtime::AsItIs);
}
TEST(Concurrency, ZoneFunctionsWithTzUnset) { expect_agreement(nullptr, vxtest::Localtime::AsItIs); }
TEST(Concurrency, ZoneFunctionsWithANamedZone) { expect_agreement("Europe/Berlin", vxtest::Localtime::AsItIs); }
TEST(Concurrency, ZoneFunctionsWithAnUnknownZone) { expect_agreement("Nowhere/Unknown", vxtest::Localtime::AsItIs); }
TEST(Concurrency, ZoneFunctionsWithoutLocaltime) { expect_agreement(nullptr, vxtest::Localtime::Missing); }

// /etc/localtime replaced again and again while the threads call: the
// tables are made and replaced under them.
TEST(Concurrency, ZoneFunctionsWhileLocaltimeChanges) {
    expect_agreement(nullptr, vxtest::Localtime::OwnMounts, [] {
        const char* zones[] = {"/usr/share/zoneinfo/Europe/Berlin", "/usr/share/zoneinfo/America/New_York"};
        for (int i = 0; i < 4; ++i) {
            if (!vxtest::bind_over_localtime(zones[i % 2])) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
        }
    });
}

}  // namespace
