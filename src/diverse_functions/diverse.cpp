// Small utilities: the library's version texts, an if-then-else callable
// from SQL, null replacement and cross sums of integers.
//
// The null-replacement functions are the only ones here for which SQL NULL
// is a value: they are declared so that the engine passes a null pointer,
// and they always answer.
#include "vexal/frame.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kVersion[] = "vexal 20101206";
constexpr char kVersionName[] = "Ra.Ravureva edition";
constexpr std::size_t kVersionMax = 30;

// ------------------------------------------------------------------- aif

// Where left stands against right; unordered when a number is NaN.
struct Order {
    bool less, equal, greater;
};

enum class Relation { eq, ne, lt, gt, le, ge, none };

struct Operator {
    const char* text;
    Relation relation;
};

constexpr Operator kOperators[] = {
    {"=", Relation::eq}, {"<>", Relation::ne}, {"<", Relation::lt},
    {">", Relation::gt}, {"<=", Relation::le}, {">=", Relation::ge},
};

Relation relation_of(const char* text) noexcept {
    for (const Operator& op : kOperators)
        if (std::strcmp(op.text, text) == 0) return op.relation;
    return Relation::none;
}

bool holds(Relation r, Order o) noexcept {
    switch (r) {
        case Relation::eq: return o.equal;
        case Relation::ne: return !o.equal;
        case Relation::lt: return o.less;
        case Relation::gt: return o.greater;
        case Relation::le: return o.less || o.equal;
        case Relation::ge: return o.greater || o.equal;
        case Relation::none: break;
    }
    return false;
}

// Text read as strtod reads it, rounded to single precision as a float
// store rounds it: beyond the largest float it becomes an infinity (the
// conversion itself would be undefined there).
float single_of(const char* text) noexcept {
    double d = std::strtod(text, nullptr);
    if (std::fabs(d) > FLT_MAX) {
        // Halfway between FLT_MAX and 2^128 rounds to the even 2^128 = inf.
        const double halfway = 0x1.ffffffp127;
        float nearest = std::fabs(d) >= halfway ? HUGE_VALF : FLT_MAX;
        return std::signbit(d) ? -nearest : nearest;
    }
    return static_cast<float>(d);
}

// The numeric operators compare the two values as floats, as they always
// have: values equal to single precision compare equal ('1.00000001' n= '1').
// Single precision is still finer than seven significant digits, so
// '1.0000001' is not '1': it rounds to the float 1 + 2^-23 (1.00000012),
// the nearest float to it, not to 1. The rule is kept exactly; a wider
// tolerance would change which rows every stored query selects.
bool compare(const char* left, const char* op, const char* right) noexcept {
    if (op[0] == 'n') {
        float a = single_of(left), b = single_of(right);
        return holds(relation_of(op + 1), Order{a < b, a == b, a > b});
    }
    int c = std::strcmp(left, right);  // bytes as unsigned characters
    return holds(relation_of(op), Order{c < 0, c == 0, c > 0});
}

const char* or_empty(const char* s) noexcept { return s ? s : ""; }

// ------------------------------------------------------------ cross sums
// Digits from the units upwards; 0 and negative numbers give 0.

template <class Step>
int fold_digits(int x, Step step) noexcept {
    int acc = 0;
    for (int position = 0; x > 0; x /= 10, ++position) acc = step(acc, x % 10, position);
    return acc;
}

int digit_sum(int x) noexcept {
    return fold_digits(x, [](int acc, int d, int) { return acc + d; });
}

}  // namespace

VX_EXPORT char* version() {
    return vx::text_result(kVersion, std::min(std::strlen(kVersion), kVersionMax));
}

VX_EXPORT char* versionname() { return vx::text_result(kVersionName); }

VX_EXPORT char* aif(const char* left, const char* op, const char* right, const char* then_text,
                    const char* else_text) {
    if (vx::any_null(left, op, right, then_text, else_text)) return nullptr;
    return vx::text_result(compare(left, op, right) ? then_text : else_text);
}

VX_EXPORT char* snvl(const char* a, const char* b) { return vx::text_result(a ? a : or_empty(b)); }

VX_EXPORT char* snvl2(const void* test, const char* a, const char* b) {
    return vx::text_result(test ? or_empty(a) : or_empty(b));
}

VX_EXPORT int* invl(const int* a, const int* b) { return vx::int_result(a ? *a : b ? *b : 0); }

VX_EXPORT int* invl2(const void* test, const int* a, const int* b) {
    const int* chosen = test ? a : b;
    return vx::int_result(chosen ? *chosen : 0);
}

VX_EXPORT double* dnvl(const double* a, const double* b) { return vx::double_result(a ? *a : b ? *b : 0.0); }

VX_EXPORT double* dnvl2(const void* test, const double* a, const double* b) {
    const double* chosen = test ? a : b;
    return vx::double_result(chosen ? *chosen : 0.0);
}

VX_EXPORT int* crosssum(const int* x) {
    if (vx::any_null(x)) return nullptr;
    return vx::int_result(digit_sum(*x));
}

VX_EXPORT int* crossdiff(const int* x) {
    if (vx::any_null(x)) return nullptr;
    return vx::int_result(fold_digits(*x, [](int acc, int d, int pos) { return pos % 2 == 0 ? acc + d : acc - d; }));
}

VX_EXPORT int* weightcrosssum(const int* x) {
    if (vx::any_null(x)) return nullptr;
    return vx::int_result(fold_digits(*x, [](int acc, int d, int pos) { return acc + d * (pos + 1); }));
}

VX_EXPORT int* iteratecrosssum(const int* x) {
    if (vx::any_null(x)) return nullptr;
    int v = digit_sum(*x);
    while (v > 9) v = digit_sum(v);
    return vx::int_result(v);
}
