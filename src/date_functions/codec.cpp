// The date codec's shared tail and calendar rules.
#include "vexal/codec.h"

VX_EXPORT const double msec_in_day = 864000000.0;

VX_EXPORT ISC_TIMESTAMP* gen_ib_date(const struct tm* tm) {
    auto* p = static_cast<ISC_TIMESTAMP*>(vx::result_buffer());
    if (p) isc_encode_date(tm, reinterpret_cast<ISC_QUAD*>(p));
    return p;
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
