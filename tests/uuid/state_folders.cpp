// Version 1 UUIDs of several processes at once never coincide, whatever the
// folder of the state file allows: `uuid_state_folders STATE` sets the
// folder up with a valid state file in it, then makes it
//   full        (a small tmpfs, filled up),
//   readonly    (the tmpfs remounted read-only),
//   unwritable  (mode 500; as root, the processes run as nobody),
//   writable    (the control: the hardware node is kept),
// and starts processes that make uuid1mac values through the entry point
// together. Where a reservation cannot be saved, each process must use a
// stand-in node of its own (random, multicast) that uuid1macmac does not
// take for a hardware address. Exit status 0 passed, 1 failed, 77 skipped
// (the folder state cannot be set up here; the reason is printed).
//
// The tmpfs lives in a private mount namespace of a child process, so nothing
// is left mounted. Where no namespace can be made private (in a chroot, whose
// root is no mount point), the tmpfs is mounted where the test runs and
// unmounted again before the folder is removed. The generator's state is per process, and this program
// never makes a UUID itself: each forked worker starts it afresh.
#include "vexal/uuid.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

VX_EXPORT char* uuid1mac();
VX_EXPORT char* uuid1macmac(const char*);
VX_EXPORT char* uuidversion(const char*);

namespace {

constexpr int kPass = 0, kFail = 1, kSkip = 77;
constexpr int kWorkers = 8;
constexpr std::size_t kEach = 20000;

enum class State { Full, ReadOnly, Unwritable, Writable };

struct Setup {
    State state;
    std::string dir;     // the state folder (TMP of the workers)
    uid_t uid = 0;       // the workers' user
    gid_t gid = 0;
    bool as_other = false;
    bool private_ns = false;  // the tmpfs in a private mount namespace
};

int skip(const std::string& why) {
    std::printf("SKIP: %s\n", why.c_str());
    return kSkip;
}

int fail(const std::string& why) {
    std::printf("FAIL: %s\n", why.c_str());
    return kFail;
}

// In a forked child: becomes the workers' user with TMP = the state folder.
bool become_worker(const Setup& s) {
    if (s.as_other && (setgroups(0, nullptr) != 0 || setgid(s.gid) != 0 || setuid(s.uid) != 0)) return false;
    setenv("TMP", s.dir.c_str(), 1);
    unsetenv("TEMP");
    return true;
}

// Forks a worker that waits for `go` to close, makes `n` uuid1mac values and
// writes them (36 characters each) to its pipe; returns the pipe's read end.
int start_worker(const Setup& s, std::size_t n, int go_read, int go_write, pid_t& pid) {
    int out[2];
    if (pipe(out) != 0) return -1;
    std::fflush(nullptr);
    pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        close(out[0]);
        if (go_write >= 0) close(go_write);
        if (!become_worker(s)) _exit(3);
        char c;
        if (go_read >= 0 && read(go_read, &c, 1) != 0) _exit(2);
        std::string all;
        all.reserve(n * 36);
        for (std::size_t i = 0; i < n; ++i) {
            char* u = uuid1mac();
            if (u == nullptr || std::strlen(u) != 36) _exit(4);
            all.append(u, 36);
            std::free(u);
        }
        for (std::size_t done = 0; done < all.size();) {
            ssize_t w = write(out[1], all.data() + done, all.size() - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) _exit(5);
            done += static_cast<std::size_t>(w);
        }
        _exit(0);  // no exit handlers: a worker may be another user than the sanitizers expect
    }
    close(out[1]);
    return out[0];
}

