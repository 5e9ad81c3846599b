// Bit operations on 32-bit integers.
//
// The operations work on the unsigned bit pattern, so no shift is ever
// undefined: shift counts are reduced to their low five bits (32 leaves a
// value unchanged, 33 shifts by 1, -1 by 31), and bit numbers outside 0 to 31
// are answered without shifting at all.
#include "vexal/math_functions.h"

#include <cstdint>

namespace {

using u32 = std::uint32_t;

constexpr int from_bits(u32 v) noexcept { return static_cast<int>(v); }
constexpr u32 bits(int v) noexcept { return static_cast<u32>(v); }
constexpr u32 shift_count(int k) noexcept { return bits(k) & 31u; }

}  // namespace

#define VX_BINARY(name, expr)                         \
    VX_EXPORT int* name(const int* pa, const int* pb) { \
        if (vx::any_null(pa, pb)) return nullptr;       \
        const u32 a = bits(*pa), b = bits(*pb);         \
        return vx::int_result(from_bits(expr));         \
    }
VX_BINARY(f_bin_and, a & b)
VX_BINARY(f_bin_or, a | b)
VX_BINARY(f_bin_xor, a ^ b)
VX_BINARY(f_bin_shl, a << (b & 31u))
#undef VX_BINARY

VX_EXPORT int* f_bin_not(const int* a) {
    if (vx::any_null(a)) return nullptr;
    return vx::int_result(from_bits(~bits(*a)));
}

// An arithmetic shift: copies of the sign bit come in from the left (the
// right shift of a negative int is arithmetic in C++20).
VX_EXPORT int* f_bin_shr(const int* a, const int* k) {
    if (vx::any_null(a, k)) return nullptr;
    return vx::int_result(*a >> shift_count(*k));
}

// -1 for a bit number outside 0 to 31 (a negative one included).
VX_EXPORT int* r_getbit(const int* n, const int* bit) {
    if (vx::any_null(n, bit)) return nullptr;
    if (bits(*bit) > 31u) return vx::int_result(-1);
    return vx::int_result(from_bits((bits(*n) >> bits(*bit)) & 1u));
}

// n unchanged for a bit number outside 0 to 31 or a value other than 0 or 1.
VX_EXPORT int* r_setbit(const int* n, const int* bit, const int* value) {
    if (vx::any_null(n, bit, value)) return nullptr;
    if (bits(*bit) > 31u || (*value != 0 && *value != 1)) return vx::int_result(*n);
    u32 mask = 1u << bits(*bit);
    return vx::int_result(from_bits(*value ? bits(*n) | mask : bits(*n) & ~mask));
}
