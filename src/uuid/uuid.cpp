// The UUID generator: time-based UUIDs (version 1) with a clock sequence
// that survives restarts through a 16-byte state file, and random UUIDs
// (version 4).
//
// One mutex serialises the generator within the process; every piece of
// its state below is touched only under it.
//
// The state file "uuid.state" lies in the directory named by TMP, else TEMP,
// else /tmp: a shared directory in which anyone can predict the name. So
// it is opened without following a symbolic link, and used only when it is a
// regular file of our own; it is replaced atomically (a private temporary
// file in the same directory, then rename), so that a crash never leaves a
// torn record; and a record that is not exactly 16 bytes counts as no
// state. Its 16 bytes: the last timestamp (8, least significant first), the
// node (6) and the clock sequence (2, least significant first).
//
// Several processes share the file. Each one works from its own copy once it
// has started, so two processes with the same hardware node must never use
// the same clock sequence at the same time, or their UUIDs could coincide.
// A process therefore takes its clock sequence from the file under an
// exclusive lock (on "uuid.state.lock" beside it): the stored sequence plus
// one for the same node, a random one for another node or no state. Saving
// never moves the stored sequence back, so the next process again draws one
// that no running process uses. A random node is the process's own, so its
// clock sequence is kept in memory only.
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
// the clock. A clock set back raises the clock sequence.
#include "vexal/uuid.h"

#include "keystream.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

void (*uuid_clock)(uuid_time_t*) = get_system_time;

namespace {

constexpr std::uint16_t kTicksPerReading = 1024;
constexpr uuid_time_t kSaveInterval = 100000000;  // 10 seconds
constexpr std::size_t kRecordSize = 16;
constexpr const char kTempSuffix[] = ".XXXXXX";  // mkostemp's pattern
constexpr std::time_t kStaleAfter = 5;            // seconds: no save takes that long

struct uuid_state {
    uuid_time_t ts;
    unsigned char node[6];
    std::uint16_t cs;
};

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

