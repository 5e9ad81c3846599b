// The threads functions moved from libpthread.so.0 into libc.so.6 in glibc
// 2.34 and got new versions there; the old ones are the same functions
// (the binaries name libpthread.so.0 too, where older C libraries keep them).
#include "floor.h"

#include <pthread.h>
#include <signal.h>

extern "C" {
// The vx_glibc_ names exist only as handles for the bindings below. Calling pthread_once by its
// plain name here would come back to __wrap_pthread_once through the linker's --wrap and recurse
// without end. The linker checks no types for C names, so each signature must match pthread.h by
// hand.
int vx_glibc_pthread_once(pthread_once_t*, void (*)()) noexcept;
int vx_glibc_pthread_key_create(pthread_key_t*, void (*)(void*)) noexcept;
int vx_glibc_pthread_key_delete(pthread_key_t) noexcept;
int vx_glibc___pthread_key_create(pthread_key_t*, void (*)(void*)) noexcept;
void* vx_glibc_pthread_getspecific(pthread_key_t) noexcept;
int vx_glibc_pthread_setspecific(pthread_key_t, const void*) noexcept;
int vx_glibc_pthread_mutex_trylock(pthread_mutex_t*) noexcept;
int vx_glibc_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) noexcept;
int vx_glibc_pthread_detach(pthread_t) noexcept;
int vx_glibc_pthread_join(pthread_t, void**) noexcept;
int vx_glibc_pthread_sigmask(int, const sigset_t*, sigset_t*) noexcept;
VX_GLIBC_OLD(vx_glibc_pthread_once, "pthread_once", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_pthread_key_create, "pthread_key_create", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_pthread_key_delete, "pthread_key_delete", VX_GLIBC_BASE);
// The handle is the prefix vx_glibc_ plus the symbol's own two leading underscores, hence three in
// a row.
VX_GLIBC_OLD(vx_glibc___pthread_key_create, "__pthread_key_create", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_pthread_getspecific, "pthread_getspecific", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_pthread_setspecific, "pthread_setspecific", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_pthread_mutex_trylock, "pthread_mutex_trylock", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_pthread_create, "pthread_create", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_pthread_detach, "pthread_detach", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_pthread_join, "pthread_join", VX_GLIBC_BASE);
VX_GLIBC_OLD(vx_glibc_pthread_sigmask, "pthread_sigmask", VX_GLIBC_BASE);
// Arguments and result pass through untouched here and below. These functions report failure by
// returning an error number, not through errno, so a wrapper has nothing to save or translate.
int __wrap_pthread_once(pthread_once_t* once, void (*f)()) noexcept { return vx_glibc_pthread_once(once, f); }
int __wrap_pthread_key_create(pthread_key_t* key, void (*f)(void*)) noexcept {
    return vx_glibc_pthread_key_create(key, f);
}
// (libstdc++ asks for this name to learn whether threads are linked in.)
int __wrap___pthread_key_create(pthread_key_t* key, void (*f)(void*)) noexcept {
    return vx_glibc___pthread_key_create(key, f);
}
int __wrap_pthread_key_delete(pthread_key_t key) noexcept { return vx_glibc_pthread_key_delete(key); }
void* __wrap_pthread_getspecific(pthread_key_t key) noexcept { return vx_glibc_pthread_getspecific(key); }
int __wrap_pthread_setspecific(pthread_key_t key, const void* v) noexcept {
    return vx_glibc_pthread_setspecific(key, v);
}
// A mutex already held gives EBUSY as the result, which callers must see unchanged.
int __wrap_pthread_mutex_trylock(pthread_mutex_t* m) noexcept { return vx_glibc_pthread_mutex_trylock(m); }
int __wrap_pthread_create(pthread_t* t, const pthread_attr_t* a, void* (*f)(void*), void* arg) noexcept {
    return vx_glibc_pthread_create(t, a, f, arg);
}
int __wrap_pthread_detach(pthread_t t) noexcept { return vx_glibc_pthread_detach(t); }
int __wrap_pthread_join(pthread_t t, void** r) noexcept { return vx_glibc_pthread_join(t, r); }
// The mask changed is the calling thread's, and the wrapper runs in that same thread.
int __wrap_pthread_sigmask(int how, const sigset_t* set, sigset_t* old) noexcept {
    return vx_glibc_pthread_sigmask(how, set, old);
}
}
