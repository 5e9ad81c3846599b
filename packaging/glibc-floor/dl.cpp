// The dynamic loading functions moved from libdl.so.2 into libc.so.6 in
// glibc 2.34 (the binaries name libdl.so.2 too, where older C libraries keep
// them).
#include "floor.h"

extern "C" {
void* vx_glibc_dlopen(const char*, int) noexcept;
void* vx_glibc_dlsym(void*, const char*) noexcept;
char* vx_glibc_dlerror() noexcept;
int vx_glibc_dlclose(void*) noexcept;
VX_GLIBC_OLD(vx_glibc_dlopen, "dlopen", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_dlsym, "dlsym", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_dlerror, "dlerror", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_dlclose, "dlclose", VX_GLIBC_BASE);
void* __wrap_dlopen(const char* file, int mode) noexcept { return vx_glibc_dlopen(file, mode); }
void* __wrap_dlsym(void* handle, const char* name) noexcept { return vx_glibc_dlsym(handle, name); }
char* __wrap_dlerror() noexcept { return vx_glibc_dlerror(); }
int __wrap_dlclose(void* handle) noexcept { return vx_glibc_dlclose(handle); }
}
