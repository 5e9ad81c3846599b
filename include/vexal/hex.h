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

}  // namespace vx
