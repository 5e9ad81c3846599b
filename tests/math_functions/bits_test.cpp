// Bit operations and random numbers, in process. The random functions are
// also drawn from several threads at once (run under the thread sanitizer).
#include "numbers_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <set>
#include <thread>
#include <vector>

using vxtest::call;

namespace {

const int kMin = std::numeric_limits<int>::min();
const int kMax = std::numeric_limits<int>::max();

TEST(Bits, LogicalOperations) {
    // In bits, 12 is 1100 and 10 is 1010: and gives 1000, or 1110, xor 0110.
    EXPECT_EQ(call(f_bin_and, 12, 10), 8);
    EXPECT_EQ(call(f_bin_or, 12, 10), 14);
    EXPECT_EQ(call(f_bin_xor, 12, 10), 6);
    EXPECT_EQ(call(f_bin_and, -1, kMin), kMin);
    EXPECT_EQ(call(f_bin_not, 0), -1);
    EXPECT_EQ(call(f_bin_not, kMax), kMin);
}

TEST(Bits, ShiftCountsAreReducedToFiveBits) {
    // The count used is k & 31: 33 shifts by 1, -1 and kMax by 31, 32 and kMin by 0. Right shifts
    // copy the sign bit, so -8 >> 1 is -4 and kMin >> 31 is -1.
    struct { int a, k, shl, shr; } cases[] = {
        {1, 31, kMin, 0},   {1, 32, 1, 1},      {1, 33, 2, 0},     {-8, 1, -16, -4},
        {-1, 5, -32, -1},   {1, -1, kMin, 0},   {kMin, 31, 0, -1}, {kMin, kMin, kMin, kMin},
        {kMax, 1, -2, kMax / 2}, {5, kMax, kMin, 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(call(f_bin_shl, c.a, c.k), c.shl) << c.a << " << " << c.k;
        EXPECT_EQ(call(f_bin_shr, c.a, c.k), c.shr) << c.a << " >> " << c.k;
    }
}

TEST(Bits, SingleBits) {
    // Bits run from 0 to 31. Any other position gives -1, which cannot be mistaken for a cleared
    // bit.
    struct { int n, bit, get; } gets[] = {{5, 0, 1}, {5, 1, 0}, {-1, 31, 1}, {kMax, 31, 0},
                                          {5, 32, -1}, {5, -1, -1}, {5, kMin, -1}};
    for (auto& c : gets) EXPECT_EQ(call(r_getbit, c.n, c.bit), c.get) << c.n << ", " << c.bit;
    // A position outside 0 to 31, or a value other than 0 and 1, leaves n as it is. Clearing bit 1
    // of 7 turns 111 into 101, which is 5.
    struct { int n, bit, value, want; } sets[] = {{0, 31, 1, kMin}, {7, 1, 0, 5}, {7, 1, 2, 7},  {7, 40, 1, 7},
                                                  {7, -1, 1, 7},    {kMin, 31, 0, 0}, {0, 0, 1, 1}, {7, 3, -1, 7}};
    for (auto& c : sets) EXPECT_EQ(call(r_setbit, c.n, c.bit, c.value), c.want) << c.n << ", " << c.bit;
}

TEST(Random, DrawsStayInTheirRanges) {
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(call(intrandom, 3, 3), 3);
        EXPECT_EQ(call(getrandom, 0), 0);
        // The width 5 - 10 + 1 = -4 gives offsets from 0 down to -3, so 5 and 6 are not drawn.
        int v = *call(intrandom, 10, 5);  // a negative span: 7 to 10
        EXPECT_TRUE(v >= 7 && v <= 10) << v;
        seen.insert(*call(intrandom, 1, 6));
        // The upper end is high + 1, exclusive, so the bounds 0 and 0 still span a whole unit.
        double d = *call(doublerandom, 0, 0);
        EXPECT_TRUE(d >= 0.0 && d < 1.0) << d;
        double r = *call(f_rand);
        EXPECT_TRUE(r >= 0.0 && r <= 1.0) << r;
        int g = *call(getrandom, kMax);  // n + 1 does not wrap to a negative range
        EXPECT_GE(g, 0);
    }
    // With 2000 draws the chance of missing one of six values is negligible, so a gap means that
    // an end of the range is not reached.
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 5, 6}));
}

TEST(Random, DoubleRandomNeverReachesItsUpperEnd) {
    // With bounds near 2^31 the spacing of doubles is coarse enough for the
    // largest draws to round to high + 1 itself.
    for (int i = 0; i < 20000; ++i) {
        double d = *call(doublerandom, kMax - 1, kMax - 1);
        // ASSERT stops at the first bad draw instead of reporting up to 20000 of them.
        ASSERT_GE(d, static_cast<double>(kMax - 1));
        ASSERT_LT(d, static_cast<double>(kMax)) << d;
    }
    // A wrapped span (the whole integer range) draws only low.
    EXPECT_EQ(call(intrandom, kMin, kMax), kMin);
}

TEST(Random, ConcurrentFirstCallsAndDraws) {
    // Threads only count bad draws here, and the one expectation runs after they have ended. The
    // counter is atomic because eight threads may raise it at once.
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run; bad is
        // captured by reference and outlives them thanks to the joins below.
        threads.emplace_back([&bad, t] {
            for (int i = 0; i < 2000; ++i) {
                // Adding t staggers the threads: each of the four functions is the first call of
                // two threads, so first calls can coincide with each other and with other draws.
                switch ((t + i) % 4) {
                    case 0: { int v = *call(intrandom, -5, 5); if (v < -5 || v > 5) ++bad; break; }
                    case 1: { int v = *call(getrandom, 9); if (v < 0 || v > 9) ++bad; break; }
                    // Bounds 1 and 2 reach up to, but not including, 3. The negated form also
                    // counts a NaN as bad.
                    case 2: { double v = *call(doublerandom, 1, 2); if (!(v >= 1 && v < 3)) ++bad; break; }
                    default: { double v = *call(f_rand); if (!(v >= 0 && v <= 1)) ++bad; break; }
                }
            }
        });
    }
    // Joining has to come before the count is read, and destroying a thread that is still joinable
    // would end the program.
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
