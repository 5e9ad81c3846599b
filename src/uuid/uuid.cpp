// The UUID generator: time-based UUIDs (version 1) with a clock sequence
// that survives restarts through a small state file, and random UUIDs
// (version 4).
//
// Calls take no lock in the common case (a server calls the library from
// every connection's thread at once): version 4 UUIDs come from the calling
// thread's own random stream (keystream.h), version 1 timestamps from one
// atomic counter (see Generator below). A mutex serialises only the rare
// changes: the first UUID, a clock set back or standing still, saving the
// state.
//
// The state file "uuid.state" lies in the directory named by TMP, else TEMP,
// else /tmp: a shared directory in which anyone can predict the name. So
// it is opened without following a symbolic link, and used only when it is a
// regular file of our own; it is replaced atomically (a private temporary
// file in the same directory, then rename), so that a crash never leaves a
// torn record; and a file that is not exactly 32 bytes (or 16, as an
// earlier version wrote it) counts as no state. Its bytes: the last
// timestamp (8, least significant first), the node (6), the clock sequence
// (2, least significant first), and where the state was made (16: see
// origin_of below; missing in a file of 16 bytes).
//
// Several processes share the file. Each one works from its own copy once it
// has started, so two processes with the same hardware node must never use
// the same clock sequence at the same time, or their UUIDs could coincide.
// A process therefore takes its clock sequence from the file under an
// exclusive lock (on "uuid.state.lock" beside it): the stored sequence plus
// one for the same node in a state made here, a random one for another
// node, a state made elsewhere or no state. Saving
// never moves the stored sequence back, so the next process again draws one
// that no running process uses. Processes whose files differ (two servers
// with their own TMP) do not see each other's file, so a sequence is also
// claimed in the network namespace for as long as the process may need it
// (Claims below): one that a live process holds is passed over. A random
// node is the process's own, so its clock sequence is kept in memory only,
// and so is the sequence of a process without a network card (its hardware
// node is its random node): only a card's address is ever saved.
//
// A reservation counts only once it is saved: taken under the lock and
// written, synced and renamed into place. Where that fails (the folder full,
// read-only or not writable by the server's user, the lock not to be had),
// the next process could take the same sequence, so this process's UUIDs of
// the hardware node use instead what RFC 4122 (section 4.5) allows: a random
// node of its own, multicast bit set (and the top bit that marks a random
// node in this library), with a random clock sequence. It tries to reserve
// again every 10 seconds and goes back to the hardware node once a
// reservation is saved.
//
// A process killed while saving leaves its temporary file behind; the next
// reservation that is saved removes those older than a few seconds.
//
// Within the process timestamps rise strictly: up to 1024 UUIDs share one
// clock reading; a clock that moved on by less than the UUIDs already handed
// out continues from the last one, and beyond that the generator waits for
// the clock, a bounded time. A clock set back by more than that, or one that
// stands still through the wait, moves the process to new clock sequences.
#include "vexal/uuid.h"

#include "keystream.h"

#include "vexal/md5.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

#ifndef MADV_WIPEONFORK
#define MADV_WIPEONFORK 18  // Linux 4.14; older headers lack the name
#endif

void (*uuid_clock)(uuid_time_t*) = get_system_time;

namespace {

constexpr uuid_time_t kSaveInterval = 100000000;  // 10 seconds
constexpr std::size_t kRecordSize = 16;  // the state proper
constexpr std::size_t kOriginSize = 16;  // where it was made
constexpr std::size_t kFileSize = kRecordSize + kOriginSize;
constexpr const char kTempSuffix[] = ".XXXXXX";  // mkostemp's pattern
constexpr std::time_t kStaleAfter = 5;            // seconds: no save takes that long

struct uuid_state {
    uuid_time_t ts;
    unsigned char node[6];
    std::uint16_t cs;
    unsigned char origin[kOriginSize];  // all zero: not known
};

bool same_origin(const uuid_state& a, const uuid_state& b) noexcept {
    static constexpr unsigned char unknown[kOriginSize] = {};
    return std::memcmp(a.origin, unknown, kOriginSize) != 0 && std::memcmp(a.origin, b.origin, kOriginSize) == 0;
}

// ----------------------------------------------------------- the state file

class StateFile {
public:
    // TMP, else TEMP, else /tmp; the directory's form is not checked.
    StateFile() noexcept {
        const char* dir = std::getenv("TMP");
        if (dir == nullptr) dir = std::getenv("TEMP");
        if (dir == nullptr) dir = "/tmp";
        int d = std::snprintf(dir_, sizeof dir_, "%s", dir);
        int n = std::snprintf(path_, sizeof path_, "%s/uuid.state", dir);
        int m = std::snprintf(lock_, sizeof lock_, "%s/uuid.state.lock", dir);
        usable_ = d > 0 && static_cast<std::size_t>(d) < sizeof dir_ && n > 0 && m > 0 &&
                  static_cast<std::size_t>(m) < sizeof lock_ &&
                  static_cast<std::size_t>(n) + sizeof kTempSuffix < sizeof path_;  // room for the suffix
    }

