// Industrial minutes between two timestamps: hundredths of an hour, the unit
// in which working time is booked (45 clock minutes are 75 industrial
// minutes), optionally with the first day's start and the last day's end cut
// to the bounds of a working day.
//
// The span is first rounded to whole clock minutes (30 seconds round up) and
// then converted, so the result depends only on the whole clock minutes.
// Spans are measured in 64-bit seconds: a span longer than 68 years is still
// counted right, and a result beyond the INTEGER range stays at its largest
// value.
#include "vexal/date_functions.h"
#include "vexal/math_functions.h"

#include <climits>
#include <cstdint>

namespace {

// Seconds from `from` to `to`, truncated toward zero.
std::int64_t span_seconds(const ISC_TIMESTAMP* from, const ISC_TIMESTAMP* to) noexcept {
    return static_cast<std::int64_t>(intern_zeitdifferenz(to, from, "s"));
}

// The common tail: |s| seconds to whole clock minutes, then to industrial
// minutes, each rounded with halves away from zero.
int* industrial_minutes(std::int64_t s) noexcept {
    const double seconds = static_cast<double>(s < 0 ? -s : s);
    const vx::extended clock = intern_zahlrunden(seconds / 60.0, 0);
    const vx::extended ind = intern_zahlrunden(static_cast<double>(clock / vx::extended(0.6)), 0);
    return vx::int_result(ind >= vx::extended(INT_MAX) ? INT_MAX : static_cast<int>(ind));
}

// A working-day bound: its hour and minute (seconds are ignored).
struct Bound {
    int hour = 0, min = 0;
    int clock() const noexcept { return hour * 60 + min; }
};

Bound bound_of(const ISC_TIME* t) noexcept {
    std::tm tm{};
    isc_decode_sql_time(t, &tm);
    return {tm.tm_hour, tm.tm_min};
}

// A timestamp bound counts by its time of day; a missing one is 00:00.
Bound bound_of(const ISC_TIMESTAMP* ts) noexcept {
    if (ts == nullptr) return {};
    std::tm tm = vx::decode(ts);
    return {tm.tm_hour, tm.tm_min};
}

int clock_minutes(const std::tm& tm) noexcept { return tm.tm_hour * 60 + tm.tm_min; }

// The bounded span: the earlier timestamp raised to the shift start, the
// later one lowered to the shift end (hour and minute only; the seconds stay
// as they were). Cuts that leave the later before the earlier mean the span
// lay wholly outside the working day (both ends after the shift end, or both
// before its start, on one day): that counts as no working time at all.
template <class B>
int* bounded_span(const ISC_TIMESTAMP* a, const ISC_TIMESTAMP* b, const B* start, int start_on, const B* end,
                  int end_on) noexcept {
    const bool a_first = a->timestamp_date < b->timestamp_date ||
                         (a->timestamp_date == b->timestamp_date && a->timestamp_time <= b->timestamp_time);
    std::tm earlier = vx::decode(a_first ? a : b), later = vx::decode(a_first ? b : a);
    const Bound from = bound_of(start);
    if (start_on == 1 && clock_minutes(earlier) < from.clock()) {
        earlier.tm_hour = from.hour;
        earlier.tm_min = from.min;
    }
    const Bound to = bound_of(end);
    if (end_on == 1 && clock_minutes(later) > to.clock()) {
        later.tm_hour = to.hour;
        later.tm_min = to.min;
    }
    const ISC_TIMESTAMP e = vx::encode(earlier), l = vx::encode(later);
    const std::int64_t s = span_seconds(&e, &l);
    return industrial_minutes(s < 0 ? 0 : s);
}

}  // namespace

VX_EXPORT int* indminutesbetween(const ISC_TIMESTAMP* first, const ISC_TIMESTAMP* second) {
    if (vx::any_null(first, second)) return nullptr;
    return industrial_minutes(span_seconds(first, second));
}

VX_EXPORT int* indminutesbetweenthr(const ISC_TIMESTAMP* a, const ISC_TIMESTAMP* b, const ISC_TIME* start,
                                    const int* start_on, const ISC_TIME* end, const int* end_on) {
    if (vx::any_null(a, b, start, start_on, end, end_on)) return nullptr;
    return bounded_span(a, b, start, *start_on, end, *end_on);
}

// The bounds may be NULL here (taken as 00:00); the timestamps and the
// switches may not.
VX_EXPORT int* indminutesbetweenthrib(const ISC_TIMESTAMP* a, const ISC_TIMESTAMP* b, const ISC_TIMESTAMP* start,
                                      const int* start_on, const ISC_TIMESTAMP* end, const int* end_on) {
    if (vx::any_null(a, b, start_on, end_on)) return nullptr;
    return bounded_span(a, b, start, *start_on, end, *end_on);
}
