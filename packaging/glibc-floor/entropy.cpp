// What the libstdc++ the installer's program carries calls beyond the floor
// (std::random_device's sources: getentropy from glibc 2.25, arc4random
// from 2.36), done with the kernel's getrandom as those functions do; the
// program itself draws no random numbers.
#include "floor.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
// As glibc's: at most 256 bytes, all of them or -1 with errno (ENOSYS on a
// kernel without getrandom).
int __wrap_getentropy(void* buffer, std::size_t length) noexcept {
    if (length > 256) {
        errno = EIO;
        return -1;
    }
    auto* p = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        long n = syscall(SYS_getrandom, p, length, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return 0;
}

// As glibc's, it cannot fail: getrandom, else /dev/urandom, else the
// program stops.
std::uint32_t __wrap_arc4random() noexcept {
    std::uint32_t v;
    if (__wrap_getentropy(&v, sizeof v) == 0) return v;
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        std::size_t got = 0;
        auto* p = reinterpret_cast<unsigned char*>(&v);
        while (got < sizeof v) {
            ssize_t n = read(fd, p + got, sizeof v - got);
            if (n > 0) got += static_cast<std::size_t>(n);
            else if (n < 0 && errno == EINTR) continue;
            else break;
        }
        close(fd);
        if (got == sizeof v) return v;
    }
    std::abort();
}

// glibc 2.32's flag that no second thread was ever made, which libstdc++
// reads to leave out atomic operations: here always "there may be others",
// so they are always atomic.
char __wrap___libc_single_threaded = 0;
}
