// The software model of x87 extended arithmetic (vx::x87_extended).
//
// On x86 it is compared with the hardware operation by operation: random
// operands of every class (normal, subnormal, zero, infinity, NaN, both
// signs), operands whose exact results fall on a tie of the 64-bit rounding
// or of the rounding to double (normal and subnormal doubles), results near
// the limits of the double range and of the extended one. On every
// processor a digest of the model's results over a fixed sequence of
// operations must equal the one the x86 hardware gives (checked there
// against the hardware first), so an arm64 build computes what x86 does.
#include "vexal/extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

using vx::x87_extended;

namespace {

constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

[[maybe_unused]] std::string show(x87_extended x) {
    char b[64];
    std::snprintf(b, sizeof b, "%04x:%016llx", x.sign_exponent(), static_cast<unsigned long long>(x.significand()));
    return b;
}
[[maybe_unused]] bool same(x87_extended a, x87_extended b) {
    return a.sign_exponent() == b.sign_exponent() && a.significand() == b.significand();
}

// Operands: every class, with significands of all widths (few bits give
// exact products and ties), exponents anywhere or near the double limits.
// Each draw is a statement of its own: the order in which a call's
// arguments are evaluated differs between compilers' targets, and the
// sequence must be the same on every processor.
class Operands {
public:
    explicit Operands(std::uint64_t seed) : rng_(seed) {}
    std::uint64_t bits() { return rng_(); }

