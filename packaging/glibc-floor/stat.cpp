// stat and its kin are functions of their own only since glibc 2.33;
// before, the headers called __xstat and its kin with the version of
// struct stat's layout, which every C library since still provides.
#include "floor.h"

#include <sys/stat.h>

extern "C" {
int vx_glibc_xstat(int, const char*, struct stat*) noexcept;
int vx_glibc_lxstat(int, const char*, struct stat*) noexcept;
int vx_glibc_fxstat(int, int, struct stat*) noexcept;
int vx_glibc_fxstat64(int, int, struct stat64*) noexcept;
int vx_glibc_fxstatat(int, int, const char*, struct stat*, int) noexcept;
VX_GLIBC_OLD(vx_glibc_xstat, "__xstat", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_lxstat, "__lxstat", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_fxstat, "__fxstat", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_fxstat64, "__fxstat64", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_fxstatat, "__fxstatat", VX_GLIBC_FXSTATAT);
int __wrap_stat(const char* path, struct stat* st) noexcept { return vx_glibc_xstat(VX_STAT_VER, path, st); }
int __wrap_lstat(const char* path, struct stat* st) noexcept { return vx_glibc_lxstat(VX_STAT_VER, path, st); }
int __wrap_fstat(int fd, struct stat* st) noexcept { return vx_glibc_fxstat(VX_STAT_VER, fd, st); }
int __wrap_fstat64(int fd, struct stat64* st) noexcept { return vx_glibc_fxstat64(VX_STAT_VER, fd, st); }
int __wrap_fstatat(int dir, const char* path, struct stat* st, int flags) noexcept {
    return vx_glibc_fxstatat(VX_STAT_VER, dir, path, st, flags);
}
}
