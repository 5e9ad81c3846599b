// ib_util_malloc for the fuzz and replay programs: the library's result
// buffers come from here instead of libib_util, so that the harness knows
// every block of a call (a returned result must be one of them; any other
// block still alive after the call is a leak in the engine's pool).
//
// Under AddressSanitizer a block is a plain malloc, whose bounds the
// sanitizer guards to the byte. Without it (the replay in the normal build)
// each block ends at an inaccessible page, so a write past its end faults.
#include "harness.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define VXFUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VXFUZZ_ASAN 1
#endif
#endif

namespace {

struct Block {
    void* p;
    std::size_t size;
    void* map;  // the mapping (guard-page form), else null
    std::size_t map_size;
};

constexpr std::size_t kMaxBlocks = 256;
Block g_blocks[kMaxBlocks];
std::size_t g_count = 0;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "vxfuzz: %s\n", what);
    std::abort();
}

Block make(std::size_t size) {
#ifdef VXFUZZ_ASAN
    return Block{std::malloc(size ? size : 1), size, nullptr, 0};
#else
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t body = (size + page - 1) / page * page;
    std::size_t total = body + page;
    void* map = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return Block{nullptr, 0, nullptr, 0};
    auto* guard = static_cast<char*>(map) + body;
    mprotect(guard, page, PROT_NONE);
    // The block ends at the guard page, rounded down to 16 bytes for the
    // alignment malloc would give (result buffers are whole pages anyway).
    std::size_t offset = (size + 15) / 16 * 16;
    return Block{guard - offset, size, map, total};
#endif
}

void unmake(const Block& b) {
    if (b.map) munmap(b.map, b.map_size);
    else std::free(b.p);
}

}  // namespace

extern "C" void* ib_util_malloc(long size) {
    if (size < 0) fail("ib_util_malloc with a negative size");
    if (g_count == kMaxBlocks) fail("more than 256 live ib_util_malloc blocks in one call");
    Block b = make(static_cast<std::size_t>(size));
    if (!b.p) return nullptr;
    g_blocks[g_count++] = b;
    return b.p;
}

namespace vxfuzz::blocks {

bool owns(const void* p, std::size_t* size) {
    for (std::size_t i = 0; i < g_count; ++i)
        if (g_blocks[i].p == p) {
            if (size) *size = g_blocks[i].size;
            return true;
        }
    return false;
}

void release(void* p) {
    for (std::size_t i = 0; i < g_count; ++i)
        if (g_blocks[i].p == p) {
            unmake(g_blocks[i]);
            g_blocks[i] = g_blocks[--g_count];
            return;
        }
    fail("release of a block that ib_util_malloc did not give");
}

std::size_t live() { return g_count; }

void release_all() {
    while (g_count) unmake(g_blocks[--g_count]);
}

}  // namespace vxfuzz::blocks
