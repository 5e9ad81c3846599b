// Running a check in a process whose time-zone environment is its own: TZ
// set or unset and, through a private mount namespace (root only),
// /etc/localtime replaced or missing, without touching the machine's.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>

#include "scoped_env.h"

namespace vxtest {

// Sets TZ (nullptr: unset) for its lifetime, restoring the previous zone
// afterwards.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz) : tz_("TZ", tz) { tzset(); }

private:
    // Members go in reverse order: TZ is put back first, then read again.
    struct Reread {
        ~Reread() { tzset(); }
    } reread_;
    ScopedEnv tz_;
};

// The exit status of a check that could not set its environment up.
inline constexpr int kNoNamespace = 77;

// Bind-mounts `file` over /etc/localtime (over what its link points to).
// Call in a child of run_in_zone_environment, after private_mounts().
inline bool bind_over_localtime(const char* file) {
    return mount(file, "/etc/localtime", nullptr, MS_BIND, nullptr) == 0;
}

// Hides the whole of /etc behind an empty folder: no /etc/localtime.
inline bool hide_localtime() { return mount("tmpfs", "/etc", "tmpfs", 0, "size=64k") == 0; }

inline bool private_mounts() {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Why a private mount namespace cannot be made here, for a skipped test's
// message: which step the kernel refused, and what that usually means.
inline std::string why_no_namespace() {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return std::string("fork: ") + std::strerror(errno);
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0) _exit(errno);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(100 + errno);
        _exit(0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return "the probe did not finish";
    int e = WEXITSTATUS(status);
    if (e == 0) return "a mount namespace can be made now";
    if (e < 100)
        return std::string("unshare(CLONE_NEWNS): ") + std::strerror(e) + (geteuid() != 0 ? " (needs root)" : "");
    // In a chroot "/" is no mount point of its own.
    return std::string("making / private: ") + std::strerror(e - 100) +
           (e - 100 == EINVAL ? " (/ is not a mount point, as in a chroot)" : "");
}

enum class Localtime { AsItIs, OwnMounts, Missing };

// Runs body() in a child process with TZ = tz (nullptr: unset) and the
// given /etc/localtime; returns body's result (0 for success), or
// kNoNamespace when a mount namespace could not be made. The child ends by
// exit(), so that a sanitizer's report in it makes its status non-zero. The
// caller must have no other threads running.
inline int run_in_zone_environment(const char* tz, Localtime localtime, const std::function<int()>& body) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return kNoNamespace;
    if (pid == 0) {
        if (localtime != Localtime::AsItIs && !private_mounts()) _exit(kNoNamespace);
        if (localtime == Localtime::Missing && !hide_localtime()) _exit(kNoNamespace);
        if (tz) setenv("TZ", tz, 1);
        else unsetenv("TZ");
        std::exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace vxtest
