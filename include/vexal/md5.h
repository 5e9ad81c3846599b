// MD5 digest (RFC 1321): the one-shot routine and the incremental context
// that the digest function and the UUID generator's seed use.
#pragma once

#include "vexal/frame.h"

#include <cstdint>

// The incremental state. Input is staged in `buffer` (owned and freed by the
// context's user; md5_init gives it 1024 zeroed bytes): the user copies bytes
// in behind the `size` waiting ones and calls md5_update, which consumes every
// whole 64-byte block and moves the rest to the front.
struct md5_context {
    std::uint32_t A, B, C, D;  // chaining state
    unsigned char* buffer;     // staging area, not yet a whole block at rest
    std::uint32_t size;        // bytes waiting at the start of buffer
    std::uint32_t total;       // bytes consumed (after md5_final: the message length)
};

inline constexpr std::uint32_t MD5_BUFFER_SIZE = 1024;

// Digest of `length` bytes at `input` written as 16 raw bytes; returns digest.
VX_EXPORT unsigned char* md5(const unsigned char* input, std::uint32_t length, unsigned char* digest);

// Initial state, size and total 0, and a calloc'ed 1024-byte buffer (null if
// memory ran out; the caller frees it).
VX_EXPORT void md5_init(md5_context* context);

// Transforms every whole block waiting in buffer and moves the rest forward.
VX_EXPORT void md5_update(md5_context* context);

// Pads, appends the length and writes the 16-byte digest. Does not free buffer.
VX_EXPORT void md5_final(unsigned char* digest, md5_context* context);

// The block transforms, for the library and its tests: `best` is the one
// this processor runs fastest (the portable one where it has no other).
using Md5Transform = void (*)(md5_context*, const unsigned char* block) noexcept;
struct Md5Transforms {
    Md5Transform portable, best;
};
Md5Transforms md5_transforms() noexcept;
