// A program's start code (Scrt1.o) calls __libc_start_main, which has a new
// version since glibc 2.34: since then the start code passes no function
// running the program's constructors, and the C library runs them itself.
// An older C library runs only the function it is given, so the program
// passes one that runs them as the start code of old did (the
// preinit_array, _init, the init_array); the C library of now, given such a
// function, runs it instead of its own walk, so they run once either way.
#include "floor.h"

#include <cstddef>

extern "C" {
using vx_init_fn = void (*)(int, char**, char**);
extern vx_init_fn __preinit_array_start[] __attribute__((visibility("hidden")));
extern vx_init_fn __preinit_array_end[] __attribute__((visibility("hidden")));
extern vx_init_fn __init_array_start[] __attribute__((visibility("hidden")));
extern vx_init_fn __init_array_end[] __attribute__((visibility("hidden")));
void _init();

static void vx_run_constructors(int argc, char** argv, char** envp) {
    for (vx_init_fn* f = __preinit_array_start; f != __preinit_array_end; ++f) (*f)(argc, argv, envp);
    _init();
    for (vx_init_fn* f = __init_array_start; f != __init_array_end; ++f) (*f)(argc, argv, envp);
}

using vx_main_fn = int (*)(int, char**, char**);
int vx_glibc_libc_start_main(vx_main_fn, int, char**, vx_init_fn, void (*)(), void (*)(), void*);
VX_GLIBC_OLD(vx_glibc_libc_start_main, "__libc_start_main", VX_GLIBC_BASE);
int __wrap___libc_start_main(vx_main_fn main, int argc, char** argv, vx_init_fn init, void (*fini)(),
                             void (*rtld_fini)(), void* stack_end) {
    return vx_glibc_libc_start_main(main, argc, argv, init ? init : vx_run_constructors, fini, rtld_fini,
                                    stack_end);
}
}