    std::uint64_t significand() {
        std::uint64_t m = rng_() | kTop;
        switch (rng_() % 4) {
            case 0: return m & ~((std::uint64_t{1} << (rng_() % 64)) - 1);  // few bits
            case 1: return m | ((std::uint64_t{1} << (rng_() % 64)) - 1);   // many ones
            default: return m;
        }
    }
    int exponent() {
        switch (rng_() % 8) {
            case 0: return 16383 - 1022 - static_cast<int>(rng_() % 80);  // the double's subnormals
            case 1: return 16383 + 1000 + static_cast<int>(rng_() % 30);  // the double's largest
            case 2: return 1 + static_cast<int>(rng_() % 70);             // the extended's smallest
            case 3: return 0x7ffe - static_cast<int>(rng_() % 70);        // the extended's largest
            case 4:
            case 5: return 16383 + static_cast<int>(rng_() % 128) - 64;   // around 1
            default: return 1 + static_cast<int>(rng_() % 0x7ffe);
        }
    }
    x87_extended any() {
        const std::uint16_t sign = (rng_() & 1) ? 0x8000 : 0;
        switch (rng_() % 32) {
            case 0: return x87_extended::from_bits(sign, 0);
            case 1: return x87_extended::from_bits(sign | 0x7fff, kTop);
            case 2: return x87_extended::from_bits(sign | 0x7fff, kTop | (std::uint64_t{1} << 62) | (rng_() >> 2));
            case 3:
            case 4: {  // subnormal
                const std::uint64_t m = significand();
                return x87_extended::from_bits(sign, m >> (1 + rng_() % 63));
            }
            default: {
                const int e = exponent();
                return x87_extended::from_bits(static_cast<std::uint16_t>(sign | e), significand());
            }
        }
    }
    // A second operand within a few dozen binades of the first, where sums
    // and differences round (and cancel), or any operand.
    x87_extended near(x87_extended a) {
        const int e = a.sign_exponent() & 0x7fff;
        if (e == 0 || e == 0x7fff || rng_() % 3 == 0) return any();
        int eb = e + static_cast<int>(rng_() % 140) - 70;
        eb = eb < 1 ? 1 : eb > 0x7ffe ? 0x7ffe : eb;
        const std::uint16_t sign = (rng_() & 1) ? 0x8000 : 0;
        return x87_extended::from_bits(static_cast<std::uint16_t>(sign | eb), significand());
    }
    // A double of random bits, or one with a short significand.
    double any_double() {
        std::uint64_t b = rng_();
        if (rng_() % 2) b &= ~((std::uint64_t{1} << (rng_() % 53)) - 1);
        double d;
        std::memcpy(&d, &b, sizeof d);
        return d;
    }

private:
    std::mt19937_64 rng_;
};

// An extended value whose rounding to double is a tie (or one unit of the
// extended format from it), for normal and subnormal doubles alike.
x87_extended double_tie(Operands& o) {
    int e = 16383 - 1022 + static_cast<int>(o.bits() % 100) - 80;
    if (o.bits() % 2) e += 2045;
    // Bits of the 64 that a double of this binade drops.
    int drop = 11 + (e < 16383 - 1022 ? 16383 - 1022 - e : 0);
    if (drop > 64) drop = 64;
    std::uint64_t m = (o.bits() | kTop);
    if (drop < 64) m &= ~((std::uint64_t{1} << drop) - 1);
    else m = 0;
    m |= std::uint64_t{1} << (drop - 1);
    if (drop == 64) m |= kTop;  // the half of the smallest subnormal's unit, itself normal
    switch (o.bits() % 3) {
        case 0: ++m; break;
        case 1: --m; break;
        default: break;
    }
    m |= kTop;
    const std::uint16_t sign = o.bits() % 2 ? 0x8000 : 0;
    return x87_extended::from_bits(static_cast<std::uint16_t>(sign | e), m);
}

// Two operands whose exact product has one bit more than 64, that bit set:
// a tie of the 64-bit rounding (about half of them).
std::pair<x87_extended, x87_extended> product_tie(Operands& o) {
    const std::uint64_t a = (o.bits() >> 31) | (std::uint64_t{1} << 32) | 1;  // 33 bits, odd
    const std::uint64_t b = (o.bits() >> 32) | (std::uint64_t{1} << 31) | 1;  // 32 bits, odd
    const int ea = 16383 + static_cast<int>(o.bits() % 64) - 32, eb = 16383 + static_cast<int>(o.bits() % 64) - 32;
    return {x87_extended::from_bits(static_cast<std::uint16_t>(ea), a << 31),
            x87_extended::from_bits(static_cast<std::uint16_t>((o.bits() % 2 ? 0x8000 : 0) | eb), b << 32)};
}

// Two operands whose sum falls on (or next to) a tie of the 64-bit rounding:
// the second is half a unit of the first's last place, give or take.
std::pair<x87_extended, x87_extended> sum_tie(Operands& o) {
    const int e = 1 + static_cast<int>(o.bits() % 0x7ffd);
    const std::uint16_t sa = o.bits() % 2 ? 0x8000 : 0;
    const x87_extended a = x87_extended::from_bits(static_cast<std::uint16_t>(sa | e), o.bits() | kTop);
    const int eb = e - 64 - static_cast<int>(o.bits() % 3);
    std::uint64_t mb = kTop;
    if (o.bits() % 2) mb |= o.bits() >> 1;
    const std::uint16_t sb = o.bits() % 2 ? 0x8000 : 0;
    if (eb < 1) return {a, x87_extended::from_bits(sb, mb >> (1 - eb > 63 ? 63 : 1 - eb))};
    return {a, x87_extended::from_bits(static_cast<std::uint16_t>(sb | eb), mb)};
}

// The operations the differential test and the digest run on a pair.
using ModelOp = x87_extended (*)(x87_extended, x87_extended);
enum { kAdd, kSub, kMul, kDiv, kSqrt, kFloor, kTrunc, kFmod, kParity, kThroughDouble, kOps };
const ModelOp kModel[kOps] = {
    [](x87_extended a, x87_extended b) { return a + b; },
    [](x87_extended a, x87_extended b) { return a - b; },
    [](x87_extended a, x87_extended b) { return a * b; },
    [](x87_extended a, x87_extended b) { return a / b; },
    [](x87_extended a, x87_extended) { return x87_extended::sqrt(a); },
    [](x87_extended a, x87_extended) { return x87_extended::floor(a); },
    [](x87_extended a, x87_extended) { return x87_extended::trunc(a); },
    [](x87_extended a, x87_extended b) { return x87_extended::fmod(a, b); },
    // The library's parity test of an integral value.
    [](x87_extended a, x87_extended) { return x87_extended::fmod(x87_extended::floor(a), 2.0); },
    [](x87_extended a, x87_extended) { return x87_extended(static_cast<double>(a)); },
};

// A fixed sequence of operations on random pairs and on ties; visit(op, a,
// b, result) sees each.
template <class Visit>
void sequence(std::uint64_t seed, int count, Visit visit) {
    Operands o(seed);
    for (int i = 0; i < count; ++i) {
        const x87_extended a = o.any(), b = o.near(a);
        for (int op = 0; op < kOps; ++op) visit(op, a, b, kModel[op](a, b));
        const auto [c, d] = product_tie(o);
        visit(kMul, c, d, c * d);
        const auto [s, t] = sum_tie(o);
        visit(kAdd, s, t, s + t);
        visit(kSub, s, t, s - t);
        const x87_extended u = double_tie(o);
        visit(kThroughDouble, u, u, x87_extended(static_cast<double>(u)));
    }
}

// The model's results over that sequence, folded into one number (FNV-1a
// over the encodings): the same on every processor.
std::uint64_t digest(int count) {
    std::uint64_t h = 14695981039346656037u;
    sequence(20270102, count, [&h](int, x87_extended, x87_extended, x87_extended r) {
        std::uint64_t v = r.significand() ^ (std::uint64_t{r.sign_exponent()} << 48);
        for (int i = 0; i < 8; ++i, v >>= 8) h = (h ^ (v & 0xff)) * 1099511628211u;
    });
    return h;
}
constexpr int kDigestCount = 200000;
// What x86's x87 gives for that sequence (the differential test below
// checks that the hardware agrees with the model on every one of them).
constexpr std::uint64_t kDigest = 10688293658819947156u;

TEST(Extended, DigestIsTheHardwares) { EXPECT_EQ(digest(kDigestCount), kDigest); }

// Constant expressions: the library's constants are formed at compile time.
static_assert(x87_extended(1.0) / 2147483648.0 == x87_extended(0x1p-31));
static_assert(x87_extended(0.1) * 10 != 1.0);
static_assert(static_cast<double>(x87_extended(1.0) / 3.0) == 1.0 / 3.0);
static_assert(static_cast<int>(x87_extended(-2.75)) == -2);
static_assert(static_cast<long long>(x87_extended(9007199254740993LL)) == 9007199254740993LL);

TEST(Extended, IntegerConversions) {
    EXPECT_EQ(static_cast<int>(x87_extended(2147483647.75)), 2147483647);
    EXPECT_EQ(static_cast<int>(x87_extended(-2147483648.5)), -2147483647 - 1);
    // Outside the type, and NaN: the x87's "integer indefinite".
    EXPECT_EQ(static_cast<int>(x87_extended(2147483648.0)), -2147483647 - 1);
    EXPECT_EQ(static_cast<int>(x87_extended(0.0) / 0.0), -2147483647 - 1);
    EXPECT_EQ(static_cast<std::uint32_t>(x87_extended(4294967295.5)), 4294967295u);
    EXPECT_EQ(static_cast<std::int64_t>(x87_extended(-9223372036854775807LL - 1)), -9223372036854775807LL - 1);
    EXPECT_EQ(x87_extended(std::uint64_t{18446744073709551615u}).significand(), 18446744073709551615u);
}

#if defined(__x86_64__) || defined(__i386__)

long double hw(x87_extended x) {
    unsigned char b[sizeof(long double)] = {};
    const std::uint64_t m = x.significand();
    const std::uint16_t se = x.sign_exponent();
    std::memcpy(b, &m, 8);
    std::memcpy(b + 8, &se, 2);
    long double r;
    std::memcpy(&r, b, sizeof r);
    return r;
}
x87_extended model(long double v) {
    unsigned char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    std::uint64_t m;
    std::uint16_t se;
    std::memcpy(&m, b, 8);
    std::memcpy(&se, b + 8, 2);
    return x87_extended::from_bits(se, m);
}

using HardwareOp = long double (*)(long double, long double);
const HardwareOp kHardware[kOps] = {
    [](long double x, long double y) { return x + y; },
    [](long double x, long double y) { return x - y; },
    [](long double x, long double y) { return x * y; },
    [](long double x, long double y) { return x / y; },
    [](long double x, long double) { return sqrtl(x); },
    [](long double x, long double) { return floorl(x); },
    [](long double x, long double) { return truncl(x); },
    [](long double x, long double y) { return fmodl(x, y); },
    [](long double x, long double) { return fmodl(floorl(x), 2.0L); },
    [](long double x, long double) { return static_cast<long double>(static_cast<double>(x)); },
};
const char* const kNames[kOps] = {"+", "-", "*", "/", "sqrt", "floor", "trunc", "fmod", "parity", "through double"};

// Every operation of the sequence through the hardware and the model.
void compare(std::uint64_t seed, int count) {
    int failures = 0;
    sequence(seed, count, [&failures](int op, x87_extended a, x87_extended b, x87_extended m) {
        const x87_extended h = model(kHardware[op](hw(a), hw(b)));
        if (!same(h, m) && ++failures <= 20) {
            ADD_FAILURE() << kNames[op] << " of " << show(a) << ", " << show(b) << ": hardware " << show(h)
                          << ", model " << show(m);
        }
    });
    EXPECT_EQ(failures, 0);
}

constexpr int kRandom = 1 << 20;

// About 14 million operations; the digest's sequence among them, so that its
// constant is the x87's.
TEST(ExtendedHardware, RandomOperandsAndTies) { compare(1, kRandom); }
TEST(ExtendedHardware, DigestSequence) { compare(20270102, kDigestCount); }

// One operation's result, the hardware's against the model's.
#define EXPECT_OP(hw_expr, model_expr, a, b)                                                                  \
    do {                                                                                                      \
        const x87_extended h_ = model(hw_expr), m_ = (model_expr);                                            \
        if (!same(h_, m_) && ++failures <= 20) {                                                              \
            ADD_FAILURE() << #model_expr << " of " << show(a) << ", " << show(b) << ": hardware " << show(h_) \
                          << ", model " << show(m_);                                                          \
        }                                                                                                     \
    } while (0)

// Products and quotients of doubles as the library forms them, then stored
// as doubles: the double rounding of the exact result through 64 bits.
TEST(ExtendedHardware, DoubleOperandsAndDoubleResults) {
    Operands o(3);
    int failures = 0;
    for (int i = 0; i < kRandom; ++i) {
        const double p = o.any_double(), q = o.any_double();
        const x87_extended a = p, b = q;
        const long double x = p, y = q;
        EXPECT_OP(x, a, a, b);
        EXPECT_OP(x * y, a * b, a, b);
        EXPECT_OP(x / y, a / b, a, b);
        EXPECT_OP(x + y, a + b, a, b);
        const double hd[] = {static_cast<double>(x * y), static_cast<double>(x / y), static_cast<double>(x + y)};
        const double md[] = {static_cast<double>(a * b), static_cast<double>(a / b), static_cast<double>(a + b)};
        for (int k = 0; k < 3; ++k) {
            if (std::memcmp(&hd[k], &md[k], sizeof(double)) != 0) {
                ADD_FAILURE() << "double result " << k << " of " << p << ", " << q << ": hardware " << hd[k]
                              << ", model " << md[k];
                if (++failures > 20) return;
            }
        }
    }
    // Any extended value stored as a double.
    for (int i = 0; i < kRandom; ++i) {
        const x87_extended a = o.any();
        const double hd = static_cast<double>(hw(a)), md = static_cast<double>(a);
        if (std::memcmp(&hd, &md, sizeof hd) != 0) {
            ADD_FAILURE() << "to double of " << show(a) << ": hardware " << hd << ", model " << md;
            if (++failures > 20) return;
        }
    }
}

// Perfect squares and their neighbours, whose roots are exact or next to it.
TEST(ExtendedHardware, SquareRootsNearExact) {
    Operands o(4);
    int failures = 0;
    for (int i = 0; i < kRandom; ++i) {
        const std::uint64_t r = o.bits() >> 32 | 1;
        const std::uint64_t near_square = r * r + (o.bits() % 3) - 1;
        const x87_extended sq = x87_extended(near_square) * (o.bits() % 2 ? 4.0 : 0.25);
        const x87_extended h = model(sqrtl(hw(sq))), m = x87_extended::sqrt(sq);
        if (!same(h, m) && ++failures <= 20) {
            ADD_FAILURE() << "sqrt of " << show(sq) << ": hardware " << show(h) << ", model " << show(m);
        }
    }
}

TEST(ExtendedHardware, Conversions) {
    Operands o(5);
    int failures = 0;
    for (int i = 0; i < kRandom; ++i) {
        const double d = o.any_double();
        EXPECT_OP(static_cast<long double>(d), x87_extended(d), x87_extended(d), x87_extended());
        const auto i32 = static_cast<std::int32_t>(o.bits());
        const std::uint64_t wide = o.bits();
        const auto i64 = static_cast<std::int64_t>(wide >> (o.bits() % 64));
        const auto u32 = static_cast<std::uint32_t>(o.bits());
        EXPECT_OP(static_cast<long double>(i32), x87_extended(i32), x87_extended(), x87_extended());
        EXPECT_OP(static_cast<long double>(i64), x87_extended(i64), x87_extended(), x87_extended());
        EXPECT_OP(static_cast<long double>(-i64), x87_extended(-i64), x87_extended(), x87_extended());
        EXPECT_OP(static_cast<long double>(u32), x87_extended(u32), x87_extended(), x87_extended());
        // Truncation to integers, inside their ranges.
        const x87_extended v = x87_extended(i64) / x87_extended(static_cast<double>(1 + o.bits() % 1000));
        const long double hv = hw(v);
        EXPECT_EQ(static_cast<std::int64_t>(v), static_cast<std::int64_t>(hv)) << show(v);
        const x87_extended w = x87_extended(i32) + x87_extended(0.5) * x87_extended(static_cast<double>(o.bits() % 3));
        if (w < 2147483647.0 && w > -2147483648.0) {
            EXPECT_EQ(static_cast<int>(w), static_cast<int>(hw(w))) << show(w);
        }
    }
}

#endif

}  // namespace
