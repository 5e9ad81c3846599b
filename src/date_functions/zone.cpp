// The process's time zone, read once into a table of offsets (see
// vexal/zone.h for what the cache promises).
//
// Only the thread that makes a table calls into the C library's time-zone
// code (tzset, localtime_r), under the cache's own mutex; every other call
// reads an immutable table through one atomic pointer. A table that has been
// current is never freed while the library is loaded, so a call still
// reading one that another thread has just replaced reads valid memory; a
// zone seen again (TZ switched back, the same /etc/localtime restored)
// reuses its table, so the tables kept are one for each zone the process
// has seen, not one for each change.
#include "vexal/zone.h"

#include "vexal/codec.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vx::zone {
namespace {

constexpr std::int64_t kDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) noexcept {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153u * (m > 2 ? m - 3 : m + 9) + 2u) / 5u + d - 1u;
    const unsigned doe = yoe * 365u + yoe / 4u - yoe / 100u + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The span a zone is first read for, where nearly every call falls: a few
// milliseconds of the C library's time. A time outside it has the whole
// table made (about a tenth to a third of a second), once per zone.
constexpr std::int64_t kCommonFrom = days_from_civil(1900, 1, 1) * kDay;
constexpr std::int64_t kCommonTo = days_from_civil(2100, 1, 1) * kDay;
// The whole table: from a week before the engine's first day, and a
// 400-year cycle from 2100 on, which later times are folded into.
constexpr std::int64_t kFirst = (days_from_civil(1, 1, 1) - 7) * kDay;
constexpr std::int64_t kCycleStart = days_from_civil(2100, 1, 1) * kDay;
constexpr std::int64_t kCycle = 146097 * kDay;  // 400 Gregorian years, a whole number of weeks
constexpr std::int64_t kCycleEnd = kCycleStart + kCycle;
// Without the fold, beyond the engine's last day by a week.
constexpr std::int64_t kLast = (days_from_civil(10000, 1, 1) + 7) * kDay;
// A wall-clock time lies within this distance of its instant.
constexpr std::int64_t kMaxOffset = 2 * kDay;

// From `start` on (until the next period), local time is UTC + gmtoff.
struct Period {
    std::int64_t start;
    long gmtoff;
    int isdst;
    const char* abbreviation;
};

bool same_local_time(const Period& a, const Period& b) noexcept {
    return a.gmtoff == b.gmtoff && a.isdst == b.isdst && std::strcmp(a.abbreviation, b.abbreviation) == 0;
}

