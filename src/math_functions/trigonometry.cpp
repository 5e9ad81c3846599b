// Trigonometric and hyperbolic functions, in radians and in degrees.
//
// The radian functions hand their argument straight to the maths library.
// The degree functions convert with pi as the double nearest to it, in
// extended precision, so tan_deg(90) is about 1.633e16 rather than infinite
// and sin_deg(30) is 0.49999999999999994. The inverse hyperbolic functions
// are computed from logarithms and square roots.
//
// Arguments outside the real domain of the arc sine, the arc cosine, the
// hyperbolic cotangent and the inverse hyperbolic functions give SQL NULL;
// everything else follows IEEE arithmetic (a pole gives an infinity).
//
// The arc cotangent is the inverse of the cotangent, pi/2 - atan(x), with
// values in (0, pi) (0 to 180 degrees): continuous, arccot(0) = pi/2, and
// cot(arccot(x)) = x for every x. The reciprocal of the arc tangent, which
// these two functions once returned, is not an arc cotangent at all
// (1 / atan(1) is 1.27, where the angle whose cotangent is 1 is pi/4).
#include "vexal/math_functions.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

double to_radians(double degrees) noexcept { return static_cast<double>(vx::extended(degrees) / 180.0 * kPi); }
double to_degrees(vx::extended radians) noexcept { return static_cast<double>(radians / kPi * 180.0); }

// ln(x + sqrt(x*x + 1)), the sum formed in extended precision and rounded to
// double before the logarithm. For negative x the sum would cancel (giving
// log(0) = -infinity from about -1e10 on), so the odd symmetry is used there.
double arsinh_of(double x) noexcept {
    if (x < 0) return -arsinh_of(-x);
    vx::extended root = vx::ext_sqrt(vx::extended(x) * x + 1.0);
    double sum = static_cast<double>(root + x);
    return std::log(sum);
}

double arcosh_of(double x) noexcept {
    vx::extended root = vx::ext_sqrt(vx::extended(x) * x - 1.0);
    if (vx::ext_isnan(root)) root = std::sqrt(static_cast<double>(vx::extended(x) * x - 1.0));
    double sum = static_cast<double>(root + x);
    return std::log(sum);
}

// Half the logarithm of a ratio whose terms are formed in extended precision.
double half_log_ratio(vx::extended num, vx::extended den) noexcept {
    double ratio = static_cast<double>(num / den);
    return static_cast<double>(vx::extended(0.5) * std::log(ratio));
}

}  // namespace

// A function of x, or SQL NULL where `outside` holds.
#define VX_TRIG(name, outside, value)                          \
    VX_EXPORT double* name(const double* arg) {                \
        if (vx::any_null(arg)) return nullptr;                 \
        const double x = *arg;                                 \
        if (outside) return nullptr;                           \
        return vx::double_result(static_cast<double>(value));  \
    }

VX_TRIG(sin_rad, false, std::sin(x))
VX_TRIG(cos_rad, false, std::cos(x))
VX_TRIG(tan_rad, false, std::tan(x))
VX_TRIG(cot_rad, false, vx::extended(1.0) / std::tan(x))
VX_TRIG(arcsin_rad, x < -1 || x > 1, std::asin(x))
VX_TRIG(arccos_rad, x < -1 || x > 1, std::acos(x))
VX_TRIG(arctan_rad, false, std::atan(x))
VX_TRIG(arccot_rad, false, vx::extended(kPi) / 2.0 - std::atan(x))

VX_TRIG(sin_deg, false, std::sin(to_radians(x)))
VX_TRIG(cos_deg, false, std::cos(to_radians(x)))
VX_TRIG(tan_deg, false, std::tan(to_radians(x)))
VX_TRIG(cot_deg, false, vx::extended(1.0) / std::tan(to_radians(x)))
VX_TRIG(arcsin_deg, x < -1 || x > 1, to_degrees(std::asin(x)))
VX_TRIG(arccos_deg, x < -1 || x > 1, to_degrees(std::acos(x)))
VX_TRIG(arctan_deg, false, to_degrees(std::atan(x)))
VX_TRIG(arccot_deg, false, to_degrees(vx::extended(kPi) / 2.0 - std::atan(x)))

VX_TRIG(sinhyp, false, std::sinh(x))
VX_TRIG(coshyp, false, std::cosh(x))
VX_TRIG(tanhyp, false, std::tanh(x))
VX_TRIG(cothyp, x == 0, vx::extended(1.0) / std::tanh(x))
VX_TRIG(arsinh, false, arsinh_of(x))
VX_TRIG(arcosh, x < 1, arcosh_of(x))
VX_TRIG(artanh, x <= -1 || x >= 1, half_log_ratio(vx::extended(1.0) + x, vx::extended(1.0) - x))
VX_TRIG(arcoth, x >= -1 && x <= 1, half_log_ratio(vx::extended(x) + 1.0, vx::extended(x) - 1.0))

#undef VX_TRIG

// The angle of the point (x, y); the first argument is y.
VX_EXPORT double* arctan2_rad(const double* y, const double* x) {
    if (vx::any_null(y, x)) return nullptr;
    return vx::double_result(std::atan2(*y, *x));
}