    // The record, if the file is our own regular file of exactly 16 bytes.
    bool read(uuid_state& st) const noexcept {
        if (!usable_) return false;
        int fd = open(path_, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return false;
        unsigned char b[kRecordSize + 1];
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
        if (got != kRecordSize) return false;
        st.ts = 0;
        for (int i = 7; i >= 0; --i) st.ts = (st.ts << 8) | b[i];
        std::memcpy(st.node, b + 8, 6);
        st.cs = static_cast<std::uint16_t>(b[14] | (b[15] << 8));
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
        unsigned char b[kRecordSize];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(st.ts >> (8 * i));
        std::memcpy(b + 8, st.node, 6);
        b[14] = static_cast<unsigned char>(st.cs);
        b[15] = static_cast<unsigned char>(st.cs >> 8);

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

// ---------------------------------------------------------- the generator

struct Generator {
    std::mutex mutex;

    // Clock: the previous reading, the UUIDs handed out for it, the last
    // timestamp handed out.
    bool clock_inited = false;
    uuid_time_t time_last = 0;
    std::uint16_t uuids_this_tick = 0;
    uuid_time_t last_issued = 0;

    // Hardware node: the state also kept in the file, and the save schedule
    // (in the stand-in's time, that of the next attempt to reserve).
    bool hw_started = false;
    uuid_state st{};
    uuid_time_t next_save = 0;

    // The stand-in for the hardware node while no reservation is saved.
    bool stand_in = false;
    unsigned char stand_in_node[6] = {};

    // Random node: its clock sequence and last timestamp.
    bool rand_started = false;
    std::uint16_t rand_cs = 0;
    uuid_time_t rand_last = 0;

};

Generator& generator() noexcept {
    static Generator g;
    return g;
}

// Everything below runs under the generator's mutex.

std::uint16_t true_random(Generator&) noexcept {
    unsigned char b[2];
    vx::uuid::keystream_fill(b, sizeof b);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

StateFile& state_file() noexcept {
    // TMP and TEMP are read once per process.
    static StateFile file;
    return file;
}

uuid_time_t get_current_time(Generator& g) noexcept {
    if (!g.clock_inited) {
        // The first timestamp waits for a fresh clock reading.
        uuid_clock(&g.time_last);
        g.uuids_this_tick = kTicksPerReading;
        g.clock_inited = true;
    }
    uuid_time_t now;
    for (;;) {
        uuid_clock(&now);
        if (now == g.time_last) {
            if (g.uuids_this_tick < kTicksPerReading) {
                ++g.uuids_this_tick;
                break;
            }
        } else if (now < g.time_last) {
            g.uuids_this_tick = 0;  // set back: the caller raises the clock sequence
            break;
        } else {
            // The lowest counter that keeps timestamps rising.
            uuid_time_t need = g.last_issued >= now ? g.last_issued - now + 1 : 0;
            if (need <= kTicksPerReading) {
                g.uuids_this_tick = static_cast<std::uint16_t>(need);
                break;
            }
        }
    }
    g.time_last = now;
    g.last_issued = now + g.uuids_this_tick;
    return g.last_issued;
}

// The clock sequence this process takes for the hardware node, under the
// file lock: one past the stored one for the same node.
std::uint16_t reserve_clock_seq(StateFile& f, const unsigned char* node, std::uint16_t fallback) {
    uuid_state prev;
    if (f.read(prev) && std::memcmp(prev.node, node, 6) == 0)
        return static_cast<std::uint16_t>(prev.cs + 1);
    return fallback;
}

void save(StateFile& f, const uuid_state& st, bool merge) {
    uuid_state rec = st;
    uuid_state prev;
    if (merge && f.read(prev) && std::memcmp(prev.node, st.node, 6) == 0) {
        // Other processes may have taken later sequences: keep the latest.
        rec.cs = prev.cs;
        if (prev.ts > rec.ts) rec.ts = prev.ts;
    }
    f.write(rec);
}

std::uint16_t random_node_clock_seq(Generator& g, uuid_time_t ts) noexcept {
    if (!g.rand_started) {
        g.rand_cs = true_random(g);
        g.rand_started = true;
    } else if (ts < g.rand_last) {
        g.rand_cs = static_cast<std::uint16_t>(g.rand_cs + 1);
    }
    g.rand_last = ts;
    return g.rand_cs;
}

// The clock sequence for the hardware node in `node`, or, while no
// reservation is saved, the stand-in's: then `node` becomes the stand-in.
// The stand-in shares the random node's clock sequence, which is safe
// because the process's timestamps rise across both.
std::uint16_t hardware_clock_seq(Generator& g, uuid_time_t ts, unsigned char* node) {
    StateFile& f = state_file();
    const bool fresh = !g.hw_started || std::memcmp(g.st.node, node, 6) != 0;
    const bool back = !fresh && !g.stand_in && ts < g.st.ts;  // a new sequence, again one no other process uses
    // The stand-in tries again 10 seconds after its last attempt, or at once
    // when the clock went back before that attempt.
    const bool retry = !fresh && g.stand_in && (ts >= g.next_save || ts + kSaveInterval < g.next_save);
    if (fresh || back || retry) {
        StateFile::Lock lock(f);
        std::uint16_t cs;
        if (back) {
            cs = reserve_clock_seq(f, node, static_cast<std::uint16_t>(g.st.cs + 1));
            if (cs == g.st.cs) cs = static_cast<std::uint16_t>(cs + 1);
        } else {
            cs = reserve_clock_seq(f, node, true_random(g));
        }
        g.st = {ts, {}, cs};
        std::memcpy(g.st.node, node, 6);
        g.hw_started = true;
        g.next_save = ts + kSaveInterval;
        if (lock.held() && f.write(g.st)) {  // the first UUID saves at once
            f.sweep();
            g.stand_in = false;
            return cs;
        }
        if (!g.stand_in) {
            uuid_random_bytes(g.stand_in_node, sizeof g.stand_in_node);
            g.stand_in_node[0] |= 0x81;  // a random node (0x80), multicast (0x01): never a card's address
            g.stand_in = true;
        }
    }
    if (g.stand_in) {
        std::memcpy(node, g.stand_in_node, 6);
        return random_node_clock_seq(g, ts);
    }
    g.st.ts = ts;
    if (ts >= g.next_save) {
        StateFile::Lock lock(f);
        if (lock.held()) save(f, g.st, true);
        g.next_save = ts + kSaveInterval;
    }
    return g.st.cs;
}

}  // namespace

VX_EXPORT int uuid_create_v1(_uuid* uuid, int random) {
    Generator& g = generator();
    std::lock_guard<std::mutex> lock(g.mutex);
    uuid_time_t ts = get_current_time(g);
    unsigned char node[6];
    get_ieee_node_identifier(node, random);
    std::uint16_t cs = random ? random_node_clock_seq(g, ts) : hardware_clock_seq(g, ts, node);

    uuid->time_low = static_cast<std::uint32_t>(ts);
    uuid->time_mid = static_cast<std::uint16_t>(ts >> 32);
    uuid->time_hi_and_version = static_cast<std::uint16_t>(((ts >> 48) & 0x0fff) | 0x1000);
    uuid->clock_seq_hi_and_reserved = static_cast<std::uint8_t>(((cs >> 8) & 0x3f) | 0x80);
    uuid->clock_seq_low = static_cast<std::uint8_t>(cs);
    std::memcpy(uuid->node, node, 6);
    return 1;
}

VX_EXPORT int uuid_create_v4(_uuid* uuid) {
    Generator& g = generator();
    unsigned char r[16];
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        vx::uuid::keystream_fill(r, sizeof r);
    }
    // Every field is random apart from the version and the variant: 16 bytes
    // serve where successive 16-bit draws would take 24.
    uuid->time_low = std::uint32_t{r[0]} << 24 | std::uint32_t{r[1]} << 16 | std::uint32_t{r[2]} << 8 | r[3];
    uuid->time_mid = static_cast<std::uint16_t>(r[4] << 8 | r[5]);
    uuid->time_hi_and_version = static_cast<std::uint16_t>(((r[6] << 8 | r[7]) & 0x0fff) | 0x4000);
    uuid->clock_seq_low = r[8];
    uuid->clock_seq_hi_and_reserved = static_cast<std::uint8_t>((r[9] & 0x3f) | 0x80);
    std::memcpy(uuid->node, r + 10, 6);
    return 1;
}