    const char* path() const noexcept { return path_; }

    // The record, if the file is our own regular file of exactly 32 bytes
    // (the record and its origin), or of 16 (a record of an earlier version,
    // of unknown origin).
    bool read(uuid_state& st) const noexcept {
        if (!usable_) return false;
        int fd = open(path_, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return false;
        unsigned char b[kFileSize + 1];
        std::size_t got = 0;
        if (own_regular(fd)) {
            while (got < sizeof b) {
                ssize_t r = ::read(fd, b + got, sizeof b - got);
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                got += static_cast<std::size_t>(r);
            }
        }
        close(fd);
        if (got != kRecordSize && got != kFileSize) return false;
        st.ts = 0;
        for (int i = 7; i >= 0; --i) st.ts = (st.ts << 8) | b[i];
        std::memcpy(st.node, b + 8, 6);
        st.cs = static_cast<std::uint16_t>(b[14] | (b[15] << 8));
        std::memset(st.origin, 0, kOriginSize);
        if (got == kFileSize) std::memcpy(st.origin, b + kRecordSize, kOriginSize);
        return true;
    }

    // Replaces the file with the record: true once the record is written,
    // synced and renamed into place. Anything at the path that is not our
    // own regular file is left alone (false).
    bool write(const uuid_state& st) const noexcept {
        if (!usable_) return false;
        struct stat sb;
        if (lstat(path_, &sb) == 0) {
            if (!S_ISREG(sb.st_mode) || sb.st_uid != geteuid()) return false;
        } else if (errno != ENOENT) {
            return false;
        }
        unsigned char b[kFileSize];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(st.ts >> (8 * i));
        std::memcpy(b + 8, st.node, 6);
        b[14] = static_cast<unsigned char>(st.cs);
        b[15] = static_cast<unsigned char>(st.cs >> 8);
        std::memcpy(b + kRecordSize, st.origin, kOriginSize);

        char tmp[sizeof path_];
        std::size_t n = std::strlen(path_);  // the constructor left room for the suffix
        std::memcpy(tmp, path_, n);
        std::memcpy(tmp + n, kTempSuffix, sizeof kTempSuffix);
        int fd = mkostemp(tmp, O_CLOEXEC);  // created 0600, never an existing name
        if (fd < 0) return false;
        bool ok = ::write(fd, b, sizeof b) == static_cast<ssize_t>(sizeof b) && fsync(fd) == 0;
        ok = close(fd) == 0 && ok;
        if (ok && rename(tmp, path_) == 0) return true;
        unlink(tmp);
        return false;
    }

    // Removes the temporary files of saves that never finished (the process
    // killed): names of our own pattern, regular files of our own user,
    // untouched for a few seconds. Links are never followed, and removing a
    // name never touches what a link points to. Called under the lock, which
    // every save holds, so no save of a live process is in the way.
    void sweep() const noexcept {
        if (!usable_) return;
        int dfd = open(dir_, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd < 0) return;
        DIR* d = fdopendir(dfd);
        if (d == nullptr) {
            close(dfd);
            return;
        }
        const std::time_t now = std::time(nullptr);
        while (const dirent* e = readdir(d)) {
            if (!temporary_name(e->d_name)) continue;
            struct stat sb;
            if (fstatat(dfd, e->d_name, &sb, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (!S_ISREG(sb.st_mode) || sb.st_uid != geteuid() || now - sb.st_mtime < kStaleAfter) continue;
            unlinkat(dfd, e->d_name, 0);
        }
        closedir(d);  // closes dfd
    }

    // Holds the exclusive lock shared by the processes that use the file.
    // Without a usable lock file (another user's, a link) it goes on unlocked.
    class Lock {
    public:
        explicit Lock(const StateFile& f) noexcept {
            if (!f.usable_) return;
            fd_ = open(f.lock_, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
            if (fd_ >= 0 && !own_regular(fd_)) {
                close(fd_);
                fd_ = -1;
            }
            int r = 0;
            while (fd_ >= 0 && (r = flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
            }
            if (fd_ >= 0 && r != 0) {
                close(fd_);
                fd_ = -1;
            }
        }
        ~Lock() {
            if (fd_ >= 0) close(fd_);  // releases the lock
        }
        bool held() const noexcept { return fd_ >= 0; }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        int fd_ = -1;
    };

private:
    // "uuid.state" followed by a suffix that mkostemp made.
    static bool temporary_name(const char* name) noexcept {
        static constexpr char base[] = "uuid.state.";
        constexpr std::size_t len = sizeof base - 1, random = sizeof kTempSuffix - 2;
        if (std::strncmp(name, base, len) != 0 || std::strlen(name) != len + random) return false;
        for (std::size_t i = len; i < len + random; ++i) {
            char c = name[i];
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
        }
        return true;
    }

    static bool own_regular(int fd) noexcept {
        struct stat sb;
        return fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_uid == geteuid();
    }

    char dir_[PATH_MAX];
    char path_[PATH_MAX];
    char lock_[PATH_MAX];
    bool usable_ = false;
};

// ------------------------------------------------------------ the claims

// A clock sequence of the hardware node in use by a live process of this
// host: an abstract socket named after the node and the sequence, bound for
// as long as the process may still need that sequence. The kernel refuses a
// second bind of a name while its holder lives and frees it when the holder
// dies, and abstract names are shared by every process of one network
// namespace, which are exactly the processes that see the same network
// cards. So two servers whose state files differ (their own TMP) still never
// use one sequence at once. Names another user has bound are passed over
// like any other taken sequence.
//
// The claims have no destructor: a UUID may be made from a static
// destructor or an atexit handler, and the sockets go with the process. (A
// module unloaded and loaded again makes claims of its own; the old ones
// stay bound, which only keeps their sequences from others.)
class Claims {
public:
    // Claims `cs` for `node`, or the next free one within a few: the one
    // claimed, or -1 when none could be. It becomes the current claim.
    int claim(const unsigned char* node, std::uint16_t cs) noexcept {
        if (count_ == kMaxClaims) drop(0);  // the oldest (see below)
        for (int tries = 0; tries < kTries; ++tries, cs = static_cast<std::uint16_t>((cs + 1) & 0x3fff)) {
            int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return -1;
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            int n = std::snprintf(a.sun_path + 1, sizeof a.sun_path - 1, "vexal-uuid/%02x%02x%02x%02x%02x%02x/%04x",
                                  node[0], node[1], node[2], node[3], node[4], node[5], cs & 0x3fffu);
            const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(n));
            if (bind(fd, reinterpret_cast<const sockaddr*>(&a), len) == 0) {
                held_[count_++] = Held{fd, kInUse};
                return cs;
            }
            const int err = errno;
            close(fd);
            if (err != EADDRINUSE) return -1;
        }
        return -1;
    }

    // The current claim is left: its sequence served timestamps up to
    // `last`. Once the clock is past that, no other process can make a UUID
    // of it that this one made, and the claim is given up (release_passed).
    void leave(uuid_time_t last) noexcept {
        if (count_ > 0 && held_[count_ - 1].until == kInUse) held_[count_ - 1].until = last;
    }

    // Gives up the claims of sequences left whose timestamps the clock
    // (`now`) has passed.
    void release_passed(uuid_time_t now) noexcept {
        for (int i = 0; i < count_;)
            if (held_[i].until != kInUse && held_[i].until < now) drop(i);
            else ++i;
    }

    // Forgets the claims without giving them up: in a forked child, whose
    // parent still holds them.
    void forget() noexcept {
        for (int i = 0; i < count_; ++i) close(held_[i].fd);
        count_ = 0;
    }

    // Gives up the current claim (its sequence was never used).
    void drop_current() noexcept {
        if (count_ > 0 && held_[count_ - 1].until == kInUse) drop(count_ - 1);
    }

    int count() const noexcept { return count_; }

private:
    struct Held {
        int fd;
        uuid_time_t until;  // the last timestamp it served; kInUse while current
    };
    static constexpr uuid_time_t kInUse = ~uuid_time_t{0};

    void drop(int i) noexcept {
        close(held_[i].fd);
        for (int k = i + 1; k < count_; ++k) held_[k - 1] = held_[k];
        --count_;
    }

    // A sequence left after the clock went back stays claimed until the
    // clock has passed what it served: another process taking it before
    // could repeat timestamps this one handed out. A clock that keeps going
    // back (or stands still) could pile up claims without end; past 64 the
    // oldest is given up, since its timestamps are the ones the clock
    // reached longest ago. So the hardware node stays in use after any
    // number of set-backs.
    static constexpr int kMaxClaims = 64;
    static constexpr int kTries = 64;
    Held held_[kMaxClaims] = {};
    int count_ = 0;
};

// ---------------------------------------------------------- the generator

// What a forked child must find unset: that the clock was read and the
// hardware node's sequence reserved. They lie in a page the kernel wipes in
// every child (MADV_WIPEONFORK), so that also a child made by a bare fork
// system call, which runs none of the C library's fork handlers, starts
// afresh instead of repeating its parent's UUIDs. Where the kernel cannot
// wipe the page, every call compares the process id instead.
struct Ready {
    std::atomic<bool> clock;
    std::atomic<bool> hw;
};

// Calls make version 1 UUIDs without a lock. Each takes its timestamp from
// one atomic counter of 100-ns ticks (`last`, the last one handed out): the
// clock reading if that is later, else one more than the last, never more
// than 1024 ahead of the clock. So timestamps rise strictly across all
// threads and both nodes of the process. What goes with a timestamp (the
// clock sequences, the stand-in node) changes only on rare events (the first
// UUID, the clock set back or standing still, a reservation saved after
// failing), under the mutex, inside a sequence lock: `epoch` is odd while
// they change, and a call whose epoch changed while it took its timestamp
// throws that timestamp away and starts again, so that every UUID pairs a
// timestamp with the sequence of its epoch. A timestamp thrown away is never
// handed out again, which keeps UUIDs unique: nothing needs all of them to
// be used.
//
// The clock is read at every call (the C library reads it without a system
// call), so that a UUID's time is the time it was made.
//
// Every member is constant-initialised and has a trivial destructor: the
// generator is there before the library's first call, whatever the order of
// static initialisation, and still there for a UUID made at exit.
struct Generator {
    // The slow paths: state changes and everything that touches the file.
    std::mutex mutex;

    alignas(64) std::atomic<uuid_time_t> last{0};

    // Read by every call, written under the mutex in odd epochs.
    alignas(64) std::atomic<std::uint32_t> epoch{0};
    std::atomic<Ready*> ready{nullptr};  // set once, never moved
    std::atomic<bool> wiped{false};      // `ready` is wiped in a forked child
    std::atomic<pid_t> owner{0};         // the process the state is of
    std::atomic<bool> stand_in{false};
    std::atomic<bool> card{false};       // the hardware node is a card's
    std::atomic<std::uint16_t> hw_cs{0};    // of the hardware node
    std::atomic<std::uint16_t> rand_cs{0};  // of the random and the stand-in node
    std::atomic<std::uint64_t> stand_in_node{0};
    // The hardware node's next save (or, for the stand-in, the next attempt
    // to reserve): the first call from that timestamp on takes the mutex.
    std::atomic<uuid_time_t> hw_due{0};
    // Where the counter may run ahead of the clock from (see next_timestamp):
    // 0, or the counter's value when the clock stood still for long.
    std::atomic<uuid_time_t> ahead_from{0};

    // Under the mutex only.
    Ready unwiped{};          // `ready` where no page can be wiped
    bool started = false;     // the clock was read once in this process or its parent
    uuid_time_t moved_at = 0; // the clock's reading at the last move to new sequences
    int moves = 0;            // moves since the clock last moved on
    uuid_state st{};          // the state also kept in the file
    Claims claims;
};

constinit Generator g_generator;

Generator& generator() noexcept { return g_generator; }

// The flags, mapped on the first slow path.
Ready& ready_flags(Generator& g) noexcept {
    if (Ready* r = g.ready.load(std::memory_order_relaxed)) return *r;
    Ready* r = &g.unwiped;
    const long size = sysconf(_SC_PAGESIZE);
    if (size > 0 && static_cast<std::size_t>(size) >= sizeof(Ready)) {
        void* p = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
        if (p != MAP_FAILED) {
            if (madvise(p, static_cast<std::size_t>(size), MADV_WIPEONFORK) == 0) {
                // Kept for the process's life: a UUID may be made at exit.
                r = new (p) Ready{};
                g.wiped.store(true, std::memory_order_relaxed);
            } else {
                munmap(p, static_cast<std::size_t>(size));
            }
        }
    }
    g.ready.store(r, std::memory_order_release);
    return *r;
}

// A forked child inherits the generator as its parent left it: the same
// counter, sequences and random node, so it would make the UUIDs its parent
// makes next. So the child starts afresh (a first UUID that reads the clock
// anew, its own reservation and claim, its own random node). Through the C
// library's fork the handlers below do that, and the fork waits for a slow
// path under way, so that the child's mutex is free; a child of a bare fork
// system call finds its flags wiped and does it on its first UUID. The
// handlers are registered when the library is loaded, before any UUID: a
// registration made lazily, inside the initialisation of a static, could be
// under way in one thread while another forks, and the child would wait
// forever for an initialisation no thread of its own finishes.
void start_afresh(Generator& g) noexcept {
    if (Ready* r = g.ready.load(std::memory_order_relaxed)) {
        r->clock.store(false, std::memory_order_relaxed);
        r->hw.store(false, std::memory_order_relaxed);
    }
    g.stand_in.store(false, std::memory_order_relaxed);
    g.claims.forget();
    uuid_renew_random_node();
    g.owner.store(getpid(), std::memory_order_relaxed);
}

void before_fork() noexcept { g_generator.mutex.lock(); }
void after_fork_in_parent() noexcept { g_generator.mutex.unlock(); }
void after_fork_in_child() noexcept {
    start_afresh(g_generator);
    g_generator.mutex.unlock();
}

[[maybe_unused]] const bool g_fork_handled = pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) == 0;

constexpr uuid_time_t kAhead = 1024;

// How long a call waits for a clock that does not move on: this many
// readings alike, about 40 us where the clock is read without a system call
// (about 1 ms where it takes one). A clock that moves waits a microsecond
// for its next tick; past the limit the generator moves to new clock
// sequences.
constexpr int kWaitReadings = 2000;

// Moves to new sequences while the clock stands still, before the counter
// runs ahead of the clock instead (each move takes a sequence, which must
// not come round again at the same reading, and a claim).
constexpr int kMovesPerReading = 16;

std::uint64_t pack_node(const unsigned char* n) noexcept {
    std::uint64_t v = 0;
    for (int i = 0; i < 6; ++i) v = (v << 8) | n[i];
    return v;
}
void unpack_node(std::uint64_t v, unsigned char* n) noexcept {
    for (int i = 5; i >= 0; --i, v >>= 8) n[i] = static_cast<unsigned char>(v);
}

std::uint16_t true_random() noexcept {
    unsigned char b[2];
    vx::uuid::keystream_fill(b, sizeof b);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

StateFile& state_file() noexcept {
    // TMP and TEMP are read once per process (first under the mutex).
    static StateFile file;
    return file;
}

enum class Step { ok, back, still };

// The next timestamp from the counter into ts (the clock's reading into
// now). When the counter is 1024 ahead of the clock the call waits for the
// clock, a bounded number of readings: `still` when it did not move on,
// `back` when the clock went back beyond what the counter may run ahead.
// After the clock stood still through several moves (ahead_from) the
// counter may run ahead of that point instead.
Step next_timestamp(Generator& g, uuid_time_t& ts, uuid_time_t& now) noexcept {
    uuid_time_t seen = 0;
    for (int waited = 0;;) {
        uuid_time_t cur = g.last.load();  // before the clock: a later reading never looks like a step back
        uuid_clock(&now);
        // Only readings that repeat count: a clock that moves on while other
        // threads take its ticks is not standing still.
        if (now != seen) waited = 0;
        seen = now;
        const uuid_time_t from = g.ahead_from.load(std::memory_order_relaxed);
        const uuid_time_t base = from > now ? from : now;
        if (cur > base + kAhead) return Step::back;
        ts = now > cur ? now : cur + 1;
        if (ts > base + kAhead) {
            if (++waited >= kWaitReadings) return Step::still;
            continue;
        }
        if (g.last.compare_exchange_weak(cur, ts)) return Step::ok;
    }
}

// An odd epoch for the lifetime of the object (under the mutex).
class Change {
public:
    explicit Change(Generator& g) noexcept : g_(g) {
        g_.epoch.store(g_.epoch.load() + 1);
        std::atomic_thread_fence(std::memory_order_release);
    }
    ~Change() { g_.epoch.store(g_.epoch.load() + 1, std::memory_order_release); }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

private:
    Generator& g_;
};

// Where a state is made: the boot of the kernel (its random boot id) and the
// network namespace. The stored sequence plus one is taken only from a
// state made in the same boot and namespace: the processes that share both
// also share the claims, which keep two live processes off one sequence.
// A state made elsewhere (an image or a copied folder carried to another
// host, container or machine, or a state of an earlier boot, whose
// processes' claims are gone) gets a random sequence, as a state of another
// node does.
void origin_of(uuid_state& st) noexcept { uuid_state_origin(st.origin); }

// The clock sequence this process takes for the hardware node, under the
// file lock: one past the stored one for the same node made here.
std::uint16_t reserve_clock_seq(StateFile& f, const uuid_state& here, std::uint16_t fallback) {
    uuid_state prev;
    if (f.read(prev) && std::memcmp(prev.node, here.node, 6) == 0 && same_origin(prev, here))
        return static_cast<std::uint16_t>(prev.cs + 1);
    return fallback;
}

void save(StateFile& f, const uuid_state& st, bool merge) {
    uuid_state rec = st;
    uuid_state prev;
    if (merge && f.read(prev) && std::memcmp(prev.node, st.node, 6) == 0 && same_origin(prev, st)) {
        // Other processes may have taken later sequences: keep the latest.
        rec.cs = prev.cs;
        if (prev.ts > rec.ts) rec.ts = prev.ts;
    }
    f.write(rec);
}

// A reservation for the hardware node at timestamp ts (in an odd epoch):
// the sequence after the stored one (or `fallback`), claimed and saved.
// Where that fails, hardware UUIDs use the stand-in node with the random
// node's sequence until a later attempt succeeds: safe because the
// process's timestamps rise across both nodes.
void reserve(Generator& g, const unsigned char* node, uuid_time_t ts, std::uint16_t fallback, bool avoid_current) {
    StateFile& f = state_file();
    StateFile::Lock lock(f);
    uuid_state here{ts, {}, 0, {}};
    std::memcpy(here.node, node, 6);
    origin_of(here);
    std::uint16_t cs = reserve_clock_seq(f, here, fallback);
    if (avoid_current && ((cs ^ g.st.cs) & 0x3fff) == 0) cs = static_cast<std::uint16_t>(cs + 1);
    g.hw_due.store(ts + kSaveInterval, std::memory_order_relaxed);
    g.claims.release_passed(ts);
    const int claimed = lock.held() ? g.claims.claim(node, cs) : -1;
    if (claimed >= 0) {
        // The state keeps the sequence's high bits as drawn; the claim only
        // moved it on.
        here.cs = static_cast<std::uint16_t>((cs & ~0x3fffu) | static_cast<unsigned>(claimed));
        if (f.write(here)) {  // the first UUID saves at once
            f.sweep();
            g.st = here;
            g.hw_cs.store(here.cs, std::memory_order_relaxed);
            g.stand_in.store(false, std::memory_order_relaxed);
            return;
        }
        g.claims.drop_current();
    }
    if (!g.stand_in.load(std::memory_order_relaxed)) {
        unsigned char n[6];
        uuid_random_bytes(n, sizeof n);
        n[0] |= 0x81;  // a random node (0x80), multicast (0x01): never a card's address
        g.stand_in_node.store(pack_node(n), std::memory_order_relaxed);
        g.stand_in.store(true, std::memory_order_relaxed);
    }
}

struct Pair {
    uuid_time_t ts;
    std::uint16_t cs;
};

// The clock sequence and node that go with a timestamp of this epoch. The
// hardware node of a process without a card is its random node, which is
// the process's own: its UUIDs take the random node's sequence, kept in
// memory only.
std::uint16_t sequence_of(Generator& g, int random, unsigned char* node) noexcept {
    get_ieee_node_identifier(node, random);
    if (random || !g.card.load(std::memory_order_relaxed)) return g.rand_cs.load(std::memory_order_relaxed);
    if (g.stand_in.load(std::memory_order_relaxed)) {
        unpack_node(g.stand_in_node.load(std::memory_order_relaxed), node);
        return g.rand_cs.load(std::memory_order_relaxed);
    }
    return g.hw_cs.load(std::memory_order_relaxed);
}

// New sequences from the clock's reading `now` on (in an odd epoch): the
// clock went back, or stood still while the counter ran 1024 ahead. The
// sequence left is claimed until the clock has passed what it served.
void move_on(Generator& g, Ready& r, uuid_time_t now) {
    if (now == g.moved_at && g.moves >= kMovesPerReading) {
        // The clock has stood still through several moves: the counter runs
        // ahead from where it is, on the same sequences.
        g.ahead_from.store(g.last.load(), std::memory_order_relaxed);
        return;
    }
    g.moves = now == g.moved_at ? g.moves + 1 : 1;
    g.moved_at = now;
    g.ahead_from.store(0, std::memory_order_relaxed);
    const uuid_time_t served = g.last.exchange(now - 1);
    g.rand_cs.store(static_cast<std::uint16_t>(g.rand_cs.load(std::memory_order_relaxed) + 1),
                    std::memory_order_relaxed);
    if (r.hw.load(std::memory_order_relaxed) && g.card.load(std::memory_order_relaxed)) {
        const bool was_stand_in = g.stand_in.load(std::memory_order_relaxed);
        if (!was_stand_in) g.claims.leave(served);
        unsigned char hw[6];
        get_ieee_node_identifier(hw, 0);
        reserve(g, hw, now, was_stand_in ? true_random() : static_cast<std::uint16_t>(g.st.cs + 1), !was_stand_in);
    }
}

// Everything that is not the common case, under the mutex: the first UUID,
// the clock set back or standing still, the hardware node's save or attempt
// to reserve. Makes the UUID itself, so that a reservation records its own
// UUID's timestamp.
Pair slow_path(Generator& g, int random, unsigned char* node) {
    std::lock_guard<std::mutex> lock(g.mutex);
    Ready& r = ready_flags(g);
    get_ieee_node_identifier(node, 0);  // the hardware node, for a reservation
    const pid_t self = getpid();
    if (g.started && g.owner.load(std::memory_order_relaxed) != self) {
        // A child of a bare fork system call (its flags wiped, or where they
        // cannot be, another process id).
        Change change(g);
        start_afresh(g);
    }
    if (!r.clock.load(std::memory_order_relaxed)) {
        // The first timestamp waits for a fresh clock reading (a bounded
        // time: a clock that does not move gives its reading).
        Change change(g);
        uuid_time_t first, now;
        uuid_clock(&first);
        int waited = 0;
        do uuid_clock(&now);
        while (now == first && ++waited < kWaitReadings);
        g.last.store(now - 1);
        g.ahead_from.store(0, std::memory_order_relaxed);
        g.moves = 0;
        g.rand_cs.store(true_random(), std::memory_order_relaxed);
        g.card.store(uuid_node_is_card(), std::memory_order_relaxed);
        g.owner.store(self, std::memory_order_relaxed);
        g.started = true;
        r.clock.store(true, std::memory_order_relaxed);
    }
    uuid_time_t ts, now;
    Step step = next_timestamp(g, ts, now);
    if (step != Step::ok) {
        Change change(g);
        do {
            move_on(g, r, now);
            step = next_timestamp(g, ts, now);
        } while (step != Step::ok);  // a few more moves, then the counter runs ahead: it ends
    }
    if (!random && !r.hw.load(std::memory_order_relaxed)) {
        // The first hardware-node UUID (also right after a clock set back).
        Change change(g);
        if (g.card.load(std::memory_order_relaxed)) reserve(g, node, ts, true_random(), false);
        r.hw.store(true, std::memory_order_relaxed);
    } else if (!random && g.card.load(std::memory_order_relaxed) && ts >= g.hw_due.load(std::memory_order_relaxed)) {
        if (g.stand_in.load(std::memory_order_relaxed)) {
            Change change(g);
            reserve(g, node, ts, true_random(), false);
        } else {
            g.st.ts = ts;
            g.claims.release_passed(now);
            StateFile& f = state_file();
            StateFile::Lock file_lock(f);
            if (file_lock.held()) save(f, g.st, true);
            g.hw_due.store(ts + kSaveInterval, std::memory_order_relaxed);
        }
    }
    return {ts, sequence_of(g, random, node)};
}

Pair make_pair(int random, unsigned char* node) {
    Generator& g = generator();
    for (;;) {
        const std::uint32_t e = g.epoch.load(std::memory_order_acquire);
        const Ready* r = g.ready.load(std::memory_order_acquire);
        if ((e & 1) != 0 || r == nullptr || !r->clock.load(std::memory_order_relaxed) ||
            (!random && !r->hw.load(std::memory_order_relaxed)) ||
            (!g.wiped.load(std::memory_order_relaxed) && g.owner.load(std::memory_order_relaxed) != getpid()))
            return slow_path(g, random, node);
        Pair p;
        uuid_time_t now;
        if (next_timestamp(g, p.ts, now) != Step::ok) return slow_path(g, random, node);
        if (!random && g.card.load(std::memory_order_relaxed) && p.ts >= g.hw_due.load(std::memory_order_relaxed))
            return slow_path(g, random, node);
        p.cs = sequence_of(g, random, node);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (g.epoch.load(std::memory_order_relaxed) == e) return p;
    }
}

}  // namespace

void uuid_state_origin(unsigned char* origin) noexcept {
    std::memset(origin, 0, kOriginSize);
    unsigned char text[160];
    std::size_t len = 0;
    int fd = open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    for (;;) {
        ssize_t r = ::read(fd, text + len, 64 - len);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        len += static_cast<std::size_t>(r);
        if (len == 64) break;
    }
    close(fd);
    struct stat sb;
    if (len < 32 || stat("/proc/self/ns/net", &sb) != 0) return;
    const int n = std::snprintf(reinterpret_cast<char*>(text) + len, sizeof text - len, "/net %llx %llx",
                                static_cast<unsigned long long>(sb.st_dev), static_cast<unsigned long long>(sb.st_ino));
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text - len) return;
    md5(text, static_cast<std::uint32_t>(len + static_cast<std::size_t>(n)), origin);
}

VX_EXPORT int uuid_create_v1(_uuid* uuid, int random) {
    unsigned char node[6];
    const Pair p = make_pair(random, node);
    const uuid_time_t ts = p.ts;
    const std::uint16_t cs = p.cs;

    uuid->time_low = static_cast<std::uint32_t>(ts);
    uuid->time_mid = static_cast<std::uint16_t>(ts >> 32);
    uuid->time_hi_and_version = static_cast<std::uint16_t>(((ts >> 48) & 0x0fff) | 0x1000);
    uuid->clock_seq_hi_and_reserved = static_cast<std::uint8_t>(((cs >> 8) & 0x3f) | 0x80);
    uuid->clock_seq_low = static_cast<std::uint8_t>(cs);
    std::memcpy(uuid->node, node, 6);
    return 1;
}

VX_EXPORT int uuid_create_v4(_uuid* uuid) {
    unsigned char r[16];
    vx::uuid::keystream_fill(r, sizeof r);  // the calling thread's stream: no lock
    // Every field is random apart from the version and the variant: 16 bytes
    // serve where successive 16-bit draws would take 24.
    uuid->time_low = std::uint32_t{r[0]} << 24 | std::uint32_t{r[1]} << 16 | std::uint32_t{r[2]} << 8 | r[3];
    uuid->time_mid = static_cast<std::uint16_t>(r[4] << 8 | r[5]);
    uuid->time_hi_and_version = static_cast<std::uint16_t>(((r[6] << 8 | r[7]) & 0x0fff) | 0x4000);
    uuid->clock_seq_low = r[8];
    uuid->clock_seq_hi_and_reserved = static_cast<std::uint8_t>((r[9] & 0x3f) | 0x80);
    std::memcpy(uuid->node, r + 10, 6);
    explicit_bzero(r, sizeof r);
    return 1;
}
