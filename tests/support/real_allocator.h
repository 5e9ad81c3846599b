// The allocator behind malloc and its relatives under the names it has
// besides the public ones, for the tests that put hooks of their own in
// front of malloc (a definition in the test program takes the public names
// over): glibc's internal names, and those of a sanitizer's runtime, whose
// own malloc is the allocator in the sanitizer builds.
#pragma once

#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* __interceptor_malloc(std::size_t);
void* __interceptor_calloc(std::size_t, std::size_t);
void* __interceptor_realloc(void*, std::size_t);
void* __interceptor_memalign(std::size_t, std::size_t);
void __interceptor_free(void*);
}
