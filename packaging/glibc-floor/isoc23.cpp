// glibc 2.38's headers call the C23 forms of strtol and its kin and of
// sscanf (they read "0b" binary numbers where base 2 or 0 is asked for, and
// %b); older C libraries have the earlier forms, the same for every other
// input. The library reads decimal and hexadecimal numbers only, so the
// earlier forms serve.
#include "floor.h"

#include <cstdarg>

extern "C" {
long vx_glibc_strtol(const char*, char**, int) noexcept;
unsigned long vx_glibc_strtoul(const char*, char**, int) noexcept;
long long vx_glibc_strtoll(const char*, char**, int) noexcept;
unsigned long long vx_glibc_strtoull(const char*, char**, int) noexcept;
int vx_glibc_vsscanf(const char*, const char*, va_list) noexcept;
VX_GLIBC_OLD(vx_glibc_strtol, "strtol", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_strtoul, "strtoul", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_strtoll, "strtoll", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_strtoull, "strtoull", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_vsscanf, "__isoc99_vsscanf", VX_GLIBC_ISOC99);
long __wrap___isoc23_strtol(const char* s, char** end, int base) noexcept { return vx_glibc_strtol(s, end, base); }
unsigned long __wrap___isoc23_strtoul(const char* s, char** end, int base) noexcept {
    return vx_glibc_strtoul(s, end, base);
}
long long __wrap___isoc23_strtoll(const char* s, char** end, int base) noexcept {
    return vx_glibc_strtoll(s, end, base);
}
unsigned long long __wrap___isoc23_strtoull(const char* s, char** end, int base) noexcept {
    return vx_glibc_strtoull(s, end, base);
}
int __wrap___isoc23_sscanf(const char* s, const char* format, ...) noexcept {
    va_list args;
    va_start(args, format);
    int n = vx_glibc_vsscanf(s, format, args);
    va_end(args);
    return n;
}
}
