// Extended precision as the x87 computes it, on every processor.
//
// Several rules (rounding ties, date fractions, decimal and industrial
// times, units of measure, square roots) form their intermediates in the
// x87's extended format: a 64-bit significand with an explicit integer bit,
// a 15-bit exponent (normal values from 2^-16382, subnormals down to
// 2^-16445), signed zeros, round to nearest even after every operation. The
// results those rules store depend on that format in the last bit, so it is
// one type, `vx::extended`, everywhere:
//
//   - on x86 it is `long double`, which is that format in hardware;
//   - on every other processor (arm64's `long double` is IEEE binary128,
//     which would round the same expressions differently) it is
//     `vx::x87_extended`, an exact software model of the operations the
//     library uses: + - * /, sqrt, floor, trunc, fmod, comparisons, and the
//     conversions from and to double and integers.
//
// Defining VEXAL_SOFT_EXTENDED selects the model on x86 too, which is how
// the tests compare the two paths function by function.
//
// Code written against `vx::extended` uses the ext_* functions below for
// the library functions (ext_sqrt, not sqrtl) and converts explicitly to
// double (static_cast<double>), which rounds once from the extended value.
#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

#include <cmath>
#include <type_traits>

#if !defined(VEXAL_SOFT_EXTENDED) && (defined(__x86_64__) || defined(__i386__)) && __LDBL_MANT_DIG__ == 64
#define VEXAL_EXTENDED_IS_LONG_DOUBLE 1
#else
#define VEXAL_EXTENDED_IS_LONG_DOUBLE 0
#endif

namespace vx {

class x87_extended {
    __extension__ typedef unsigned __int128 u128;

public:
    // +0.
    constexpr x87_extended() noexcept = default;
    // Every double and every integer of up to 64 bits is exact.
    constexpr x87_extended(double d) noexcept { *this = from_double(d); }
    template <std::integral I>
    constexpr x87_extended(I v) noexcept {
        if constexpr (std::is_signed_v<I>) {
            const bool negative = v < 0;
            const auto magnitude = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
            *this = pack(negative, magnitude, 0, false);
        } else {
            *this = pack(false, static_cast<std::uint64_t>(v), 0, false);
        }
    }

    // The value in the x87's own encoding: sign and biased exponent (the
    // upper 16 bits of the 80), significand with its integer bit.
    static constexpr x87_extended from_bits(std::uint16_t sign_exponent, std::uint64_t significand) noexcept {
        x87_extended r;
        r.se_ = sign_exponent;
        r.m_ = significand;
        return r;
    }
    constexpr std::uint16_t sign_exponent() const noexcept { return se_; }
    constexpr std::uint64_t significand() const noexcept { return m_; }

    // Rounded once to double, to nearest even (subnormal doubles included).
    explicit constexpr operator double() const noexcept {
        const std::uint64_t sign = static_cast<std::uint64_t>(negative()) << 63;
        if (exponent() == kMaxExponent) {
            // A NaN keeps its sign and the top of its payload, and is quiet.
            if (is_nan()) return std::bit_cast<double>(sign | 0x7ff8000000000000u | ((m_ >> 11) & kDoubleFraction));
            return std::bit_cast<double>(sign | 0x7ff0000000000000u);
        }
        if (m_ == 0) return std::bit_cast<double>(sign);
        const Rounded r = round(m_, lsb_exponent(), false, 53, -1074);
        if (r.k == 0) return std::bit_cast<double>(sign);
        const std::uint64_t k = static_cast<std::uint64_t>(r.k);
        if (k >> 52) {
            const int biased = r.q + 52 + 1023;
            if (biased >= 0x7ff) return std::bit_cast<double>(sign | 0x7ff0000000000000u);
            return std::bit_cast<double>(sign | static_cast<std::uint64_t>(biased) << 52 | (k & kDoubleFraction));
        }
        return std::bit_cast<double>(sign | k);
    }
    // Truncated toward zero. A value outside the integer type (and NaN)
    // gives the type's least value, as the x87's conversions give their
    // "integer indefinite" (0 for unsigned types); the library converts
    // only values it has checked to be in range.
    template <std::integral I>
    explicit constexpr operator I() const noexcept {
        const x87_extended t = trunc(*this);
        if (t.is_nan() || t.exponent() == kMaxExponent) return std::numeric_limits<I>::min();
        if (t.m_ == 0) return 0;
        const int e = t.lsb_exponent();  // t is an integer: e >= 0 or the low bits are zero
        if (e >= 64) return std::numeric_limits<I>::min();
        const u128 wide = e >= 0 ? static_cast<u128>(t.m_) << e : static_cast<u128>(t.m_ >> -e);
        constexpr u128 top = static_cast<u128>(std::numeric_limits<I>::max());
        if (t.negative()) {
            if constexpr (std::is_signed_v<I>) {
                if (wide > top + 1) return std::numeric_limits<I>::min();
                return static_cast<I>(-static_cast<long long>(static_cast<std::uint64_t>(wide - 1)) - 1);
            } else {
                return 0;
            }
        }
        if (wide > top) return std::numeric_limits<I>::min();
        return static_cast<I>(wide);
    }

