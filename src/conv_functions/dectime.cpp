// Decimal and industrial time of day: clock time as hours with their exact
// fraction (12:45:00 is 12.75), or cut to hundredths of an hour, the unit in
// which working time is booked (12:20 is 12.33), and back.
//
// Only times of day go back to the engine: hours outside 0 to 24 are no time
// of day and give SQL NULL, and a value that rounds up to 24:00:00 (23.9999
// hours, say) is midnight, 00:00:00. The engine has no TIME beyond the day:
// it fails a query that fetches one ("value exceeds the range for a valid
// time") and computes on with it elsewhere (EXTRACT(HOUR ...) gives 25).
#include "vexal/codec.h"
#include "vexal/math_functions.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr ISC_TIME kUnitsPerDay = 864000000;

bool is_time_of_day(double hours) noexcept { return hours >= 0 && hours < 24; }

// Hours, minutes and seconds (seconds may be 60, minutes may reach 60) as a
// TIME, wrapped into the day.
ISC_TIME* time_result(int h, int m, int s) noexcept {
    return vx::time_result(vx::encode_time(h, m, s) % kUnitsPerDay);
}

// The whole hours, whole minutes and the rounded seconds of a decimal time.
struct Clock {
    int h, m, s;
};
Clock split_hours(double hours) noexcept {
    vx::extended h = vx::ext_trunc(vx::extended(hours));
    vx::extended f = (hours - h) * 60;
    vx::extended m = vx::ext_trunc(f);
    vx::extended s = intern_zahlrunden(static_cast<double>((f - m) * 60), 0);
    return {static_cast<int>(h), static_cast<int>(m), static_cast<int>(s)};
}

}  // namespace

VX_EXPORT double* time2dectime(const ISC_TIMESTAMP* ts) {
    if (ts == nullptr) return nullptr;
    return vx::double_result(ts->timestamp_time / msec_in_day * 24);
}

// To the whole second; 60 rounded seconds are the next minute.
VX_EXPORT ISC_TIME* dectime2time(const double* hours) {
    if (hours == nullptr || !is_time_of_day(*hours)) return nullptr;
    Clock c = split_hours(*hours);
    if (c.s == 60) c.s = 0, ++c.m;
    return time_result(c.h, c.m, c.s);
}

// A half minute or more counts as a whole minute; the minutes become
// hundredths of an hour, cut.
VX_EXPORT double* time2indtime(const ISC_TIMESTAMP* ts) {
    if (ts == nullptr) return nullptr;
    std::tm tm = vx::decode(ts);
    int minutes = tm.tm_min + (tm.tm_sec >= 30 ? 1 : 0);
    vx::extended hundredths = vx::ext_trunc(minutes / vx::extended(0.6));
    return vx::double_result(static_cast<double>(intern_zahlrunden(static_cast<double>(tm.tm_hour + hundredths / 100), 2)));
}

// To the whole minute: 30 rounded seconds or more are the next minute.
VX_EXPORT ISC_TIME* indtime2time(const double* hours) {
    if (hours == nullptr || !is_time_of_day(*hours)) return nullptr;
    Clock c = split_hours(*hours);
    return time_result(c.h, c.m, c.s >= 30 ? 60 : 0);
}
