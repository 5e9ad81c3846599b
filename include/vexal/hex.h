// Lower-case hexadecimal text of bytes, written a byte at a time from a
// table of digit pairs: the UUID texts and MD5 digests are written on every
// call of their functions, where a formatted print would cost more than the
// rest of the work.
#pragma once

#include <cstdint>
#include <cstring>

namespace vx {

struct HexPairs {
    char pair[256][2];
    constexpr HexPairs() : pair{} {
        constexpr char digits[] = "0123456789abcdef";
        for (int b = 0; b < 256; ++b) {
            pair[b][0] = digits[b >> 4];
            pair[b][1] = digits[b & 15];
        }
    }
};
inline constexpr HexPairs kHexPairs;

// The two digits of byte b at p; returns the position behind them.
inline char* put_hex_byte(char* p, std::uint8_t b) noexcept {
    std::memcpy(p, kHexPairs.pair[b], 2);
    return p + 2;
}

// The n low bytes of v, most significant first, as 2n digits.
inline char* put_hex(char* p, std::uint32_t v, int n) noexcept {
    for (int i = n - 1; i >= 0; --i) p = put_hex_byte(p, static_cast<std::uint8_t>(v >> (8 * i)));
    return p;
}

// The 16 bytes at b as 32 digits at p (no terminator); returns p + 32, a
// byte at a time from the table: for any compiler, and the reference the
// vector form below is tested against.
inline char* put_hex16_portable(char* p, const unsigned char* b) noexcept {
    for (int i = 0; i < 16; ++i) p = put_hex_byte(p, b[i]);
    return p;
}

// The same with the two nibbles of every byte spread over two vectors and
// turned into digits all at once, instead of 16 table lookups (the MD5
// digest's text). The interleaving shuffle is a compiler builtin of a
// different name in clang and GCC (GCC from 12 knows clang's as well); a
// compiler with neither gets the portable form.
#if defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define VX_HEX_SHUFFLE(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#endif
#endif
#if !defined(VX_HEX_SHUFFLE) && defined(__GNUC__) && !defined(__clang__)
#define VX_HEX_SHUFFLE(a, b, ...) __builtin_shuffle(a, b, V{__VA_ARGS__})
#endif

#ifdef VX_HEX_SHUFFLE
inline constexpr bool kHex16Vector = true;
inline char* put_hex16_vector(char* p, const unsigned char* b) noexcept {
    typedef unsigned char V __attribute__((vector_size(16)));
    V x;
    std::memcpy(&x, b, sizeof x);
    const V high = x >> 4, low = x & 15;
    const V first = VX_HEX_SHUFFLE(high, low, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const V second = VX_HEX_SHUFFLE(high, low, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    // '0' + n, and 'a' - 10 + n from 10 on.
    auto digits = [](V n) noexcept { return n + '0' + (reinterpret_cast<V>(n > 9) & ('a' - '0' - 10)); };
    const V d0 = digits(first), d1 = digits(second);
    std::memcpy(p, &d0, sizeof d0);
    std::memcpy(p + 16, &d1, sizeof d1);
    return p + 32;
}
#undef VX_HEX_SHUFFLE
#else
inline constexpr bool kHex16Vector = false;
inline char* put_hex16_vector(char* p, const unsigned char* b) noexcept { return put_hex16_portable(p, b); }
#endif

inline char* put_hex16(char* p, const unsigned char* b) noexcept { return put_hex16_vector(p, b); }

}  // namespace vx
