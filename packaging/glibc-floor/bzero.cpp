// explicit_bzero came with glibc 2.25. Its twin: memset, which the empty
// asm statement (it may read all memory through the pointer) keeps the
// compiler from dropping as a store to memory that is not read again.
#include "floor.h"

#include <cstddef>
#include <cstring>

extern "C" {
// The C library's report of a buffer overflow that _FORTIFY_SOURCE found
// (of every version since 2.3.4; not in its headers).
[[noreturn]] void __chk_fail() noexcept;
void __wrap_explicit_bzero(void* p, std::size_t n) noexcept {
    std::memset(p, 0, n);
    __asm__ volatile("" : : "r"(p) : "memory");
}
// What _FORTIFY_SOURCE calls where it knows the object's size.
void __wrap___explicit_bzero_chk(void* p, std::size_t n, std::size_t size) noexcept {
    if (n > size) __chk_fail();
    __wrap_explicit_bzero(p, n);
}
}