bool finish_worker(int fd, pid_t pid, std::string& text) {
    char b[65536];
    for (ssize_t r; (r = read(fd, b, sizeof b)) != 0;) {
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        text.append(b, static_cast<std::size_t>(r));
    }
    close(fd);
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string read_file(const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char b[64];
        for (std::size_t r; (r = std::fread(b, 1, sizeof b, f)) > 0;) s.append(b, r);
        std::fclose(f);
    }
    return s;
}

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// Whether the workers' user can save a file in the folder as the generator
// does (create, write, sync): the folder state is only set up if not.
bool worker_can_save(const Setup& s) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return true;
    if (pid == 0) {
        if (!become_worker(s)) _exit(1);
        std::string t = s.dir + "/probe.XXXXXX";
        int fd = mkstemp(t.data());
        if (fd < 0) _exit(1);
        bool ok = write(fd, "0123456789abcdef", 16) == 16 && fsync(fd) == 0;
        ok = close(fd) == 0 && ok;
        unlink(t.c_str());
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void fill_up(const std::string& dir) {
    int fd = open((dir + "/fill").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    static char block[65536];
    for (std::size_t size = sizeof block; size > 0; size /= 2)
        while (write(fd, block, size) == static_cast<ssize_t>(size)) {
        }
    close(fd);
}

int node_byte(const std::string& guid) { return static_cast<int>(std::strtol(guid.substr(24, 2).c_str(), nullptr, 16)); }

// Runs in a child of its own (the mount namespace, a single thread).
int run(Setup s) {
    const bool root = geteuid() == 0;
    if (s.state == State::Full || s.state == State::ReadOnly) {
        if (!root) return skip("a tmpfs of the test's own needs root");
    }
    if (root) {
        if (s.private_ns && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
            return fail(std::string("the private mount namespace went away: ") + std::strerror(errno));
        if (mount("tmpfs", s.dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0755") != 0)
            return skip(std::string("no tmpfs can be mounted here: ") + std::strerror(errno));
    }
    if (s.state == State::Unwritable && root) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr || nobody->pw_uid == 0) return skip("no user nobody to run the processes as");
        s.uid = nobody->pw_uid, s.gid = nobody->pw_gid, s.as_other = true;
        if (chown(s.dir.c_str(), s.uid, s.gid) != 0) return fail("cannot give the folder to nobody");
    }

    // A valid state file (and its lock file), left by one process.
    {
        pid_t pid;
        std::string seed;
        int fd = start_worker(s, 1, -1, -1, pid);
        if (fd < 0 || !finish_worker(fd, pid, seed)) return fail("the first process failed");
    }
    const std::string state_path = s.dir + "/uuid.state";
    const std::string before = read_file(state_path);
    if (before.size() != 32) return fail("the first process left no state file");

    switch (s.state) {
        case State::Full: fill_up(s.dir); break;
        case State::ReadOnly:
            if (mount(nullptr, s.dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                return skip(std::string("cannot remount the folder read-only: ") + std::strerror(errno));
            break;
        case State::Unwritable:
            if (chmod(s.dir.c_str(), 0500) != 0) return fail("cannot make the folder mode 500");
            break;
        case State::Writable: break;
    }
    const bool saveable = worker_can_save(s);
    if (s.state != State::Writable && saveable) return skip("the folder stays writable for the processes' user here");
    if (s.state == State::Writable && !saveable) return fail("the control folder is not writable");
    const std::set<std::string> names = names_in(s.dir);

    // The processes, released together.
    int go[2];
    if (pipe(go) != 0) return fail("no pipe");
    std::vector<pid_t> pids(kWorkers);
    std::vector<int> fds(kWorkers);
    for (int w = 0; w < kWorkers; ++w) {
        fds[w] = start_worker(s, kEach, go[0], go[1], pids[w]);
        if (fds[w] < 0) return fail("cannot start a process");
    }
    close(go[0]);
    close(go[1]);
    std::vector<std::string> all;
    std::set<std::string> nodes_and_sequences;  // one per process
    bool ok = true;
    for (int w = 0; w < kWorkers; ++w) {
        std::string text;
        if (!finish_worker(fds[w], pids[w], text) || text.size() != kEach * 36) {
            ok = false;
            std::printf("process %d failed or made %zu characters\n", w, text.size());
            continue;
        }
        for (std::size_t i = 0; i < kEach; ++i) all.push_back(text.substr(36 * i, 36));
        nodes_and_sequences.insert(text.substr(19, 17));
    }
    if (!ok) return fail("a process failed");

    std::vector<std::string> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    std::size_t duplicates = 0;
    for (std::size_t i = 1; i < sorted.size(); ++i) duplicates += sorted[i] == sorted[i - 1];
    std::printf("%zu UUIDs of %d processes, %zu duplicates\n", all.size(), kWorkers, duplicates);
    if (duplicates != 0) ok = false;
    if (nodes_and_sequences.size() != kWorkers) {
        std::printf("the processes share a node and clock sequence: %zu different ones\n", nodes_and_sequences.size());
        ok = false;
    }

    unsigned char hw[6];
    const bool have_hw = get_mac_address(hw) == 0;
    char hw_text[13];
    std::snprintf(hw_text, sizeof hw_text, "%02x%02x%02x%02x%02x%02x", hw[0], hw[1], hw[2], hw[3], hw[4], hw[5]);
    if (s.state == State::Writable) {
        // The hardware node is kept, and the state file moved on.
        if (!have_hw) std::printf("no hardware address on this machine: the node is not compared\n");
        for (const std::string& u : all)
            if (have_hw ? u.substr(24) != hw_text : node_byte(u) < 0x80) {
                std::printf("not the hardware node: %s (hardware %s)\n", u.c_str(), have_hw ? hw_text : "none");
                ok = false;
                break;
            }
        if (read_file(state_path) == before) {
            std::printf("the state file did not move on\n");
            ok = false;
        }
    } else {
        // Each process's own stand-in node, which reads as no hardware address.
        for (const std::string& u : all)
            if ((node_byte(u) & 0x81) != 0x81 || (have_hw && u.substr(24) == hw_text)) {
                std::printf("not a random multicast node: %s\n", u.c_str());
                ok = false;
                break;
            }
        char* mac = uuid1macmac(all.front().c_str());
        char* version = uuidversion(all.front().c_str());
        if (mac != nullptr || version == nullptr || std::strcmp(version, "V1b") != 0) {
            std::printf("%s: uuid1macmac %s, uuidversion %s\n", all.front().c_str(), mac ? mac : "NULL",
                        version ? version : "NULL");
            ok = false;
        }
        std::free(mac);
        std::free(version);
        if (read_file(state_path) != before) {
            std::printf("the state file changed\n");
            ok = false;
        }
    }
    if (names_in(s.dir) != names) {
        std::printf("the folder's files changed:");
        for (const std::string& n : names_in(s.dir)) std::printf(" %s", n.c_str());
        std::printf("\n");
        ok = false;
    }
    return ok ? kPass : kFail;
}

}  // namespace

int main(int argc, char** argv) {
    static const struct {
        const char* name;
        State state;
    } states[] = {{"full", State::Full}, {"readonly", State::ReadOnly}, {"unwritable", State::Unwritable},
                  {"writable", State::Writable}};
    Setup s{};
    bool known = false;
    for (const auto& st : states)
        if (argc == 2 && std::strcmp(argv[1], st.name) == 0) s.state = st.state, known = true;
    if (!known) {
        std::fprintf(stderr, "usage: %s full|readonly|unwritable|writable\n", argv[0]);
        return 2;
    }
    char base[] = "/tmp/vexal-uuid-folder-XXXXXX";
    if (mkdtemp(base) == nullptr) return fail("no temporary folder");
    chmod(base, 0755);  // another user's processes reach the state folder in it
    s.dir = std::string(base) + "/state";
    if (mkdir(s.dir.c_str(), 0755) != 0) return fail("no state folder");

    // Whether a child can have mounts of its own: a namespace made private
    // (which needs "/" to be a mount point, as it is but in a chroot).
    if (geteuid() == 0) {
        std::fflush(nullptr);
        pid_t probe = fork();
        if (probe == 0)
            _exit(unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : 1);
        int ps = 0;
        s.private_ns = probe > 0 && waitpid(probe, &ps, 0) == probe && WIFEXITED(ps) && WEXITSTATUS(ps) == 0;
        if (!s.private_ns) std::printf("no private mount namespace here: the tmpfs is mounted and unmounted in place\n");
    }

    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return fail("cannot fork");
    if (pid == 0) {
        const int r = run(s);
        std::fflush(nullptr);
        _exit(r);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Outside the child's mounts the state folder is a plain one again; a
    // tmpfs mounted in place is unmounted first (detached: nothing of the
    // test's still holds it).
    if (geteuid() == 0 && !s.private_ns) umount2(s.dir.c_str(), MNT_DETACH);
    chmod(s.dir.c_str(), 0700);
    std::string rm = std::string("rm -rf '") + base + "'";
    if (std::system(rm.c_str()) != 0) std::printf("could not remove %s\n", base);
    if (!WIFEXITED(status)) return fail("the test process was killed, status " + std::to_string(status));
    return WEXITSTATUS(status);
}
