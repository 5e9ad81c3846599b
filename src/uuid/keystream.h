// Random bytes for the UUID generator at the speed of a few cycles a byte.
//
// The kernel's random source costs about 3 ns a byte on the machines we run
// on, which made it most of what a version 4 UUID cost. So the generator draws
// a 32-byte key from the kernel and expands it with ChaCha20 in the
// "fast key erasure" construction: each refill computes 16 blocks, keeps the
// first 32 bytes as the next key and hands out the rest, wiping every byte
// as it goes out. Nothing already handed out can be recomputed from what
// stays in memory, and what comes next depends on a key the caller never
// saw. The key is drawn afresh from the kernel every 64 KiB.
//
// Every thread has a stream of its own, so that no lock is taken per draw
// (a server calls the library from all its connections' threads at once)
// and no two threads ever hold the same key. A thread's stream is wiped and
// released when the thread ends, after its thread-local objects are
// destroyed (the main thread's stays for atexit handlers and static
// destructors); what is drawn after that (from another thread key's
// destructor) comes from the kernel directly.
//
// A forked child must not repeat its parent's bytes: each stream lives in a
// page the kernel wipes in the child (MADV_WIPEONFORK), so the child finds
// no key and draws its own. Where the kernel cannot do that, the stream
// compares the process id before every use instead; and every stream keyed
// before the C library's last fork is keyed again in the child, which also
// holds where a kernel (or an emulator) accepts the wipe but does not do it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx::uuid {

// ChaCha20 (RFC 8439): `groups` groups of four 64-byte blocks of the key
// stream of `key`, from the state words 12 to 15 in `iv` (iv[0], the block
// counter, counts up and wraps in 32 bits). The four blocks of a group are
// computed side by side and written word by word as they lie (word 0 of
// each block, then word 1, ...; words in the host's byte order): a fixed
// permutation of the standard stream's bytes, which saves putting each word
// in its place.
void chacha20_lanes(const std::uint32_t key[8], const std::uint32_t iv[4], unsigned char* out,
                    std::size_t groups) noexcept;

// n random bytes into out, from the calling thread's stream.
void keystream_fill(void* out, std::size_t n) noexcept;

}  // namespace vx::uuid
