// The allocation hooks of alloc_faults.h.
//
// The hooks stand in front of the process's real allocator instead of
// replacing it, so that they coexist with the sanitizers:
//  - malloc, calloc, realloc, the aligned forms and free are defined in this
//    program, which comes first in the dynamic linker's search order, so the
//    C library's, the C++ library's and the library under test's calls all
//    land here (glibc supports this replacement). Each hook decides whether
//    to fail and otherwise hands the request on: without a sanitizer to
//    glibc's allocator under its internal names (__libc_malloc, ...), under
//    the address or thread sanitizer to the sanitizer's own malloc (under
//    its runtime's internal names, __interceptor_malloc, ...), which then
//    still guards and tracks every block.
//  - operator new and delete are defined here too: the sanitizers' runtimes
//    define their own, which would not pass through malloc. Ours take their
//    blocks from the malloc hook and throw std::bad_alloc as the standard
//    library's do.
//  - mmap is defined here and made with the system call itself; the
//    sanitizers map their own memory with raw system calls, which do not
//    come here.
// Only the thread that armed the hooks is counted or failed, so the engine
// client's threads and the test framework are not disturbed; the hooks use
// thread-local variables of this program (static TLS: no allocation).
#include "alloc_faults.h"
#include "real_allocator.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VXOOM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VXOOM_SANITIZER 1
#endif
#endif

