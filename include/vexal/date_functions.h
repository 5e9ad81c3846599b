// Workers the date modules share with each other and with other families.
#pragma once

#include "vexal/codec.h"
#include "vexal/extended.h"

// The seconds normaliser: `ts` moved by `seconds`, carried through minutes,
// hours, days, months and years, in a new timestamp result buffer. The
// fraction of a second is dropped.
ISC_TIMESTAMP* addseconds(const ISC_TIMESTAMP* ts, int seconds) noexcept;

// The difference first - second in a unit: "h" hours, "m" minutes, "s"
// seconds, "t" days (any other unit text: 0), unrounded, in extended precision.
vx::extended intern_zeitdifferenz(const ISC_TIMESTAMP* first, const ISC_TIMESTAMP* second, const char* unit) noexcept;
