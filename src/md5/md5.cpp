// MD5 message digest, as defined in RFC 1321.
//
// Words and the digest are little-endian whatever the host; every piece of
// the 32-bit arithmetic is unsigned, and each rotation is by a constant
// between 1 and 31, so nothing here can overflow or shift out of range.
//
// The one-shot routine md5() transforms whole blocks straight from the input
// and stages only the final partial block, so it needs no heap.
#include "vexal/md5.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint32_t rotl(std::uint32_t x, unsigned s) noexcept { return (x << s) | (x >> (32u - s)); }

// On a little-endian host a word is its bytes as they lie: one load or
// store (the compiler does not always see that in the shifts).
inline std::uint32_t load_le(const unsigned char* p) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

inline void store_le(unsigned char* p, std::uint32_t v) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
        return;
    }
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

constexpr std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) noexcept { return z ^ (x & (y ^ z)); }
constexpr std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) noexcept { return x ^ (y ^ z); }
// H with its newer two words together: the step after it (whose older two
// are these) reuses that half, one instruction fewer per pair of steps.
constexpr std::uint32_t H_shared(std::uint32_t x, std::uint32_t y, std::uint32_t z) noexcept { return (x ^ y) ^ z; }
// Each step waits for the previous one's b; everything else is added first,
// so that as little as possible comes after b. For that reason H takes its
// two older words together, and the G steps add the two halves of
// G(b, c, d) = (b & d) | (c & ~d) separately (they have no bit in common, so
// their sum is their union), the half with b last. On one block this is about a tenth faster.
#define MD5_STEP(f, a, b, c, d, k, t, s) \
    a = rotl(a + x(k) + (t) + f(b, c, d), s) + b
#define MD5_STEP_G(a, b, c, d, k, t, s) \
    a = rotl(a + x(k) + (t) + (c & ~d) + (b & d), s) + b
// I(b, c, d) = c ^ (b | ~d) is the complement of c ^ (~b & d), and adding
// the complement of v is subtracting v + 1: the 1 joins the step's constant.
// Where the processor has an and-not instruction that is one instruction
// fewer per step than the or with a complement.
#define MD5_STEP_I(a, b, c, d, k, t, s) \
    a = rotl(a + x(k) + ((t) - 1u) - (c ^ (~b & d)), s) + b