    friend constexpr x87_extended operator-(x87_extended a) noexcept {
        a.se_ ^= 0x8000;
        return a;
    }
    friend constexpr x87_extended operator+(x87_extended a) noexcept { return a; }
    friend constexpr x87_extended operator+(x87_extended a, x87_extended b) noexcept { return add(a, b, false); }
    friend constexpr x87_extended operator-(x87_extended a, x87_extended b) noexcept { return add(a, b, true); }
    friend constexpr x87_extended operator*(x87_extended a, x87_extended b) noexcept { return multiply(a, b); }
    friend constexpr x87_extended operator/(x87_extended a, x87_extended b) noexcept { return divide(a, b); }
    constexpr x87_extended& operator+=(x87_extended b) noexcept { return *this = *this + b; }
    constexpr x87_extended& operator-=(x87_extended b) noexcept { return *this = *this - b; }
    constexpr x87_extended& operator*=(x87_extended b) noexcept { return *this = *this * b; }
    constexpr x87_extended& operator/=(x87_extended b) noexcept { return *this = *this / b; }

    // IEEE comparisons: NaN is unordered, -0 equals +0.
    friend constexpr std::partial_ordering operator<=>(x87_extended a, x87_extended b) noexcept {
        if (a.is_nan() || b.is_nan()) return std::partial_ordering::unordered;
        if (a.is_zero() && b.is_zero()) return std::partial_ordering::equivalent;
        if (a.negative() != b.negative()) return a.negative() ? std::partial_ordering::less : std::partial_ordering::greater;
        const auto magnitude = a.exponent() != b.exponent() ? a.exponent() <=> b.exponent() : a.m_ <=> b.m_;
        return a.negative() ? 0 <=> magnitude : magnitude <=> 0;
    }
    friend constexpr bool operator==(x87_extended a, x87_extended b) noexcept { return (a <=> b) == 0; }

    constexpr bool is_nan() const noexcept { return exponent() == kMaxExponent && (m_ << 1) != 0; }
    constexpr bool is_inf() const noexcept { return exponent() == kMaxExponent && (m_ << 1) == 0; }
    constexpr bool is_zero() const noexcept { return exponent() != kMaxExponent && m_ == 0; }
    constexpr bool negative() const noexcept { return (se_ & 0x8000) != 0; }

