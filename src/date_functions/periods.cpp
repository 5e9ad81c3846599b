// Periods as text: signed lengths of time written [-][days:]hours:minutes:
// seconds, converted to seconds and back, added and subtracted.
//
// Fields are read the way sscanf's %d reads them (blanks and a sign before
// the digits, anything after the last number ignored), by a reader of our own
// so that no field can overflow: a field beyond the 32-bit range makes the
// text no period. Values are computed in 64 bits. period2seconds returns SQL
// NULL for a value outside the 32-bit range of its INTEGER result; the sum
// and the difference of addperiod and subperiod are written exactly, however
// large; seconds2period writes -2147483648 as -24855:03:14:08.
#include "vexal/frame.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace {

bool is_blank(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One %d conversion: advances p and stores the number; false when no number
// is there or it does not fit an int.
bool read_int(const char*& p, std::int64_t& out) noexcept {
    const char* s = p;
    while (is_blank(*s)) ++s;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    if (*s < '0' || *s > '9') return false;
    std::int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        v = v * 10 + (*s - '0');
        if (v > std::int64_t{INT32_MAX} + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) return false;
    out = v;
    p = s;
    return true;
}

// Reads n fields separated by ':' (the separator right after each number,
// as in "%d:%d:%d").
bool read_fields(const char* p, std::int64_t* f, int n) noexcept {
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            if (*p != ':') return false;
            ++p;
        }
        if (!read_int(p, f[i])) return false;
    }
    return true;
}

// The period's value in seconds; false for a text that is not a period.
bool period_to_time(const char* text, std::int64_t& seconds) noexcept {
    bool negative = *text == '-';
    if (negative) ++text;
    int colons = 0;
    for (const char* p = text; *p; ++p) colons += *p == ':';
    std::int64_t f[4] = {0, 0, 0, 0};
    if (colons == 2) {
        if (!read_fields(text, f + 1, 3)) return false;
    } else if (colons == 3) {
        if (!read_fields(text, f, 4) || f[0] < 0) return false;
    } else {
        return false;
    }
    if (f[1] < 0 || f[2] < 0 || f[3] < 0) return false;
    std::int64_t v = f[0] * 86400 + f[1] * 3600 + f[2] * 60 + f[3];
    seconds = negative ? -v : v;
    return true;
}

char* time_to_period(std::int64_t seconds) noexcept {
    const char* sign = seconds < 0 ? "-" : "";
    std::uint64_t s = seconds < 0 ? 0u - static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(seconds);
    std::uint64_t days = s / 86400, r = s % 86400;
    unsigned hours = static_cast<unsigned>(r / 3600), minutes = static_cast<unsigned>(r % 3600 / 60),
             secs = static_cast<unsigned>(r % 60);
    char buf[64];
    int n = days != 0 ? std::snprintf(buf, sizeof buf, "%s%02" PRIu64 ":%02u:%02u:%02u", sign, days, hours, minutes, secs)
                      : std::snprintf(buf, sizeof buf, "%s%02u:%02u:%02u", sign, hours, minutes, secs);
    return vx::text_result(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

template <class Op>
char* combine(const char* a, const char* b, Op op) noexcept {
    if (vx::any_null(a, b)) return nullptr;
    std::int64_t x = 0, y = 0;
    if (!period_to_time(a, x) || !period_to_time(b, y)) return nullptr;
    return time_to_period(op(x, y));
}

}  // namespace

VX_EXPORT int* period2seconds(const char* period) {
    if (period == nullptr) return nullptr;
    std::int64_t v = 0;
    if (!period_to_time(period, v) || v < INT32_MIN || v > INT32_MAX) return nullptr;
    return vx::int_result(static_cast<int>(v));
}

VX_EXPORT char* seconds2period(const int* seconds) {
    if (seconds == nullptr) return nullptr;
    return time_to_period(*seconds);
}

VX_EXPORT char* addperiod(const char* a, const char* b) {
    return combine(a, b, [](std::int64_t x, std::int64_t y) { return x + y; });
}

VX_EXPORT char* subperiod(const char* a, const char* b) {
    return combine(a, b, [](std::int64_t x, std::int64_t y) { return x - y; });
}
