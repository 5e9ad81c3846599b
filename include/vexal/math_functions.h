// Number workers other families use.
#pragma once

#include "vexal/extended.h"
#include "vexal/frame.h"

// x commercially rounded to n decimals (halves away from zero, with the
// library's bias, so that 1.005 gives 1.01), in extended precision; n < 0
// rounds to tens, hundreds, ... A precision finer than any double (n above
// about 308) gives x itself, a unit coarser than any double gives zero.
// Never fails, allocates nothing, and is safe in any number of threads.
VX_EXPORT vx::extended intern_zahlrunden(double x, int n);