// Identity of the zone file, to see it replaced.
struct FileId {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
    bool operator==(const FileId& o) const noexcept {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

// The file the C library reads while TZ is unset. (Missing, it reads UTC.)
constexpr const char* kLocaltime = "/etc/localtime";

FileId identify(const char* path) noexcept {
    FileId id;
    struct stat st;
    if (stat(path, &st) != 0) return id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    id.ctime = st.st_ctim;
    return id;
}

const Period kUtc[] = {{INT64_MIN, 0, 0, "UTC"}};

struct Table {
    bool tz_set = false;
    std::string tz;  // TZ when the table was made
    std::vector<Period> storage;
    const Period* periods = kUtc;
    std::size_t count = 1;
    bool folded = false;  // times from kCycleEnd on are looked up 400-year cycles earlier
    bool whole = true;    // false: the periods hold the common span only (the first one from its start)

    // Whether the periods answer for every (folded) time in [from, to].
    bool covers(std::int64_t from, std::int64_t to) const noexcept {
        return whole || (from >= kCommonFrom && to < kCommonTo);
    }

    bool made_for(const char* env) const noexcept { return tz_set == (env != nullptr) && (!env || tz == env); }
    // The C library looks at /etc/localtime again on each tzset() while TZ
    // is unset; a zone that TZ names is read once for each value of TZ.
    bool watched() const noexcept { return !tz_set; }

    // A time brought into the tabulated span, and the shift that did it.
    std::int64_t fold(std::int64_t t, std::int64_t& shift) const noexcept {
        shift = 0;
        if (folded && t >= kCycleEnd) {
            shift = (t - kCycleStart) / kCycle * kCycle;
            t -= shift;
        }
        return t;
    }
    // Index of the period in force at (folded) t.
    std::size_t index(std::int64_t t) const noexcept {
        const Period* end = periods + count;
        const Period* p = std::upper_bound(periods, end, t, [](std::int64_t v, const Period& q) { return v < q.start; });
        return p == periods ? 0 : static_cast<std::size_t>(p - periods - 1);
    }
    std::int64_t end_of(std::size_t i) const noexcept { return i + 1 < count ? periods[i + 1].start : INT64_MAX; }

    bool same_as(const Table& o) const noexcept {
        return tz_set == o.tz_set && tz == o.tz && folded == o.folded && whole == o.whole && count == o.count &&
               std::equal(periods, periods + count, o.periods, [](const Period& a, const Period& b) {
                   return a.start == b.start && a.gmtoff == b.gmtoff && a.isdst == b.isdst &&
                          a.abbreviation == b.abbreviation;  // interned
               });
    }
};

// Interned abbreviations: a pointer handed out stays valid for the life of
// the process (a broken-down time may carry it after the call).
class Names {
public:
    const char* intern(const char* s) {
        if (!s) s = "";
        return names_.emplace(s).first->c_str();
    }

private:
    std::set<std::string, std::less<>> names_;
};

class Cache {
public:
    // The table of the zone in force, made for the common span at least.
    const Table* current() noexcept;
    // The table of the zone in force for all times: for a call that
    // current()'s table does not cover.
    const Table* whole() noexcept { return make(std::getenv("TZ"), true); }

private:
    const Table* make(const char* env, bool whole) noexcept;
    void tabulate(Table& t, bool whole);
    Period probe(std::int64_t t);
    void scan(Table& t, std::int64_t from, std::int64_t to);
    bool repeats(const Table& t);

    std::mutex mutex_;  // held while a table is made; guards what follows it
    Names names_;
    std::vector<std::unique_ptr<const Table>> tables_;  // every table that has been current
    FileId localtime_id_;                               // of /etc/localtime when the current table was made
    std::atomic<const Table*> table_{nullptr};
    std::atomic<std::int64_t> next_check_{0};  // coarse monotonic seconds
};

std::int64_t coarse_seconds() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return ts.tv_sec;
}

// The C library's answer for one instant. Its offset is read off the wall
// clock rather than tm_gmtoff, so that the right/ zones' leap seconds are
// part of it.
Period Cache::probe(std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (localtime_r(&tt, &tm) == nullptr) return Period{t, 0, 0, names_.intern("UTC")};
    const std::int64_t wall = wall_seconds(tm);
    return Period{t, static_cast<long>(wall - t), tm.tm_isdst > 0 ? 1 : 0, names_.intern(tm.tm_zone)};
}

// Appends the changes in (from, to], day by day; a change within a day is
// bisected to its second. (Two changes within one day that return to the
// same local time would be missed; no zone has them.)
void Cache::scan(Table& t, std::int64_t from, std::int64_t to) {
    Period last = t.storage.back();
    for (std::int64_t day = from; day < to;) {
        std::int64_t next = std::min(day + kDay, to);
        Period p = probe(next);
        std::int64_t lo = day;
        while (!same_local_time(p, last)) {
            // The first second after lo that differs from `last`.
            std::int64_t a = lo, b = next;
            while (b - a > 1) {
                std::int64_t mid = a + (b - a) / 2;
                if (same_local_time(probe(mid), last)) a = mid;
                else b = mid;
            }
            last = probe(b);
            t.storage.push_back(last);
            lo = b;
        }
        day = next;
    }
}

// Whether every change in the last cycle recurs 400 years later and at the
// end of the engine's dates, so that the fold gives the C library's answer.
bool Cache::repeats(const Table& t) {
    auto same_at = [&](std::int64_t u) {
        Period base = probe(u);
        return same_local_time(base, probe(u + kCycle)) && same_local_time(base, probe(u + 19 * kCycle));
    };
    for (std::int64_t u = kCycleStart; u < kCycleEnd; u += 97 * kDay)
        if (!same_at(u)) return false;
    for (const Period& p : t.storage)
        if (p.start >= kCycleStart && p.start < kCycleEnd && (!same_at(p.start) || !same_at(p.start - 1))) return false;
    return true;
}

void Cache::tabulate(Table& t, bool whole) {
    t.storage.clear();
    t.whole = whole;
    if (!whole) {
        t.storage.push_back(probe(kCommonFrom));
        scan(t, kCommonFrom, kCommonTo);
        t.folded = false;
    } else {
        Period first = probe(kFirst);
        first.start = INT64_MIN;
        t.storage.push_back(first);
        scan(t, kFirst, kCycleEnd + kMaxOffset + kDay);
        t.folded = repeats(t);
        if (!t.folded) scan(t, kCycleEnd + kMaxOffset + kDay, kLast);
    }
    t.periods = t.storage.data();
    t.count = t.storage.size();
}

const Table* Cache::make(const char* env, bool whole) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    const Table* old = table_.load(std::memory_order_acquire);
    try {
        // Another thread may have made it meanwhile.
        if (old && old->made_for(env) && (old->whole || !whole) &&
            (!old->watched() || localtime_id_ == identify(kLocaltime)))
            return old;
        auto t = std::make_unique<Table>();
        t->tz_set = env != nullptr;
        if (env) t->tz = env;
        // Identified before tzset: a file replaced meanwhile is seen next time.
        const FileId id = t->watched() ? identify(kLocaltime) : FileId{};
        tzset();
        tabulate(*t, whole);
        const Table* made = nullptr;
        for (const auto& k : tables_)
            if (k->same_as(*t)) made = k.get();
        if (!made) {
            tables_.reserve(tables_.size() + 1);
            made = tables_.emplace_back(std::move(t)).get();
        }
        localtime_id_ = id;
        table_.store(made, std::memory_order_release);
        next_check_.store(coarse_seconds() + 1, std::memory_order_relaxed);
        return made;
    } catch (...) {
        // Out of memory: the table there was where it answers the question
        // (one of this zone, if need be one that /etc/localtime has just
        // replaced), else none: another zone's table would answer wrongly.
        return old && old->made_for(env) && (old->whole || !whole) ? old : nullptr;
    }
}

