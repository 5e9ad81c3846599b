// explicit_bzero came with glibc 2.25. Its twin: memset, which the empty
// asm statement (it may read all memory through the pointer) keeps the
// compiler from dropping as a store to memory that is not read again.
#include "floor.h"

#include <cstddef>
#include <cstring>

extern "C" {
[[noreturn]] void vx_glibc_chk_fail() noexcept;
VX_GLIBC_OLD(vx_glibc_chk_fail, "__chk_fail", "GLIBC_2.3.4");
void __wrap_explicit_bzero(void* p, std::size_t n) noexcept {
    std::memset(p, 0, n);
    __asm__ volatile("" : : "r"(p) : "memory");
}
// What _FORTIFY_SOURCE calls where it knows the object's size.
void __wrap___explicit_bzero_chk(void* p, std::size_t n, std::size_t size) noexcept {
    if (n > size) vx_glibc_chk_fail();
    __wrap_explicit_bzero(p, n);
}
}
