// ChaCha20 and the key-erasing stream of the UUID generator.
#include "keystream.h"

#include "vexal/uuid.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>

#ifndef MADV_WIPEONFORK
#define MADV_WIPEONFORK 18  // Linux 4.14; older headers lack the name
#endif

namespace vx::uuid {

namespace {

// Four blocks at once, one in each lane: GCC's vector types turn this into
// SSE2 on x86-64 and into plain words where there is no vector unit.
using u32x4 = std::uint32_t __attribute__((vector_size(16)));

inline u32x4 splat(std::uint32_t v) noexcept { return u32x4{v, v, v, v}; }
inline u32x4 rotl(u32x4 v, int n) noexcept { return (v << n) | (v >> (32 - n)); }

inline void quarter(u32x4& a, u32x4& b, u32x4& c, u32x4& d) noexcept {
    a += b; d ^= a; d = rotl(d, 16);
    c += d; b ^= c; b = rotl(b, 12);
    a += b; d ^= a; d = rotl(d, 8);
    c += d; b ^= c; b = rotl(b, 7);
}

// The states of blocks counter .. counter + 3 after the rounds, one block in
// each lane.
void four_states(const std::uint32_t key[8], const std::uint32_t iv[4], std::uint32_t counter,
                 u32x4 (&x)[16]) noexcept {
    u32x4 in[16];
    in[0] = splat(0x61707865u);  // "expand 32-byte k"
    in[1] = splat(0x3320646eu);
    in[2] = splat(0x79622d32u);
    in[3] = splat(0x6b206574u);
    for (int i = 0; i < 8; ++i) in[4 + i] = splat(key[i]);
    in[12] = u32x4{counter, counter + 1u, counter + 2u, counter + 3u};
    for (int i = 1; i < 4; ++i) in[12 + i] = splat(iv[i]);

    for (int i = 0; i < 16; ++i) x[i] = in[i];
    for (int round = 0; round < 10; ++round) {
        quarter(x[0], x[4], x[8], x[12]);
        quarter(x[1], x[5], x[9], x[13]);
        quarter(x[2], x[6], x[10], x[14]);
        quarter(x[3], x[7], x[11], x[15]);
        quarter(x[0], x[5], x[10], x[15]);
        quarter(x[1], x[6], x[11], x[12]);
        quarter(x[2], x[7], x[8], x[13]);
        quarter(x[3], x[4], x[9], x[14]);
    }
    for (int i = 0; i < 16; ++i) x[i] += in[i];
}

constexpr std::size_t kBufferBytes = 1024;          // 16 blocks a refill
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kReseedBytes = 64 * 1024;     // then a fresh kernel key

struct Stream {
    bool keyed;      // false in a new page and in a page wiped by fork
    bool check_pid;  // the page is not wiped on fork: compare pid
    pid_t pid;       // the keying process, where pages are not wiped on fork
    std::uint64_t forks;  // the process's fork count when it was keyed
    std::uint32_t key[8];
    std::size_t next;          // first byte of buf not handed out
    std::size_t until_reseed;  // bytes still to hand out under this kernel key
    unsigned char buf[kBufferBytes];
};

// Forks of this process, counted in the child. A stream keyed before the
// last fork is keyed again: also where the kernel takes MADV_WIPEONFORK
// without wiping the page (qemu-user's emulation does), a child that forked
// through the C library never hands out its parent's bytes. (The wiped page
// still covers a child made without the C library's fork.) The handler is
// registered when the library is loaded, before any thread can draw: a
// registration made lazily, inside the initialisation of a static, could be
// under way in one thread while another forks, and the child would wait
// forever for an initialisation no thread of its own finishes.
std::atomic<std::uint64_t> g_forks{0};
void count_fork_in_child() noexcept { g_forks.fetch_add(1, std::memory_order_relaxed); }
[[maybe_unused]] const bool g_forks_counted = pthread_atfork(nullptr, nullptr, count_fork_in_child) == 0;

// A thread's stream lives in a page of its own, mapped on the thread's first
// draw and wiped and unmapped when the thread ends. The thread keeps only a
// pointer to it: the library's thread-local storage stays a few bytes, small
// enough for the C library to place it in the static block it keeps for
// modules loaded at run time, where every thread-local access (the UDR front
// end's result pool makes one per call) is a load instead of a call into the
// dynamic loader.
//
// The page is released through a key of the threads library, not through a
// thread_local object with a destructor: registering such a destructor
// allocates, and the C library stops the whole process when that allocation
// fails, whereas setting a key's value either needs no memory or fails with
// an error that can be handled. The key is made when the library is loaded
// and deleted when it is unloaded (no destructor may then run into code that
// is gone; the pages of threads still running at that moment stay mapped).
//
// After the page is gone (a key destructor that runs after ours makes a
// UUID), before the key exists or after it was deleted, and where no page
// could be had, the bytes come straight from the kernel's random source:
// slower, never wrong. A thread's page outlives its thread-local objects, so
// their destructors still draw from it; the main thread's stays mapped to
// the process's end, for atexit handlers and static destructors.
Stream* const kGone = reinterpret_cast<Stream*>(alignof(Stream));  // no page: the kernel's bytes
constinit thread_local Stream* t_stream = nullptr;                  // trivial: no destructor of its own

std::size_t page_size() noexcept {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

class PageKey {
public:
    PageKey() noexcept { keyed_.store(pthread_key_create(&key_, &release) == 0, std::memory_order_release); }
    ~PageKey() {
        if (keyed_.exchange(false, std::memory_order_acq_rel)) pthread_key_delete(key_);
    }
    PageKey(const PageKey&) = delete;
    PageKey& operator=(const PageKey&) = delete;

    // Whether the page's release at the thread's end is arranged.
    bool attach(Stream* s) noexcept {
        return keyed_.load(std::memory_order_acquire) && pthread_setspecific(key_, s) == 0;
    }

private:
    static void release(void* page) noexcept {
        t_stream = kGone;
        explicit_bzero(page, sizeof(Stream));
        munmap(page, page_size());
    }

    pthread_key_t key_{};
    std::atomic<bool> keyed_{false};
};
PageKey g_page_key;

// The calling thread's stream, mapped on its first use; kGone when there is
// none. A page the kernel cannot wipe in a forked child is still used: its
// stream checks the process id before every use.
Stream* stream() noexcept {
    Stream* s = t_stream;
    if (s != nullptr) return s;
    t_stream = kGone;  // until a page is in place (and for good if none can be had)
    const std::size_t size = page_size();
    if (size < sizeof(Stream)) return kGone;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return kGone;
    // A page that could not be given to the key would never be released.
    if (!g_page_key.attach(static_cast<Stream*>(p))) {
        munmap(p, size);
        return kGone;
    }
    s = new (p) Stream{};
    s->check_pid = madvise(p, size, MADV_WIPEONFORK) != 0;
    t_stream = s;
    return s;
}

void refill(Stream& s) noexcept {
    if (!s.keyed || s.until_reseed == 0) {
        uuid_random_bytes(s.key, sizeof s.key);
        s.keyed = true;
        s.until_reseed = kReseedBytes;
        if (s.check_pid) s.pid = getpid();
        s.forks = g_forks.load(std::memory_order_relaxed);
    }
    static constexpr std::uint32_t kIv[4] = {0, 0, 0, 0};  // a new key every refill
    chacha20_lanes(s.key, kIv, s.buf, kBufferBytes / 256);
    std::memcpy(s.key, s.buf, kKeyBytes);
    explicit_bzero(s.buf, kKeyBytes);
    s.next = kKeyBytes;
    const std::size_t served = kBufferBytes - kKeyBytes;
    s.until_reseed = s.until_reseed > served ? s.until_reseed - served : 0;
}

}  // namespace

void chacha20_lanes(const std::uint32_t key[8], const std::uint32_t iv[4], unsigned char* out,
                    std::size_t groups) noexcept {
    std::uint32_t counter = iv[0];
    for (; groups > 0; --groups, out += 256, counter += 4u) {
        u32x4 x[16];
        four_states(key, iv, counter, x);
        std::memcpy(out, x, sizeof x);
        explicit_bzero(x, sizeof x);
    }
}

void keystream_fill(void* out, std::size_t n) noexcept {
    Stream* sp = stream();
    if (sp == kGone) {
        uuid_random_bytes(out, n);
        return;
    }
    Stream& s = *sp;
    if (s.check_pid && s.keyed && s.pid != getpid()) s.keyed = false;  // a forked child
    if (s.keyed && s.forks != g_forks.load(std::memory_order_relaxed)) s.keyed = false;
    auto* p = static_cast<unsigned char*>(out);
    if (n == 16 && s.keyed && s.next + 16 <= kBufferBytes) {
        // A version 4 UUID: fixed-size copies the compiler writes inline.
        std::memcpy(p, s.buf + s.next, 16);
        std::memset(s.buf + s.next, 0, 16);
        s.next += 16;
        return;
    }
    while (n > 0) {
        if (!s.keyed || s.next >= kBufferBytes) refill(s);
        std::size_t k = kBufferBytes - s.next;
        if (k > n) k = n;
        std::memcpy(p, s.buf + s.next, k);
        std::memset(s.buf + s.next, 0, k);
        s.next += k;
        p += k;
        n -= k;
    }
}

}  // namespace vx::uuid
