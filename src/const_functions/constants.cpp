// Mathematical and physical constants: each is a row of constants.inc.
#include "vexal/frame.h"

#define VX_CONSTANT(name, type, sql_type, value, summary) \
    VX_EXPORT type* name() { return vx::typed_result<type>(value); }
#include "constants.inc"
#undef VX_CONSTANT
