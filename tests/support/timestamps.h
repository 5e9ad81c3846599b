// Small helpers for in-process tests of timestamp functions: build a
// timestamp from calendar fields, print one, and take ownership of the result
// buffers the entry points return (the engine would release them).
#pragma once

#include <ibase.h>
#include <ib_util.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace vxtest {

inline ISC_TIMESTAMP ts(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, unsigned frac = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    ISC_TIMESTAMP t{};
    isc_encode_date(&tm, reinterpret_cast<ISC_QUAD*>(&t));
    t.timestamp_time += frac;
    return t;
}

// "YYYY-MM-DD HH:MM:SS" (".ffff" when there is a fraction of a second).
inline std::string text(const ISC_TIMESTAMP& t) {
    std::tm tm{};
    isc_decode_date(reinterpret_cast<const ISC_QUAD*>(&t), &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string s = buf;
    if (unsigned f = t.timestamp_time % 10000) {
        std::snprintf(buf, sizeof buf, ".%04u", f);
        s += buf;
    }
    return s;
}

// A result buffer of the library, released like the engine releases it
// (ib_util_malloc's blocks come from malloc).
struct IbFree {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, IbFree>;

template <class T>
Owned<T> own(T* p) { return Owned<T>(p); }

// The text of a timestamp result ("NULL" for a null pointer), releasing it.
inline std::string text(ISC_TIMESTAMP* p) {
    auto o = own(p);
    return o ? text(*o) : std::string("NULL");
}

}  // namespace vxtest
