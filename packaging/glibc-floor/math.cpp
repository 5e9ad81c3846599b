// exp, log and pow got new versions in glibc 2.29 (new implementations
// that no longer call the SVID error handler); the old versions give the
// values of the C library the binary runs on, setting errno as the
// standard says.
#include "floor.h"

extern "C" {
double vx_glibc_exp(double) noexcept;
double vx_glibc_log(double) noexcept;
double vx_glibc_pow(double, double) noexcept;
VX_GLIBC_OLD(vx_glibc_exp, "exp", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_log, "log", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_pow, "pow", VX_GLIBC_BASE);
double __wrap_exp(double x) noexcept { return vx_glibc_exp(x); }
double __wrap_log(double x) noexcept { return vx_glibc_log(x); }
double __wrap_pow(double x, double y) noexcept { return vx_glibc_pow(x, y); }
}