const Table* Cache::current() noexcept {
    const char* env = std::getenv("TZ");
    const Table* t = table_.load(std::memory_order_acquire);
    if (!t || !t->made_for(env)) return make(env, false);
    if (!t->watched()) return t;
    std::int64_t now = coarse_seconds();
    if (now < next_check_.load(std::memory_order_relaxed)) return t;
    // Once a second one caller looks at /etc/localtime; the others go on
    // with the table they have.
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return t;
    next_check_.store(now + 1, std::memory_order_relaxed);
    if (identify(kLocaltime) == localtime_id_) return t;
    lock.unlock();
    return make(env, false);
}

Cache& cache() noexcept {
    static Cache c;
    return c;
}

}  // namespace

Local to_local(std::int64_t utc) noexcept {
    const Table* t = cache().current();
    if (!t) return Local{utc, 0, 0, "UTC", false};
    std::int64_t shift = 0;
    std::int64_t at = t->fold(utc, shift);
    if (!t->covers(at, at)) {
        t = cache().whole();
        if (!t) return Local{utc, 0, 0, "UTC", false};
        at = t->fold(utc, shift);
    }
    const Period& p = t->periods[t->index(at)];
    return Local{utc + p.gmtoff, p.gmtoff, p.isdst, p.abbreviation};
}

