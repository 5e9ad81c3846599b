// Helpers of the interval tests: timestamps written as text, and results
// read and released.
#pragma once

#include "udf_results.h"
#include "vexal/codec.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace vxtest::intervals {

// "YYYY-MM-DD[ HH:MM:SS]" as the engine would pass it.
inline ISC_TIMESTAMP at(const char* text) {
    std::tm tm{};
    int y = 0, mo = 0, d = 0;
    std::sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &tm.tm_hour, &tm.tm_min, &tm.tm_sec);
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    return vx::encode(tm);
}

using vxtest::take;

}  // namespace vxtest::intervals
