// The date codec's shared tail and calendar rules.
#include "vexal/codec.h"

VX_EXPORT const double msec_in_day = 864000000.0;

namespace {
// Years (minus 1900) beyond which no day of month the library forms can
// bring the date back into the engine's days; the encoder's own arithmetic
// is not asked about them (it adds 1900 in plain int).
constexpr int kLowestYear = -1900 - 200;
constexpr int kHighestYear = 9999 - 1900 + 200;
}  // namespace

VX_EXPORT ISC_TIMESTAMP* gen_ib_date(const struct tm* tm) {
    if (tm->tm_year < kLowestYear || tm->tm_year > kHighestYear) return nullptr;
    return vx::engine_timestamp_result(vx::encode(*tm));
}

int intern_daysofmonth(int month, int year) noexcept {
    switch (month) {
        case 2: return vx::is_leap_year(year) ? 29 : 28;
        case 4: case 6: case 9: case 11: return 30;
        default: return 31;
    }
}

int daysoftsmonth(const struct tm* tm) noexcept {
    return intern_daysofmonth(tm->tm_mon + 1, vx::wrap_add(tm->tm_year, 1900));
}