namespace {

enum Mode { kOff, kCounting, kFailing };
thread_local Mode mode = kOff;
thread_local long seen = 0;
thread_local long fail_from = 0;
thread_local bool fail_persistent = false;
thread_local bool did_fail = false;
thread_local bool paused = false;

// The blocks allocated in the armed and unpaused window (the library's own)
// that nobody has released yet: a fixed table, as the hooks may not
// allocate, and atomic slots, as any thread may release a block.
constexpr std::size_t kTracked = 4096;
std::atomic<void*> tracked[kTracked];
std::atomic<long> tracked_count{0};
std::atomic<bool> tracked_overflow{false};

void track(void* p) noexcept {
    for (auto& slot : tracked) {
        void* expected = nullptr;
        if (slot.compare_exchange_strong(expected, p, std::memory_order_relaxed)) {
            tracked_count.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    tracked_overflow.store(true, std::memory_order_relaxed);
}

// Forgets p; whether it was tracked.
bool untrack(void* p) noexcept {
    if (tracked_count.load(std::memory_order_relaxed) == 0) return false;
    for (auto& slot : tracked) {
        void* expected = p;
        if (slot.load(std::memory_order_relaxed) == p &&
            slot.compare_exchange_strong(expected, nullptr, std::memory_order_relaxed)) {
            tracked_count.fetch_sub(1, std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

bool armed() noexcept { return mode != kOff && !paused; }

// The dynamic loader's code. Its own allocations are neither counted nor
// failed: a thread's first touch of a loaded module's thread-local storage
// has the loader allocate that module's block, and the loader aborts the
// process when it gets none ("cannot allocate memory for thread-local
// data"), whatever the library does; only static TLS would spare that.
std::atomic<std::uintptr_t> loader_from{0}, loader_to{0};

int find_loader(dl_phdr_info* info, std::size_t, void*) {
    if (!info->dlpi_name || !std::strstr(info->dlpi_name, "/ld-linux")) return 0;
    std::uintptr_t lo = UINTPTR_MAX, hi = 0;
    for (unsigned i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
        lo = std::min<std::uintptr_t>(lo, info->dlpi_addr + ph.p_vaddr);
        hi = std::max<std::uintptr_t>(hi, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
    }
    loader_from.store(lo);
    loader_to.store(hi);
    return 1;
}

// The same holds for the C library's registration of a thread-local
// object's destructor, on the object's first use in a thread: it aborts
// ("failed to register TLS destructor") when its allocation fails. That
// allocation is left alone too (the test's own code and its libraries make
// such objects); the library itself has none, which the exports test
// checks: its per-thread memory is released through thread keys.
std::atomic<std::uintptr_t> tls_dtor_from{0}, tls_dtor_to{0};

void find_tls_dtor() noexcept {
    void* f = dlsym(RTLD_DEFAULT, "__cxa_thread_atexit_impl");
    Dl_info info;
    void* entry = nullptr;
    if (!f || !dladdr1(f, &info, &entry, RTLD_DL_SYMENT) || !entry) return;
    const auto* sym = static_cast<const ElfW(Sym)*>(entry);
    const auto a = reinterpret_cast<std::uintptr_t>(f);
    tls_dtor_from.store(a);
    tls_dtor_to.store(a + sym->st_size);
}

// Found before the hooks are armed, not inside an allocation (the loader
// may hold its locks there).
void locate_loader() noexcept {
    if (loader_to.load() == 0) {
        dl_iterate_phdr(find_loader, nullptr);
        find_tls_dtor();
    }
}

bool from_loader(const void* caller) noexcept {
    auto a = reinterpret_cast<std::uintptr_t>(caller);
    return (a >= loader_from.load(std::memory_order_relaxed) && a < loader_to.load(std::memory_order_relaxed)) ||
           (a >= tls_dtor_from.load(std::memory_order_relaxed) && a < tls_dtor_to.load(std::memory_order_relaxed));
}

// Whether the calling thread's next allocation, asked for from `caller`,
// fails (and counts it).
bool fails(const void* caller) noexcept {
    if (mode == kOff || paused || from_loader(caller)) return false;
    ++seen;
    if (mode != kFailing) return false;
    if (seen == fail_from || (fail_persistent && seen > fail_from)) {
        did_fail = true;
        return true;
    }
    return false;
}

// The allocator the hooks hand on to: the sanitizer's own malloc (under
// its runtime's names) in the sanitizer builds, else glibc's.
#ifdef VXOOM_SANITIZER
#define VXOOM_REAL(name) __interceptor_##name
#else
#define VXOOM_REAL(name) __libc_##name
#endif
void* real_malloc(std::size_t n) noexcept { return VXOOM_REAL(malloc)(n); }
void* real_calloc(std::size_t n, std::size_t m) noexcept { return VXOOM_REAL(calloc)(n, m); }
void* real_realloc(void* p, std::size_t n) noexcept { return VXOOM_REAL(realloc)(p, n); }
void* real_memalign(std::size_t a, std::size_t n) noexcept { return VXOOM_REAL(memalign)(a, n); }
void real_free(void* p) noexcept { VXOOM_REAL(free)(p); }

void counted(void* p, const void* caller) noexcept {
    if (!p) return;
    if (armed() && !from_loader(caller)) track(p);
}

void* hook_malloc(std::size_t n, const void* caller) noexcept {
    if (fails(caller)) return errno = ENOMEM, nullptr;
    void* p = real_malloc(n);
    counted(p, caller);
    return p;
}

void* hook_memalign(std::size_t a, std::size_t n, const void* caller) noexcept {
    if (fails(caller)) return errno = ENOMEM, nullptr;
    void* p = real_memalign(a, n);
    counted(p, caller);
    return p;
}

void hook_free(void* p) noexcept {
    if (!p) return;
    untrack(p);
    real_free(p);
}

void* hook_new(std::size_t n) {
    for (;;) {
        if (void* p = hook_malloc(n ? n : 1, nullptr)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* hook_new_aligned(std::size_t n, std::align_val_t a) {
    for (;;) {
        if (void* p = hook_memalign(static_cast<std::size_t>(a), n ? n : 1, nullptr)) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

extern "C" {

#define VXOOM_CALLER __builtin_return_address(0)

void* malloc(std::size_t n) { return hook_malloc(n, VXOOM_CALLER); }

void* calloc(std::size_t n, std::size_t m) {
    if (fails(VXOOM_CALLER)) return errno = ENOMEM, nullptr;
    void* p = real_calloc(n, m);
    counted(p, VXOOM_CALLER);
    return p;
}

void* realloc(void* old, std::size_t n) {
    if (!old) return hook_malloc(n, VXOOM_CALLER);
    if (n == 0) {
        hook_free(old);
        return nullptr;
    }
    const bool library = armed();
    if (fails(VXOOM_CALLER)) return errno = ENOMEM, nullptr;  // the old block stays as it was
    void* p = real_realloc(old, n);
    if (p && p != old && (untrack(old) || (library && !from_loader(VXOOM_CALLER)))) track(p);
    return p;
}

void free(void* p) { hook_free(p); }

void* memalign(std::size_t a, std::size_t n) { return hook_memalign(a, n, VXOOM_CALLER); }
void* aligned_alloc(std::size_t a, std::size_t n) { return hook_memalign(a, n, VXOOM_CALLER); }
void* valloc(std::size_t n) { return hook_memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), n, VXOOM_CALLER); }
void* pvalloc(std::size_t n) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return hook_memalign(page, (n + page - 1) / page * page, VXOOM_CALLER);
}
int posix_memalign(void** out, std::size_t a, std::size_t n) {
    void* p = hook_memalign(a, n, VXOOM_CALLER);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

void* mmap(void* addr, std::size_t length, int prot, int flags, int fd, off_t offset) {
    if (fails(VXOOM_CALLER)) return errno = ENOMEM, MAP_FAILED;
    long r = syscall(SYS_mmap, addr, length, prot, flags, fd, offset);
    if (r < 0 && r > -4096) return errno = static_cast<int>(-r), MAP_FAILED;
    if (r == -1) return MAP_FAILED;  // syscall() has set errno
    return reinterpret_cast<void*>(r);
}
void* mmap64(void* addr, std::size_t length, int prot, int flags, int fd, off_t offset) {
    return mmap(addr, length, prot, flags, fd, offset);
}

}  // extern "C"

void* operator new(std::size_t n) { return hook_new(n); }
void* operator new[](std::size_t n) { return hook_new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return hook_malloc(n ? n : 1, nullptr); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return hook_malloc(n ? n : 1, nullptr); }
void* operator new(std::size_t n, std::align_val_t a) { return hook_new_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return hook_new_aligned(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return hook_memalign(static_cast<std::size_t>(a), n ? n : 1, nullptr);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return hook_memalign(static_cast<std::size_t>(a), n ? n : 1, nullptr);
}
void operator delete(void* p) noexcept { hook_free(p); }
void operator delete[](void* p) noexcept { hook_free(p); }
void operator delete(void* p, std::size_t) noexcept { hook_free(p); }
void operator delete[](void* p, std::size_t) noexcept { hook_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { hook_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { hook_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { hook_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { hook_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { hook_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { hook_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { hook_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { hook_free(p); }

namespace vxoom {

void fail_at(long n, bool persistent) {
    locate_loader();
    seen = 0;
    did_fail = false;
    fail_from = n;
    fail_persistent = persistent;
    paused = false;
    mode = kFailing;
}

long stop() {
    mode = kOff;
    paused = false;
    return seen;
}

bool failed() { return did_fail; }

void pause() { paused = true; }
void resume() { paused = false; }

long library_blocks() {
    return tracked_overflow.load(std::memory_order_relaxed) ? -1 : tracked_count.load(std::memory_order_relaxed);
}


}  // namespace vxoom
