// Calendar arithmetic: moving a timestamp by years, months, weeks, days,
// hours, minutes and seconds.
//
// Amounts are multiplied by their unit as 32-bit products that wrap, as the
// functions have always done (the result of an amount outside about ±24855
// days is unspecified); the wrap is deliberate unsigned arithmetic here, never
// undefined behaviour.
#include "vexal/date_functions.h"

#include <cstdint>

namespace {

using vx::wrap_add;
using vx::wrap_mul;

// Steps 2 to 4 of addmonth: the month count split by floor division, the day
// cut to the length of the target month. Returns the new year (minus 1900).
int shift_months(std::tm& tm, int months) noexcept {
    // The count is formed in 64 bits: the year field may hold any int.
    std::int64_t count = std::int64_t{tm.tm_year} * 12 + tm.tm_mon + months;
    std::int64_t year = count >= 0 ? count / 12 : -((-(count + 1)) / 12) - 1;
    int month = static_cast<int>(count - year * 12);
    int full_year = static_cast<int>(static_cast<std::uint32_t>(year) + 1900u);
    if (month == 1 && tm.tm_mday > 28)
        tm.tm_mday = vx::is_leap_year(full_year) ? 29 : 28;
    else if (tm.tm_mday > 30 && (month == 3 || month == 5 || month == 8 || month == 10))
        tm.tm_mday = 30;
    tm.tm_mon = month;
    return static_cast<int>(static_cast<std::uint32_t>(year));
}

// Truncating division with the remainder that goes with it, and the borrow
// of a negative field: the floor of the quotient goes to the next unit.
void borrow(std::int64_t value, int unit, int& field, int& next) noexcept {
    next = static_cast<int>(next + (value - (unit - 1)) / unit);
    std::int64_t r = value % unit;
    field = r == 0 ? 0 : static_cast<int>(r + unit);
}

}  // namespace

// The normaliser carries the seconds through minutes, hours and days. A day
// of month outside the month is left to the encoder, which counts it from the
// first of the month exactly as a month-by-month walk would: the cost is the
// same for one day as for 24855.
//
// Within the engine's calendar (years 1 to 9999) decoding is the inverse of
// encoding and the encoder is linear in the day of month, so the same result
// comes straight from the day number and the seconds of the day: no calendar
// is needed, and the common case costs a few instructions.
ISC_TIMESTAMP* addseconds(const ISC_TIMESTAMP* ts, int seconds) noexcept {
    constexpr ISC_TIME kDay = 864000000;  // units of 1/10000 s
    if (vx::in_engine_range(ts->timestamp_date) && ts->timestamp_time < kDay) {
        std::int64_t s = std::int64_t{ts->timestamp_time / 10000} + seconds;  // the fraction is dropped
        ISC_TIMESTAMP r{};
        return vx::timestamp_after(ts->timestamp_date, s, r) ? vx::timestamp_result(r) : nullptr;
    }
    std::tm tm = vx::decode(ts);
    std::int64_t s = std::int64_t{tm.tm_sec} + seconds;
    if (s >= 60) {
        tm.tm_sec = static_cast<int>(s % 60);
        std::int64_t m = tm.tm_min + s / 60;
        tm.tm_min = static_cast<int>(m % 60);
        std::int64_t h = tm.tm_hour + m / 60;
        tm.tm_hour = static_cast<int>(h % 24);
        tm.tm_mday = static_cast<int>(tm.tm_mday + h / 24);
    } else if (s < 0) {
        borrow(s, 60, tm.tm_sec, tm.tm_min);
        if (tm.tm_min < 0) {
            borrow(tm.tm_min, 60, tm.tm_min, tm.tm_hour);
            if (tm.tm_hour < 0) borrow(tm.tm_hour, 24, tm.tm_hour, tm.tm_mday);
        }
    } else {
        tm.tm_sec = static_cast<int>(s);
    }
    return gen_ib_date(&tm);
}

VX_EXPORT ISC_TIMESTAMP* addyear(const ISC_TIMESTAMP* ts, const int* years) {
    if (vx::any_null(ts, years)) return nullptr;
    std::tm tm = vx::decode(ts);
    tm.tm_year = wrap_add(tm.tm_year, *years);
    // 29 February landing in a common year becomes 1 March.
    if (tm.tm_mon == 1 && tm.tm_mday > 28 && !vx::is_leap_year(wrap_add(tm.tm_year, 1900))) {
        tm.tm_mday = 1;
        tm.tm_mon = 2;
    }
    return gen_ib_date(&tm);
}

VX_EXPORT ISC_TIMESTAMP* addmonth(const ISC_TIMESTAMP* ts, const int* months) {
    if (vx::any_null(ts, months)) return nullptr;
    std::tm tm = vx::decode(ts);
    tm.tm_year = shift_months(tm, *months);
    return gen_ib_date(&tm);
}

#define VX_ADD_UNIT(name, unit)                                                  \
    VX_EXPORT ISC_TIMESTAMP* name(const ISC_TIMESTAMP* ts, const int* amount) { \
        if (vx::any_null(ts, amount)) return nullptr;                          \
        return addseconds(ts, wrap_mul(*amount, unit));                        \
    }
VX_ADD_UNIT(addweek, 604800)
VX_ADD_UNIT(addday, 86400)
VX_ADD_UNIT(addhour, 3600)
VX_ADD_UNIT(addminute, 60)
VX_ADD_UNIT(addsecond, 1)
#undef VX_ADD_UNIT

namespace {

// incdate and incdatetime: months (day cut to the month), then years (29
// February becomes 28 February in a common year), then the seconds.
ISC_TIMESTAMP* incdate_seconds(const ISC_TIMESTAMP* ts, int months, int years, int seconds) noexcept {
    std::tm tm = vx::decode(ts);
    tm.tm_year = wrap_add(shift_months(tm, months), years);
    if (tm.tm_mon == 1 && tm.tm_mday > 28 && !vx::is_leap_year(wrap_add(tm.tm_year, 1900))) tm.tm_mday = 28;
    ISC_TIMESTAMP moved = vx::encode(tm);
    return addseconds(&moved, seconds);
}

}  // namespace

VX_EXPORT ISC_TIMESTAMP* incdate(const ISC_TIMESTAMP* ts, const int* days, const int* months, const int* years) {
    if (vx::any_null(ts, days, months, years)) return nullptr;
    return incdate_seconds(ts, *months, *years, wrap_mul(*days, 86400));
}

VX_EXPORT ISC_TIMESTAMP* incdatetime(const ISC_TIMESTAMP* ts, const int* days, const int* months, const int* years,
                                     const int* hours, const int* minutes, const int* seconds) {
    if (vx::any_null(ts, days, months, years, hours, minutes, seconds)) return nullptr;
    int sum = wrap_add(wrap_add(wrap_mul(*days, 86400), wrap_mul(*hours, 3600)),
                       wrap_add(wrap_mul(*minutes, 60), *seconds));
    return incdate_seconds(ts, *months, *years, sum);
}