// The transform of one 64-byte block into the context's state. It is built
// twice on x86-64 (see md5_transforms below).
[[gnu::always_inline]] inline void transform(md5_context* ctx, const unsigned char* block) noexcept {
    // The words are read where they lie (a copy of the block first would
    // only cost moves: every word is read from memory four times anyway).
    auto x = [block](int k) noexcept { return load_le(block + 4 * k); };
    std::uint32_t a = ctx->A, b = ctx->B, c = ctx->C, d = ctx->D;

    MD5_STEP(F, a, b, c, d, 0, 0xd76aa478u, 7);   MD5_STEP(F, d, a, b, c, 1, 0xe8c7b756u, 12);
    MD5_STEP(F, c, d, a, b, 2, 0x242070dbu, 17);  MD5_STEP(F, b, c, d, a, 3, 0xc1bdceeeu, 22);
    MD5_STEP(F, a, b, c, d, 4, 0xf57c0fafu, 7);   MD5_STEP(F, d, a, b, c, 5, 0x4787c62au, 12);
    MD5_STEP(F, c, d, a, b, 6, 0xa8304613u, 17);  MD5_STEP(F, b, c, d, a, 7, 0xfd469501u, 22);
    MD5_STEP(F, a, b, c, d, 8, 0x698098d8u, 7);   MD5_STEP(F, d, a, b, c, 9, 0x8b44f7afu, 12);
    MD5_STEP(F, c, d, a, b, 10, 0xffff5bb1u, 17); MD5_STEP(F, b, c, d, a, 11, 0x895cd7beu, 22);
    MD5_STEP(F, a, b, c, d, 12, 0x6b901122u, 7);  MD5_STEP(F, d, a, b, c, 13, 0xfd987193u, 12);
    MD5_STEP(F, c, d, a, b, 14, 0xa679438eu, 17); MD5_STEP(F, b, c, d, a, 15, 0x49b40821u, 22);

    MD5_STEP_G(a, b, c, d, 1, 0xf61e2562u, 5);   MD5_STEP_G(d, a, b, c, 6, 0xc040b340u, 9);
    MD5_STEP_G(c, d, a, b, 11, 0x265e5a51u, 14); MD5_STEP_G(b, c, d, a, 0, 0xe9b6c7aau, 20);
    MD5_STEP_G(a, b, c, d, 5, 0xd62f105du, 5);   MD5_STEP_G(d, a, b, c, 10, 0x02441453u, 9);
    MD5_STEP_G(c, d, a, b, 15, 0xd8a1e681u, 14); MD5_STEP_G(b, c, d, a, 4, 0xe7d3fbc8u, 20);
    MD5_STEP_G(a, b, c, d, 9, 0x21e1cde6u, 5);   MD5_STEP_G(d, a, b, c, 14, 0xc33707d6u, 9);
    MD5_STEP_G(c, d, a, b, 3, 0xf4d50d87u, 14);  MD5_STEP_G(b, c, d, a, 8, 0x455a14edu, 20);
    MD5_STEP_G(a, b, c, d, 13, 0xa9e3e905u, 5);  MD5_STEP_G(d, a, b, c, 2, 0xfcefa3f8u, 9);
    MD5_STEP_G(c, d, a, b, 7, 0x676f02d9u, 14);  MD5_STEP_G(b, c, d, a, 12, 0x8d2a4c8au, 20);

    MD5_STEP(H_shared, a, b, c, d, 5, 0xfffa3942u, 4);   MD5_STEP(H, d, a, b, c, 8, 0x8771f681u, 11);
    MD5_STEP(H_shared, c, d, a, b, 11, 0x6d9d6122u, 16); MD5_STEP(H, b, c, d, a, 14, 0xfde5380cu, 23);
    MD5_STEP(H_shared, a, b, c, d, 1, 0xa4beea44u, 4);   MD5_STEP(H, d, a, b, c, 4, 0x4bdecfa9u, 11);
    MD5_STEP(H_shared, c, d, a, b, 7, 0xf6bb4b60u, 16);  MD5_STEP(H, b, c, d, a, 10, 0xbebfbc70u, 23);
    MD5_STEP(H_shared, a, b, c, d, 13, 0x289b7ec6u, 4);  MD5_STEP(H, d, a, b, c, 0, 0xeaa127fau, 11);
    MD5_STEP(H_shared, c, d, a, b, 3, 0xd4ef3085u, 16);  MD5_STEP(H, b, c, d, a, 6, 0x04881d05u, 23);
    MD5_STEP(H_shared, a, b, c, d, 9, 0xd9d4d039u, 4);   MD5_STEP(H, d, a, b, c, 12, 0xe6db99e5u, 11);
    MD5_STEP(H_shared, c, d, a, b, 15, 0x1fa27cf8u, 16); MD5_STEP(H, b, c, d, a, 2, 0xc4ac5665u, 23);

    MD5_STEP_I(a, b, c, d, 0, 0xf4292244u, 6);   MD5_STEP_I(d, a, b, c, 7, 0x432aff97u, 10);
    MD5_STEP_I(c, d, a, b, 14, 0xab9423a7u, 15); MD5_STEP_I(b, c, d, a, 5, 0xfc93a039u, 21);
    MD5_STEP_I(a, b, c, d, 12, 0x655b59c3u, 6);  MD5_STEP_I(d, a, b, c, 3, 0x8f0ccc92u, 10);
    MD5_STEP_I(c, d, a, b, 10, 0xffeff47du, 15); MD5_STEP_I(b, c, d, a, 1, 0x85845dd1u, 21);
    MD5_STEP_I(a, b, c, d, 8, 0x6fa87e4fu, 6);   MD5_STEP_I(d, a, b, c, 15, 0xfe2ce6e0u, 10);
    MD5_STEP_I(c, d, a, b, 6, 0xa3014314u, 15);  MD5_STEP_I(b, c, d, a, 13, 0x4e0811a1u, 21);
    MD5_STEP_I(a, b, c, d, 4, 0xf7537e82u, 6);   MD5_STEP_I(d, a, b, c, 11, 0xbd3af235u, 10);
    MD5_STEP_I(c, d, a, b, 2, 0x2ad7d2bbu, 15);  MD5_STEP_I(b, c, d, a, 9, 0xeb86d391u, 21);

    ctx->A += a;
    ctx->B += b;
    ctx->C += c;
    ctx->D += d;
}

