// Version texts, aif, null replacement and cross sums.
#include "udf_results.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

extern "C" {
// These declarations have to be kept in step with the library by hand: C linkage carries no
// parameter types, so a mismatch would still link. Arguments travel as pointers, and a null
// pointer stands for SQL NULL.
char* version();
char* versionname();
char* aif(const char*, const char*, const char*, const char*, const char*);
char* snvl(const char*, const char*);
// The test argument is a void pointer because only its being null matters. The cases below pass a
// text, an int and a double through such parameters.
char* snvl2(const void*, const char*, const char*);
int* invl(const int*, const int*);
int* invl2(const void*, const int*, const int*);
double* dnvl(const double*, const double*);
double* dnvl2(const void*, const double*, const double*);
int* crosssum(const int*);
int* crossdiff(const int*);
int* weightcrosssum(const int*);
int* iteratecrosssum(const int*);
}

namespace {

using vxtest::take;
using vxtest::take_text;

// Reduces aif to the outcome of its comparison. A null result becomes "NULL", which differs from
// both "yes" and "no" and so shows up in a failing case.
std::string choose(const char* left, const char* op, const char* right) {
    return take_text(aif(left, op, right, "yes", "no")).value_or("NULL");
}

TEST(Diverse, Version) {
    EXPECT_EQ(take_text(version()), "vexal 20101206");
    EXPECT_EQ(take_text(versionname()), "Ra.Ravureva edition");
}

TEST(Diverse, AifOperators) {
    // Operators have to match exactly. An unknown one such as "==", " =", "N=" or a lone "n"
    // yields the last argument, not null, so those rows expect "no" although both sides are equal.
    // In the rounding rows, floats above 2^24 are 2 apart: 16777217 is a tie that goes to
    // 16777216, while 16777219 goes to 16777220 and so differs from 16777218.
    const struct { const char* left; const char* op; const char* right; const char* expected; } cases[] = {
        {"10", "n<", "9", "no"},   {"10", "<", "9", "yes"},  // numbers against text order
        // Both sides rounded to single precision: values that round to the
        // same float are equal, neighbouring floats are not (1.0000001 is
        // nearer 1 + 2^-23 than 1).
        {"1.00000001", "n=", "1", "yes"}, {"16777217", "n=", "16777216", "yes"},
        {"16777219", "n=", "16777218", "no"}, {"1.0000001", "n=", "1", "no"},
        {"1.0000001", "n>", "1", "yes"},
        {"a", "==", "a", "no"},    {"a", " =", "a", "no"},   {"a", "= ", "a", "no"},
        {"a", "n", "a", "no"},     {"a", "", "a", "no"},     {"a", "N=", "a", "no"},
        {"a", "=", "a", "yes"},    {"a", "<>", "b", "yes"},  {"a", "<>", "a", "no"},
        {"a", "<", "b", "yes"},    {"b", ">", "a", "yes"},   {"a", "<=", "a", "yes"},
        {"a", ">=", "b", "no"},    {"\xe4", ">", "z", "yes"},  // bytes compare unsigned
        {"", "<", "a", "yes"},
        {"  2.5e1xyz", "n=", "25", "yes"},                   // strtod: blanks skipped, longest prefix
        {"abc", "n=", "0", "yes"},                           // no number reads as 0
        {"-3", "n<", "2", "yes"},  {"2", "n>", "-3", "yes"}, {"2", "n<=", "2", "yes"},
        {"2", "n>=", "3", "no"},   {"2", "n<>", "3", "yes"},
        // NaN: only n<> holds.
        {"nan", "n<>", "nan", "yes"}, {"nan", "n=", "nan", "no"}, {"nan", "n<", "1", "no"},
        {"nan", "n>=", "1", "no"},
        // Beyond the float range: infinities, and no undefined conversion.
        {"1e39", "n=", "1e300", "yes"}, {"-1e39", "n<", "-3.4e38", "yes"},
        {"3.4028235e38", "n=", "3.40282356e38", "yes"},
    };
    for (const auto& c : cases) EXPECT_EQ(choose(c.left, c.op, c.right), c.expected) << c.left << ' ' << c.op << ' ' << c.right;
}

TEST(Diverse, AifCopiesWholeAndNulls) {
    // 32767 bytes is the longest text aif returns, so this one has to come back uncut.
    std::string big(32767, 'x');
    std::string nines(32767, '9');  // beyond every float: infinity on both sides
    EXPECT_EQ(choose(nines.c_str(), "n=", "1e39"), "yes");
    // Compared as text, 'x' (0x78) is above '9' (0x39) at the first byte, so the lengths play no
    // part.
    EXPECT_EQ(choose(big.c_str(), "<", nines.c_str()), "no");
    EXPECT_EQ(take_text(aif("a", "=", "a", big.c_str(), "")), big);
    // The input has 32769 bytes; the last two, "yz", are dropped and the rest equals big.
    EXPECT_EQ(take_text(aif("a", "=", "a", (big + "yz").c_str(), "")), big);  // cut at the longest text
    // A null in any of the five positions makes the result null. That includes the branch that is
    // not chosen: the last of these calls compares equal and would pick "y", yet its null fifth
    // argument still decides.
    EXPECT_EQ(aif(nullptr, "=", "a", "y", "n"), nullptr);
    EXPECT_EQ(aif("a", nullptr, "a", "y", "n"), nullptr);
    EXPECT_EQ(aif("a", "=", nullptr, "y", "n"), nullptr);
    EXPECT_EQ(aif("a", "=", "a", nullptr, "n"), nullptr);
    EXPECT_EQ(aif("a", "=", "a", "y", nullptr), nullptr);
}

TEST(Diverse, NullReplacement) {
    int one = 1, two = 2;
    // Both values are exact in binary, so the results can be compared with plain equality.
    double half = 0.5, quarter = 0.25;
    EXPECT_EQ(take_text(snvl("a", "b")), "a");
    EXPECT_EQ(take_text(snvl(nullptr, "b")), "b");
    EXPECT_EQ(take_text(snvl(nullptr, nullptr)), "");
    EXPECT_EQ(take_text(snvl("", "b")), "");  // the empty text is not NULL
    EXPECT_EQ(take_text(snvl2("t", "a", "b")), "a");
    // The replacement is picked by the test argument alone. A null pick gives the empty text, or 0
    // in the number functions, and the other argument is not tried.
    EXPECT_EQ(take_text(snvl2("t", nullptr, "b")), "");
    EXPECT_EQ(take_text(snvl2(nullptr, "a", "b")), "b");
    EXPECT_EQ(take_text(snvl2(nullptr, "x", nullptr)), "");
    EXPECT_EQ(take(invl(&one, &two)), 1);
    EXPECT_EQ(take(invl(nullptr, &two)), 2);
    EXPECT_EQ(take(invl(nullptr, nullptr)), 0);
    EXPECT_EQ(take(invl2(&one, &one, &two)), 1);
    EXPECT_EQ(take(invl2(&one, nullptr, &two)), 0);
    EXPECT_EQ(take(invl2(nullptr, &one, &two)), 2);
    EXPECT_EQ(take(invl2(nullptr, &one, nullptr)), 0);
    EXPECT_EQ(take(dnvl(&half, &quarter)), 0.5);
    EXPECT_EQ(take(dnvl(nullptr, &quarter)), 0.25);
    EXPECT_EQ(take(dnvl(nullptr, nullptr)), 0.0);
    // A pointer to an empty text is not null, so it counts as a value and selects the second
    // argument.
    EXPECT_EQ(take(dnvl2("", &half, &quarter)), 0.5);
    EXPECT_EQ(take(dnvl2(&half, nullptr, &quarter)), 0.0);
    EXPECT_EQ(take(dnvl2(nullptr, &half, &quarter)), 0.25);
    EXPECT_EQ(take(dnvl2(nullptr, &half, nullptr)), 0.0);
}

TEST(Diverse, CrossSums) {
    // Digits are counted from the right. For 1234 the sum is 4+3+2+1 = 10, the alternating sum
    // 4-3+2-1 = 2, the weighted sum 4*1+3*2+2*3+1*4 = 20, and the root repeats the sum until one
    // digit is left: 10, then 1. The alternating sum can be negative, as 0-1 = -1 for 10 shows.
    // Negative input gives 0 in all four, which also covers INT_MIN, whose absolute value does not
    // fit an int.
    const struct { int x, sum, diff, weighted, root; } cases[] = {
        {1234, 10, 2, 20, 1},
        {99999, 45, 9, 135, 9},
        {0, 0, 0, 0, 0},
        {-15, 0, 0, 0, 0},
        {INT_MIN, 0, 0, 0, 0},
        {7, 7, 7, 7, 7},
        {10, 1, -1, 2, 1},
        {INT_MAX, 46, 12, 219, 1},  // 2147483647
        {999999999, 81, 9, 405, 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(take(crosssum(&c.x)), c.sum) << c.x;
        EXPECT_EQ(take(crossdiff(&c.x)), c.diff) << c.x;
        EXPECT_EQ(take(weightcrosssum(&c.x)), c.weighted) << c.x;
        EXPECT_EQ(take(iteratecrosssum(&c.x)), c.root) << c.x;
    }
    // Null stays null here; unlike the replacement functions, these do not turn it into 0.
    EXPECT_EQ(crosssum(nullptr), nullptr);
    EXPECT_EQ(crossdiff(nullptr), nullptr);
    EXPECT_EQ(weightcrosssum(nullptr), nullptr);
    EXPECT_EQ(iteratecrosssum(nullptr), nullptr);
}

}  // namespace
