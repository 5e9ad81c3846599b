// Easter Sunday by Gauss's Easter formula, and the movable feasts that hang
// on it, each Easter moved by a fixed number of days.
//
// Gauss's century constants M and N come from a table up to 2299. From 2300
// on they follow from the general rule of the formula (with k the century,
// p = (13 + 8k) div 25, q = k div 4: M = (15 - p + k - q) mod 30,
// N = (4 + k - q) mod 7), which reproduces the table for 1600 to 2299 and
// keeps every later year on the Gregorian date. Years before 1600 use the
// table's first row.
#include "calendar_fields.h"

namespace {

struct Century {
    int m, n;
};

Century century_constants(int y) noexcept {
    if (y <= 1699) return {22, 2};
    if (y <= 1799) return {23, 3};
    if (y <= 1899) return {23, 4};
    if (y <= 2099) return {24, 5};
    if (y <= 2199) return {24, 6};
    if (y <= 2299) return {25, 0};
    const int k = y / 100, p = (13 + 8 * k) / 25, q = k / 4;
    return {(15 - p + k - q) % 30, (4 + k - q) % 7};
}

// Easter Sunday of `year` at 00:00:00. Two-digit years are 1981 to 1999 (81
// to 99) and 2000 to 2080 (below 81, negative numbers included).
ISC_TIMESTAMP intern_osterdatum(int year) noexcept {
    const int y = year >= 100 ? year : year > 80 ? year + 1900 : year + 2000;
    const Century c = century_constants(y);
    const int a = y % 19, b = y % 4, k = y % 7;
    const int d = (19 * a + c.m) % 30;
    const int e = (2 * b + 4 * k + 6 * d + c.n) % 7;
    std::tm tm{};
    if (22 + d + e <= 31) {
        tm.tm_mon = 2;
        tm.tm_mday = 22 + d + e;
    } else {
        tm.tm_mon = 3;
        tm.tm_mday = d + e - 9;
        if (tm.tm_mday == 26)
            tm.tm_mday = 19;
        else if (tm.tm_mday == 25 && d == 28 && e == 6 && a > 10)
            tm.tm_mday = 18;
    }
    tm.tm_year = vx::wrap_sub(y, 1900);
    return vx::encode(tm);
}

}  // namespace

VX_EXPORT ISC_TIMESTAMP* osterdatum(const int* year) {
    if (vx::any_null(year)) return nullptr;
    return vx::engine_timestamp_result(intern_osterdatum(*year));
}

// Each feast is Easter Sunday moved by whole days.
#define VX_FEAST(name, days)                                   \
    VX_EXPORT ISC_TIMESTAMP* name(const int* year) {           \
        if (vx::any_null(year)) return nullptr;                \
        const ISC_TIMESTAMP easter = intern_osterdatum(*year); \
        return addseconds(&easter, 86400 * (days));            \
    }
VX_FEAST(weiberfastnacht, -52)
VX_FEAST(rosenmontag, -48)
VX_FEAST(karnevalsdienstag, -47)
VX_FEAST(aschermittwoch, -46)
VX_FEAST(palmsonntag, -7)
VX_FEAST(gruendonnerstag, -3)
VX_FEAST(karfreitag, -2)
VX_FEAST(ostersamstag, -1)
VX_FEAST(ostermontag, 1)
VX_FEAST(himmelfahrt, 39)
VX_FEAST(pfingstsonntag, 49)
VX_FEAST(pfingstmontag, 50)
VX_FEAST(fronleichnam, 60)
#undef VX_FEAST