std::int64_t wall_seconds(const std::tm& tm) noexcept {
    return days_from_civil(std::int64_t{tm.tm_year} + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                           static_cast<unsigned>(tm.tm_mday)) *
               kDay +
           tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

bool broken_down(std::int64_t utc, std::tm& tm) noexcept {
    const Local l = to_local(utc);
    ISC_TIMESTAMP ts{};
    if (!l.known || !vx::timestamp_after(vx::kUnixEpochDay, l.seconds, ts)) return false;
    tm = std::tm{};
    vx::decode_engine_timestamp(ts.timestamp_date, ts.timestamp_time, tm);
    tm.tm_isdst = l.isdst;
    tm.tm_gmtoff = l.gmtoff;
    tm.tm_zone = l.abbreviation;
    return true;
}

namespace {

// to_utc on one table; false when the table does not hold all the periods
// the answer depends on (the common span's table, for a time near its ends
// or a summer time whose nearest standard time lies outside it), unless
// `exact` is false: then the table's own periods answer (a whole table's
// for a time at its own ends).
bool to_utc_in(const Table* t, std::int64_t local, bool standard_only, std::int64_t& utc, Local* how,
               bool exact = true) noexcept {
    std::int64_t shift = 0;
    const std::int64_t wall = t->fold(local, shift);
    if (exact && !t->covers(wall - kMaxOffset, wall + kMaxOffset)) return false;
    // The periods whose offset can map some instant onto this wall clock.
    const std::size_t lo = t->index(wall - kMaxOffset), hi = t->index(wall + kMaxOffset);
    std::size_t chosen = t->count, before = lo;
    for (std::size_t i = lo; i <= hi; ++i) {
        const Period& p = t->periods[i];
        const std::int64_t u = wall - p.gmtoff;
        if (u >= p.start) before = i;  // the latest period whose own clock has reached the wall time
        if (u < p.start || u >= t->end_of(i)) continue;
        // A wall-clock time that occurs twice: standard time, else the later.
        if (chosen == t->count || p.isdst == 0 || t->periods[chosen].isdst != 0) chosen = i;
    }
    // None: a time skipped when the clocks went forward, read with the offset
    // in force before.
    if (chosen == t->count) chosen = before;
    if (standard_only && t->periods[chosen].isdst != 0) {
        // The standard-time period nearest in time, on either side.
        std::size_t best = chosen;
        std::int64_t distance = INT64_MAX;
        bool earlier = false, later = false;
        for (std::size_t i = chosen; i-- > 0;)
            if (t->periods[i].isdst == 0) {
                best = i, distance = t->periods[chosen].start - t->end_of(i), earlier = true;
                break;
            }
        for (std::size_t i = chosen + 1; i < t->count; ++i)
            if (t->periods[i].isdst == 0) {
                if (t->periods[i].start - t->end_of(chosen) < distance) best = i;
                later = true;
                break;
            }
        // Either side may lie beyond the common span.
        if (exact && !t->whole && (!earlier || !later)) return false;
        chosen = best;
    }
    const Period& p = t->periods[chosen];
    utc = wall - p.gmtoff + shift;
    if (how) *how = Local{local, p.gmtoff, p.isdst, p.abbreviation};
    return true;
}

}  // namespace

bool to_utc(std::int64_t local, std::int64_t& utc, bool standard_only, Local* how) noexcept {
    const Table* t = cache().current();
    if (t && to_utc_in(t, local, standard_only, utc, how)) return true;
    t = cache().whole();
    if (!t) return false;
    if (!to_utc_in(t, local, standard_only, utc, how)) to_utc_in(t, local, standard_only, utc, how, false);
    return true;
}

Standard standard_time(std::int64_t now) noexcept {
    constexpr std::int64_t kQuarter = 91 * kDay;
    const Table* t = cache().current();
    if (t) {
        std::int64_t shift = 0;
        const std::int64_t at = t->fold(now, shift);
        if (!t->covers(at - 2 * kQuarter, at + 2 * kQuarter)) t = cache().whole();
    }
    if (!t) return Standard{0, "UTC", false};
    Standard fallback{};
    bool have_fallback = false;
    for (std::int64_t offset : {std::int64_t{0}, 2 * kQuarter, -2 * kQuarter, kQuarter, -kQuarter}) {
        std::int64_t shift = 0;
        const Period& p = t->periods[t->index(t->fold(now + offset, shift))];
        if (p.isdst == 0) return Standard{p.gmtoff, p.abbreviation};
        if (!have_fallback) fallback = Standard{p.gmtoff, p.abbreviation}, have_fallback = true;
    }
    return fallback;  // a zone in summer time all year round
}

}  // namespace vx::zone
