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
    bool keyed;  // false in a new page and in a page wiped by fork
    pid_t pid;   // the keying process, where pages are not wiped on fork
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
// still covers a child made without the C library's fork.)
std::atomic<std::uint64_t> g_forks{0};
void count_fork_in_child() noexcept { g_forks.fetch_add(1, std::memory_order_relaxed); }
void count_forks() noexcept {
    static const bool registered [[maybe_unused]] = pthread_atfork(nullptr, nullptr, count_fork_in_child) == 0;
}

// A thread's stream: in a page of its own, mapped on the thread's first draw
// and wiped and unmapped when the thread ends. Without such a page (no
// memory map, or a kernel that cannot wipe on fork) the stream is a member,
// checked against the process id.
class Page {
public:
    Page() noexcept {
        count_forks();
        long size = sysconf(_SC_PAGESIZE);
        if (size > 0 && static_cast<std::size_t>(size) >= sizeof(Stream)) {
            void* p = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p != MAP_FAILED) {
                if (madvise(p, static_cast<std::size_t>(size), MADV_WIPEONFORK) == 0) {
                    mapped_ = p;
                    size_ = static_cast<std::size_t>(size);
                    stream_ = new (p) Stream{};
                    return;
                }
                munmap(p, static_cast<std::size_t>(size));
            }
        }
        stream_ = &unwiped_;
    }
    ~Page() {
        explicit_bzero(stream_, sizeof(Stream));
        if (mapped_ != nullptr) munmap(mapped_, size_);
    }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    Stream& stream() noexcept { return *stream_; }
    bool wiped_on_fork() const noexcept { return mapped_ != nullptr; }

private:
    void* mapped_ = nullptr;
    std::size_t size_ = 0;
    Stream* stream_ = nullptr;
    Stream unwiped_{};
};

// The calling thread's page: a thread that draws costs a page of memory and
// one map, once.
Page& page() noexcept {
    thread_local Page p;
    return p;
}

void refill(Stream& s, bool check_pid) noexcept {
    if (!s.keyed || s.until_reseed == 0) {
        uuid_random_bytes(s.key, sizeof s.key);
        s.keyed = true;
        s.until_reseed = kReseedBytes;
        if (check_pid) s.pid = getpid();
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
    Page& pg = page();
    Stream& s = pg.stream();
    const bool check_pid = !pg.wiped_on_fork();
    if (check_pid && s.keyed && s.pid != getpid()) s.keyed = false;  // a forked child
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
        if (!s.keyed || s.next >= kBufferBytes) refill(s, check_pid);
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
