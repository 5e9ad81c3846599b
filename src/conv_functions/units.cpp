// Conversions between units of measure: length, area, volume, mass,
// temperature, pressure, energy, torque, power, speed, angle and fuel
// consumption. Every member is a row of units.inc.
//
// Each result is computed in extended precision in the order its rule is
// written, and rounded to a double once, when it is stored: this is how the
// conversions have always rounded, and it decides the last bit of some
// results (x × F rounded once from 64 bits, not from the exact product).
#include "vexal/extended.h"
#include "vexal/frame.h"

namespace {

using Extended = vx::extended;

double* unit_result(const double* x, Extended (*rule)(Extended)) noexcept {
    if (vx::any_null(x)) return nullptr;
    return vx::double_result(static_cast<double>(rule(static_cast<Extended>(*x))));
}

}  // namespace

#define VX_UNIT_RULE(name, rule, summary, example, expected) \
    VX_EXPORT double* name(const double* x) {                 \
        return unit_result(x, [](Extended X) { return rule; }); \
    }
#define VX_UNIT_PAIR(forward, reverse, factor, from, to)                      \
    VX_UNIT_RULE(forward, X * factor, "", "", "")                             \
    VX_UNIT_RULE(reverse, X / factor, "", "", "")
#include "units.inc"
#undef VX_UNIT_PAIR
#undef VX_UNIT_RULE
