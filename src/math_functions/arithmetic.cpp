// Arithmetic, comparison and elementary functions.
//
// None of these raises an error. Integer division by zero answers 0; the
// floating-point functions follow IEEE 754 as the maths library delivers it,
// so a pole or a domain error comes back as an infinity or NaN (which the
// engine itself then refuses with an error of its own). Intermediates are
// formed in extended precision (`vx::extended`) where the functions always
// formed them so, and stored as doubles.
#include "vexal/math_functions.h"

#include <cmath>
#include <limits>

namespace {

constexpr int kIntMin = std::numeric_limits<int>::min();

// The one quotient that does not fit in 32 bits, -2147483648 / -1, is
// answered as the wrap-around of two's complement (-2147483648, the value
// integerabs gives for it too); its remainder is 0.
int quotient(int a, int b) noexcept { return (a == kIntMin && b == -1) ? kIntMin : a / b; }
int remainder_of(int a, int b) noexcept { return b == -1 ? 0 : a % b; }

}  // namespace

VX_EXPORT double* doubleabs(const double* x) {
    if (vx::any_null(x)) return nullptr;
    return vx::double_result(*x < 0 ? -*x : *x);  // -0.0 and NaN pass unchanged
}

VX_EXPORT int* integerabs(const int* n) {
    if (vx::any_null(n)) return nullptr;
    return vx::int_result(*n < 0 ? vx::wrap_neg(*n) : *n);
}

// Unordered pairs (a NaN on either side) give b in both.
VX_EXPORT double* maxnum(const double* a, const double* b) {
    if (vx::any_null(a, b)) return nullptr;
    return vx::double_result(*a >= *b ? *a : *b);
}

VX_EXPORT double* minnum(const double* a, const double* b) {
    if (vx::any_null(a, b)) return nullptr;
    return vx::double_result(*b >= *a ? *a : *b);
}

VX_EXPORT int* modulo(const int* a, const int* b) {
    if (vx::any_null(a, b)) return nullptr;
    return vx::int_result(*b == 0 ? 0 : remainder_of(*a, *b));
}

VX_EXPORT int* isdivisibleby(const int* a, const int* b) {
    if (vx::any_null(a, b)) return nullptr;
    return vx::int_result(*b != 0 && remainder_of(*a, *b) == 0 ? 1 : 0);
}

VX_EXPORT int* r_div(const int* a, const int* b) {
    if (vx::any_null(a, b)) return nullptr;
    return vx::int_result(*b == 0 ? 0 : quotient(*a, *b));
}

VX_EXPORT int* evenodd(const int* n) {
    if (vx::any_null(n)) return nullptr;
    return vx::int_result((static_cast<unsigned>(*n) & 1u) == 0 ? 1 : 0);
}

// 0! and negative n are 0, not 1, as they have always been.
VX_EXPORT double* fact(const int* n) {
    if (vx::any_null(n)) return nullptr;
    if (*n < 1 || *n > 100) return vx::double_result(0.0);
    vx::extended p = 1.0;
    for (int i = 2; i <= *n; ++i) p *= i;
    return vx::double_result(static_cast<double>(p));
}

VX_EXPORT int* equalfloat(const double* a, const double* b) {
    if (vx::any_null(a, b)) return nullptr;
    return vx::int_result(*a == *b ? 1 : 0);
}

VX_EXPORT int* equalinteger(const int* a, const int* b) {
    if (vx::any_null(a, b)) return nullptr;
    return vx::int_result(*a == *b ? 1 : 0);
}

// NaN has no sign to report: 0, like a zero.
VX_EXPORT int* f_sign(const double* x) {
    if (vx::any_null(x)) return nullptr;
    return vx::int_result(*x > 0 ? 1 : *x < 0 ? -1 : 0);
}

// For a negative or NaN argument the maths library's sqrt gives the NaN, so
// that it records the domain error as it usually does.
VX_EXPORT double* f_sqrt(const double* x) {
    if (vx::any_null(x)) return nullptr;
    double r = static_cast<double>(vx::ext_sqrt(*x));
    if (std::isnan(r)) r = std::sqrt(*x);
    return vx::double_result(r);
}

VX_EXPORT double* f_ln(const double* x) {
    if (vx::any_null(x)) return nullptr;
    return vx::double_result(std::log(*x));
}

// log(x) is stored as a double before the extended division.
VX_EXPORT double* f_log(const double* x, const double* base) {
    if (vx::any_null(x, base)) return nullptr;
    double lx = std::log(*x);
    return vx::double_result(static_cast<double>(vx::extended(lx) / std::log(*base)));
}

VX_EXPORT double* f_log10(const double* x) {
    if (vx::any_null(x)) return nullptr;
    return vx::double_result(std::log10(*x));
}

VX_EXPORT double* f_power(const double* x, const double* y) {
    if (vx::any_null(x, y)) return nullptr;
    return vx::double_result(std::pow(*x, *y));
}

VX_EXPORT double* f_exp(const double* x) {
    if (vx::any_null(x)) return nullptr;
    return vx::double_result(std::exp(*x));
}

// Integral values as doubles, so values beyond the 32-bit range come back
// exactly.
VX_EXPORT double* f_floor(const double* x) {
    if (vx::any_null(x)) return nullptr;
    return vx::double_result(std::floor(*x));
}

VX_EXPORT double* f_ceiling(const double* x) {
    if (vx::any_null(x)) return nullptr;
    return vx::double_result(std::ceil(*x));
}

// The fractional part carries the sign of x; a zero of either sign gives
// +0.0. NaN, which is neither positive, negative nor zero, gives NaN, and so
// do the infinities, as the subtraction inf - inf has it.
VX_EXPORT double* f_frac(const double* x) {
    if (vx::any_null(x)) return nullptr;
    double v = *x, r;
    if (v > 0) {
        double fl = std::floor(v);
        r = v - fl;
    } else if (v < 0) {
        double cl = std::ceil(v);
        r = v - cl;
    } else if (v == 0) {
        r = 0.0;
    } else {
        r = v;  // NaN
    }
    return vx::double_result(r);
}

VX_EXPORT double* r_z(const double* x) {
    if (vx::any_null(x)) return nullptr;
    return vx::double_result(*x);
}

// The substitute replaces a division by a zero of either sign, not by NaN.
VX_EXPORT double* r_dividezero(const double* a, const double* b, const double* substitute) {
    if (vx::any_null(a, b, substitute)) return nullptr;
    if (*b == 0) return vx::double_result(*substitute);
    return vx::double_result(static_cast<double>(vx::extended(*a) / *b));
}