    static constexpr x87_extended sqrt(x87_extended a) noexcept {
        if (a.is_nan()) return quiet(a);
        if (a.is_zero()) return a;
        if (a.negative()) return default_nan();
        if (a.is_inf()) return a;
        auto [m, e] = a.normalized();
        // m * 2^e with m of 127 or 128 bits and e even: its root has 64 bits.
        u128 wide = static_cast<u128>(m) << 63;
        e -= 63;
        if (e & 1) {
            wide <<= 1;
            e -= 1;
        }
        u128 rem = 0;
        const std::uint64_t r = isqrt(wide, rem);
        // The root lies in [r, r + 1): it is r + 1/2 or more exactly when the
        // remainder exceeds r (it is never a tie), and r itself when the
        // remainder is zero: two more bits give the rounding all it needs.
        const u128 bits = static_cast<u128>(r) << 2 | (rem > r ? 2u : 0u) | (rem != 0 ? 1u : 0u);
        return pack(false, bits, e / 2 - 2, false);
    }
    static constexpr x87_extended trunc(x87_extended a) noexcept { return integral(a, false); }
    static constexpr x87_extended floor(x87_extended a) noexcept { return integral(a, true); }
    // a - n * b exactly, n the quotient truncated toward zero; the sign of a.
    static constexpr x87_extended fmod(x87_extended a, x87_extended b) noexcept {
        if (a.is_nan() || b.is_nan()) return nan_of(a, b);
        if (a.is_inf() || b.is_zero()) return default_nan();
        if (b.is_inf() || a.is_zero()) return a;
        const int ea = a.lsb_exponent(), eb = b.lsb_exponent();
        // |a| < |b|: a itself (m * 2^e compares by e first: a normal
        // significand has its top bit set, and no exponent is below a
        // subnormal's).
        if (ea < eb || (ea == eb && a.m_ < b.m_)) return a;
        std::uint64_t r = a.m_ % b.m_;
        for (int d = ea - eb; d > 0 && r != 0;) {
            const int step = d < 64 ? d : 64;
            r = static_cast<std::uint64_t>((static_cast<u128>(r) << step) % b.m_);
            d -= step;
        }
        return pack(a.negative(), r, eb, false);
    }

private:
    static constexpr int kMaxExponent = 0x7fff;
    static constexpr int kBias = 16383;
    static constexpr int kSubnormalLsb = 1 - kBias - 63;  // -16445: the weight of a subnormal's last bit
    static constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
    static constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;
    static constexpr std::uint64_t kDoubleFraction = (std::uint64_t{1} << 52) - 1;

    std::uint16_t se_ = 0;
    std::uint64_t m_ = 0;

    constexpr int exponent() const noexcept { return se_ & 0x7fff; }
    // The weight of the significand's last bit: the value is m_ * 2^lsb_exponent().
    constexpr int lsb_exponent() const noexcept { return exponent() == 0 ? kSubnormalLsb : exponent() - kBias - 63; }
    struct Normal {
        std::uint64_t m;
        int e;
    };
    // m * 2^e with the integer bit set (subnormals shifted up).
    constexpr Normal normalized() const noexcept {
        const int z = std::countl_zero(m_);
        return {m_ << z, lsb_exponent() - z};
    }

    static constexpr x87_extended default_nan() noexcept { return from_bits(0xffff, kIntegerBit | kQuietBit); }
    static constexpr x87_extended quiet(x87_extended a) noexcept { return from_bits(a.se_, a.m_ | kQuietBit); }
    // The result of an operation with a NaN operand: that NaN, quieted; of
    // two NaNs, the one with the larger significand (the first of equals).
    static constexpr x87_extended nan_of(x87_extended a, x87_extended b) noexcept {
        if (!a.is_nan()) return quiet(b);
        if (!b.is_nan()) return quiet(a);
        const std::uint64_t qa = a.m_ | kQuietBit, qb = b.m_ | kQuietBit;
        if (qa != qb) return quiet(qa > qb ? a : b);
        return quiet(a.negative() ? b : a);
    }

    static constexpr int top_bit(u128 m) noexcept {
        const auto hi = static_cast<std::uint64_t>(m >> 64);
        return hi ? 127 - std::countl_zero(hi) : 63 - std::countl_zero(static_cast<std::uint64_t>(m));
    }

    // k * 2^q, the value (m + s) * 2^e (0 < s < 1 when sticky, else s = 0)
    // rounded to nearest even to prec bits, no last bit finer than 2^qmin;
    // k == 0 for a value that rounds to zero.
    struct Rounded {
        u128 k;
        int q;
    };
    static constexpr Rounded round(u128 m, int e, bool sticky, int prec, int qmin) noexcept {
        const int top = top_bit(m);
        int q = e + top - (prec - 1);
        if (q < qmin) q = qmin;
        const int shift = q - e;
        if (shift <= 0) return {m << -shift, q};  // exact (sticky comes with more bits than prec)
        if (shift > 128) return {0, q};           // below half the last bit
        const u128 kept = shift == 128 ? 0 : m >> shift;
        const bool half = (m >> (shift - 1)) & 1;
        const bool rest = sticky || (shift > 1 && (m & ((static_cast<u128>(1) << (shift - 1)) - 1)) != 0);
        u128 k = kept + ((half && (rest || (kept & 1))) ? 1 : 0);
        if (k >> prec) {
            k >>= 1;
            ++q;
        }
        return {k, q};
    }
    // The extended value nearest (m + s) * 2^e.
    static constexpr x87_extended pack(bool negative, u128 m, int e, bool sticky) noexcept {
        const std::uint16_t sign = negative ? 0x8000 : 0;
        if (m == 0) return from_bits(sign, 0);
        const Rounded r = round(m, e, sticky, 64, kSubnormalLsb);
        const auto k = static_cast<std::uint64_t>(r.k);
        if (k == 0) return from_bits(sign, 0);
        if (!(k & kIntegerBit)) return from_bits(sign, k);  // subnormal
        const int biased = r.q + 63 + kBias;
        if (biased >= kMaxExponent) return from_bits(sign | kMaxExponent, kIntegerBit);
        return from_bits(static_cast<std::uint16_t>(sign | biased), k);
    }

