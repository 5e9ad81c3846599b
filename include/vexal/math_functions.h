// Number workers other families use.
#pragma once

#include "vexal/frame.h"

// x commercially rounded to n decimals (halves away from zero, with the
// library's bias), in extended precision. Never fails, allocates nothing.
VX_EXPORT long double intern_zahlrunden(double x, int n);