#undef MD5_STEP
#undef MD5_STEP_G
#undef MD5_STEP_I

// For any processor, and with the BMI1 and-not instruction, which takes a
// tenth of the transform's instructions. The choice is made once per
// process, by the processor's own report, and the two are tested against
// each other where the processor has both.
void md5_transform_portable(md5_context* ctx, const unsigned char* block) noexcept { transform(ctx, block); }
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("bmi")]] void md5_transform_bmi(md5_context* ctx, const unsigned char* block) noexcept {
    transform(ctx, block);
}
#endif

}  // namespace

Md5Transforms md5_transforms() noexcept {
    Md5Transforms t{md5_transform_portable, md5_transform_portable};
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("bmi")) t.best = md5_transform_bmi;
#endif
    return t;
}

namespace {

// The process's transform: the portable one until the library's
// constructor has asked the processor, which happens when the library is
// loaded, before anything can call it.
constinit Md5Transform chosen = md5_transform_portable;
[[gnu::constructor]] void choose_transform() noexcept { chosen = md5_transforms().best; }

// The message length in bits, little-endian, in bytes 56 to 63 of the last
// block. The byte count is 32 bits wide; it is widened before the shift so
// that the length stays exact for messages of 512 MiB and more (a 32-bit
// product would drop the top bits there and give a wrong digest).
void md5_addsize(unsigned char* block, std::uint32_t total) noexcept {
    std::uint64_t bits = std::uint64_t{total} << 3;
    store_le(block + 56, static_cast<std::uint32_t>(bits));
    store_le(block + 60, static_cast<std::uint32_t>(bits >> 32));
}

void init_state(md5_context* ctx) noexcept {
    ctx->A = 0x67452301u;
    ctx->B = 0xefcdab89u;
    ctx->C = 0x98badcfeu;
    ctx->D = 0x10325476u;
    ctx->size = 0;
    ctx->total = 0;
}

// The last `size` bytes of the message (fewer than 64), the padding and the
// length (`ctx->total`, the whole message) in one block, or two when the
// length no longer fits behind the bytes; then the digest.
[[gnu::always_inline]] inline void finish(md5_context* ctx, const unsigned char* tail, std::uint32_t size,
                                          unsigned char* digest, Md5Transform encode) noexcept {
    unsigned char last[128];
    std::memset(last, 0, 64);
    const bool two = size >= 56;
    if (two) std::memset(last + 64, 0, 64);
    if (size) std::memcpy(last, tail, size);
    last[size] = 0x80;
    unsigned char* end = two ? last + 64 : last;
    md5_addsize(end, ctx->total);
    encode(ctx, last);
    if (two) encode(ctx, end);
    store_le(digest, ctx->A);
    store_le(digest + 4, ctx->B);
    store_le(digest + 8, ctx->C);
    store_le(digest + 12, ctx->D);
}

}  // namespace

VX_EXPORT void md5_init(md5_context* context) {
    init_state(context);
    context->buffer = static_cast<unsigned char*>(std::calloc(MD5_BUFFER_SIZE, 1));
}

VX_EXPORT void md5_update(md5_context* context) {
    const Md5Transform encode = chosen;
    std::uint32_t done = 0;
    while (context->size - done >= 64) {
        encode(context, context->buffer + done);
        done += 64;
        context->total += 64;
    }
    if (done) {
        std::memmove(context->buffer, context->buffer + done, context->size - done);
        context->size -= done;
    }
}

VX_EXPORT void md5_final(unsigned char* digest, md5_context* context) {
    // A whole block still waiting would have stopped the process with an
    // assertion; inside a database server it is consumed instead, which gives
    // the digest the caller meant.
    if (context->size >= 64) md5_update(context);
    std::uint32_t size = context->size;
    context->total += size;
    context->size = 0;
    finish(context, context->buffer, size, digest, chosen);
}

VX_EXPORT unsigned char* md5(const unsigned char* input, std::uint32_t length, unsigned char* digest) {
    md5_context ctx;
    init_state(&ctx);
    const Md5Transform encode = chosen;
    std::uint32_t whole = length & ~std::uint32_t{63};
    for (std::uint32_t at = 0; at < whole; at += 64) encode(&ctx, input + at);
    ctx.total = length;
    finish(&ctx, input + whole, length - whole, digest, encode);
    return digest;
}