    static constexpr x87_extended from_double(double d) noexcept {
        const auto bits = std::bit_cast<std::uint64_t>(d);
        const bool negative = bits >> 63;
        const std::uint16_t sign = negative ? 0x8000 : 0;
        const int exponent = static_cast<int>(bits >> 52) & 0x7ff;
        const std::uint64_t fraction = bits & kDoubleFraction;
        if (exponent == 0x7ff) {
            return from_bits(sign | kMaxExponent, kIntegerBit | fraction << 11 | (fraction ? kQuietBit : 0));
        }
        if (exponent == 0) return pack(negative, fraction, -1074, false);
        return from_bits(static_cast<std::uint16_t>(sign | (exponent - 1023 + kBias)), kIntegerBit | fraction << 11);
    }

    static constexpr x87_extended add(x87_extended a, x87_extended b, bool subtract) noexcept {
        if (a.is_nan() || b.is_nan()) return nan_of(a, b);
        if (subtract) b.se_ ^= 0x8000;
        if (a.is_inf() || b.is_inf()) {
            if (a.is_inf() && b.is_inf() && a.negative() != b.negative()) return default_nan();
            return a.is_inf() ? a : b;
        }
        if (b.is_zero()) return a.is_zero() ? from_bits(a.negative() && b.negative() ? 0x8000 : 0, 0) : a;
        if (a.is_zero()) return b;
        // a is the larger in magnitude.
        if (a.exponent() < b.exponent() || (a.exponent() == b.exponent() && a.m_ < b.m_)) std::swap(a, b);
        const int ea = a.lsb_exponent(), eb = b.lsb_exponent();
        const int d = ea - eb;
        const u128 wa = static_cast<u128>(a.m_) << 63;
        u128 wb = static_cast<u128>(b.m_) << 63;
        bool sticky = false;
        if (d >= 128) {
            wb = 0;
            sticky = true;
        } else if (d > 0) {
            sticky = (wb & ((static_cast<u128>(1) << d) - 1)) != 0;
            wb >>= d;
        }
        if (a.negative() == b.negative()) return pack(a.negative(), wa + wb, ea - 63, sticky);
        if (wa == wb && !sticky) return from_bits(0, 0);  // x - x is +0
        // a - (wb + s) = (a - wb - 1) + (1 - s): the same sticky fraction.
        return pack(a.negative(), wa - wb - (sticky ? 1 : 0), ea - 63, sticky);
    }

    static constexpr x87_extended multiply(x87_extended a, x87_extended b) noexcept {
        if (a.is_nan() || b.is_nan()) return nan_of(a, b);
        const bool negative = a.negative() != b.negative();
        const std::uint16_t sign = negative ? 0x8000 : 0;
        if (a.is_inf() || b.is_inf()) {
            if (a.is_zero() || b.is_zero()) return default_nan();
            return from_bits(sign | kMaxExponent, kIntegerBit);
        }
        if (a.is_zero() || b.is_zero()) return from_bits(sign, 0);
        return pack(negative, static_cast<u128>(a.m_) * b.m_, a.lsb_exponent() + b.lsb_exponent(), false);
    }

