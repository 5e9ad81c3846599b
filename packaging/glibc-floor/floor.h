// The tarball's build (VEXAL_GLIBC_FLOOR) runs on C libraries older than the
// one it is built on. Every call of a C library function whose current
// symbol version is newer than the floor is redirected by the linker
// (--wrap=NAME, listed in cmake/glibc-floor.cmake) to __wrap_NAME here,
// which calls the oldest version of that function that the C library still
// provides, bound by a .symver directive: the same function under the name
// older C libraries export it by (pthread_once@GLIBC_2.2.5 lives in
// libpthread.so.0 before glibc 2.34, in libc.so.6 since), or its
// predecessor (__xstat for stat). Each group is an object of its own in a
// static library, so a binary takes only the groups it calls.
#pragma once

#if defined(__x86_64__)
#define VX_GLIBC_BASE "GLIBC_2.2.5"
#define VX_GLIBC_FXSTATAT "GLIBC_2.4"
#define VX_GLIBC_ISOC99 "GLIBC_2.7"
// struct stat's layout version that __xstat and its kin take.
#define VX_STAT_VER 1
#elif defined(__aarch64__)
#define VX_GLIBC_BASE "GLIBC_2.17"
#define VX_GLIBC_FXSTATAT "GLIBC_2.17"
#define VX_GLIBC_ISOC99 "GLIBC_2.17"
#define VX_STAT_VER 0
#else
#error "the C library floor is known for x86_64 and aarch64 only"
#endif

// Binds the declaration NAME to SYMBOL@VERSION of the C library.
#define VX_GLIBC_OLD(name, symbol, version) __asm__(".symver " #name "," symbol "@" version)