    static constexpr x87_extended divide(x87_extended a, x87_extended b) noexcept {
        if (a.is_nan() || b.is_nan()) return nan_of(a, b);
        const bool negative = a.negative() != b.negative();
        const std::uint16_t sign = negative ? 0x8000 : 0;
        if (a.is_inf()) return b.is_inf() ? default_nan() : from_bits(sign | kMaxExponent, kIntegerBit);
        if (b.is_inf()) return from_bits(sign, 0);
        if (b.is_zero()) return a.is_zero() ? default_nan() : from_bits(sign | kMaxExponent, kIntegerBit);
        if (a.is_zero()) return from_bits(sign, 0);
        const auto [ma, ea] = a.normalized();
        const auto [mb, eb] = b.normalized();
        // (ma * 2^64) / mb lies in (2^63, 2^65); one more bit where it has
        // only 64, so that the rounding bit is a bit of the quotient.
        const u128 n = static_cast<u128>(ma) << 64;
        u128 q = n / mb, r = n % mb;
        int e = ea - eb - 64;
        if (!(q >> 64)) {
            r <<= 1;
            q = q << 1 | (r >= mb ? 1 : 0);
            if (r >= mb) r -= mb;
            --e;
        }
        return pack(negative, q, e, r != 0);
    }

    // floor(a) when down, else trunc(a).
    static constexpr x87_extended integral(x87_extended a, bool down) noexcept {
        if (a.is_nan()) return quiet(a);
        if (a.is_inf() || a.is_zero()) return a;
        const int e = a.lsb_exponent();
        if (e >= 0) return a;
        const bool up = down && a.negative();  // floor of a negative value moves away from zero
        if (e <= -64) return up ? from_double(-1.0) : from_bits(a.se_ & 0x8000, 0);
        const std::uint64_t fraction = a.m_ & ((std::uint64_t{1} << -e) - 1);
        const std::uint64_t whole = a.m_ - fraction;
        if (!up || fraction == 0) return whole == 0 ? from_bits(a.se_ & 0x8000, 0) : pack(a.negative(), whole, e, false);
        return pack(true, static_cast<u128>(whole) + (std::uint64_t{1} << -e), e, false);
    }

    // floor(sqrt(n)) and n - floor(sqrt(n))^2, for n below 2^128. At run
    // time from the double's root (within 2^12 of it), one Newton step
    // (then within 1) and an exact correction; in constant expressions
    // digit by digit.
    static constexpr std::uint64_t isqrt(u128 n, u128& rem) noexcept {
        if (!std::is_constant_evaluated()) {
            const double estimate = std::sqrt(static_cast<double>(n));
            u128 r = estimate >= 18446744073709551615.0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(estimate);
            if (r != 0) r = (r + n / r) / 2;
            if (r > ~std::uint64_t{0}) r = ~std::uint64_t{0};
            while (r * r > n) --r;
            rem = n - r * r;
            while (rem > 2 * r) {  // (r + 1)^2 <= n
                rem -= 2 * r + 1;
                ++r;
            }
            return static_cast<std::uint64_t>(r);
        }
        u128 root = 0, bit = static_cast<u128>(1) << 126;
        while (bit > n) bit >>= 2;
        while (bit != 0) {
            if (n >= root + bit) {
                n -= root + bit;
                root = (root >> 1) + bit;
            } else {
                root >>= 1;
            }
            bit >>= 2;
        }
        rem = n;
        return static_cast<std::uint64_t>(root);
    }
};

#if VEXAL_EXTENDED_IS_LONG_DOUBLE
using extended = long double;
inline extended ext_sqrt(extended x) noexcept { return sqrtl(x); }
inline extended ext_floor(extended x) noexcept { return floorl(x); }
inline extended ext_trunc(extended x) noexcept { return truncl(x); }
inline extended ext_fmod(extended x, extended y) noexcept { return fmodl(x, y); }
inline bool ext_isnan(extended x) noexcept { return std::isnan(x); }
#else
using extended = x87_extended;
constexpr extended ext_sqrt(extended x) noexcept { return x87_extended::sqrt(x); }
constexpr extended ext_floor(extended x) noexcept { return x87_extended::floor(x); }
constexpr extended ext_trunc(extended x) noexcept { return x87_extended::trunc(x); }
constexpr extended ext_fmod(extended x, extended y) noexcept { return x87_extended::fmod(x, y); }
constexpr bool ext_isnan(extended x) noexcept { return x.is_nan(); }
#endif

}  // namespace vx
