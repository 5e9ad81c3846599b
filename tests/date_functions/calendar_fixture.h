// Shared pieces of the calendar-field, boundary and Easter tests: building
// timestamps, taking results (and releasing their buffers), and the entry
// points under test.
#pragma once

#include "timestamps.h"

#include <gtest/gtest.h>
#include <ibase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace caltest {

using vxtest::ts;
using vxtest::text;

// Gives the calendar tests their common helpers and the declarations of the functions they call. A
// test passes the address of a timestamp or number to an entry point and gets back a pointer to a
// buffer it must release, or null for SQL NULL. take, take_text and take_ts copy the value out and
// free the buffer, and drop only frees it, so a result may go through just one of them, once.
// decode breaks a timestamp down through the client library, as a yardstick apart from the
// functions under test.
inline ISC_TIMESTAMP day(int day_number) { return ISC_TIMESTAMP{day_number, 0}; }

// The client library takes the timestamp through an ISC_QUAD pointer, hence the cast. The record
// starts zeroed, so a field the library left alone would still have a definite value.
inline std::tm decode(const ISC_TIMESTAMP& t) {
    std::tm tm{};
    isc_decode_date(reinterpret_cast<const ISC_QUAD*>(&t), &tm);
    return tm;
}

// Results: the value, with the buffer released (ib_util_malloc is malloc).
template <class T>
T take(T* p) {
    if (p == nullptr) {
        // The failure is recorded without ending the test; the caller goes on with a zero value.
        ADD_FAILURE() << "unexpected SQL NULL";
        return T{};
    }
    T v;
    // The value has to be copied before the buffer is freed. Copying bytes suits only trivially
    // copyable types such as int and ISC_TIMESTAMP.
    std::memcpy(&v, p, sizeof v);
    std::free(p);
    return v;
}
inline std::string take_text(char* p) {
    // No failure is recorded here; the marker shows up in the caller's comparison instead.
    if (p == nullptr) return "<NULL>";
    std::string s = p;
    std::free(p);
    return s;
}
// For calls whose result may be SQL NULL: only the buffer is released.
inline void drop(void* p) { std::free(p); }
// Null is tested before take is called, because take would report it as a failure, while here it
// is a result that can be compared.
inline std::string take_ts(ISC_TIMESTAMP* p) { return p ? text(take(p)) : "<NULL>"; }

}  // namespace caltest

// The entry points under test.
extern "C" {
using TsToInt = int* (*)(const ISC_TIMESTAMP*);
using TsToTs = ISC_TIMESTAMP* (*)(const ISC_TIMESTAMP*);
using IntToTs = ISC_TIMESTAMP* (*)(const int*);
using WeekToTs = ISC_TIMESTAMP* (*)(const int*, const int*);

// These symbols have C linkage, so their names carry no parameter types: a declaration that
// disagrees with its definition would still link.
int* dayofmonth(const ISC_TIMESTAMP*);
int* dayofweek(const ISC_TIMESTAMP*);
int* r_weekday(const ISC_TIMESTAMP*);
int* r_dow(const ISC_TIMESTAMP*);
int* dayofyear(const ISC_TIMESTAMP*);
int* r_yearday(const ISC_TIMESTAMP*);
int* month(const ISC_TIMESTAMP*);
int* quarter(const ISC_TIMESTAMP*);
int* year(const ISC_TIMESTAMP*);
int* hour(const ISC_TIMESTAMP*);
int* minute(const ISC_TIMESTAMP*);
int* second(const ISC_TIMESTAMP*);
int* millisecond(const ISC_TIMESTAMP*);
int* isleapyear(const ISC_TIMESTAMP*);
int* r_isleapyear(const int*);
int* daysofmonth(const int*, const int*);
int* lastday(const int*, const int*);
ISC_TIMESTAMP* maxdate(const ISC_TIMESTAMP*, const ISC_TIMESTAMP*);
ISC_TIMESTAMP* mindate(const ISC_TIMESTAMP*, const ISC_TIMESTAMP*);
int* equaldate(const ISC_TIMESTAMP*, const ISC_TIMESTAMP*);
int* equaldatetime(const ISC_TIMESTAMP*, const ISC_TIMESTAMP*);
ISC_TIMESTAMP* stripdate(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* striptime(const ISC_TIMESTAMP*);
int* week(const ISC_TIMESTAMP*);
int* weekofyear(const ISC_TIMESTAMP*);
int* yearofyear(const ISC_TIMESTAMP*);
// Text results belong to take_text. take would also accept a char pointer, but would copy just the
// first character.
char* woy(const ISC_TIMESTAMP*);
int* kalenderwoche(const ISC_TIMESTAMP*);
char* woyiso(const ISC_TIMESTAMP*);

// These functions share the TsToTs signature, which lets the tests call them through tables.
ISC_TIMESTAMP* firstdayweek(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* lastdayweek(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* firstdaylastweek(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* lastdaylastweek(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* firstdaynextweek(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* lastdaynextweek(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* firstdayweekiso(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* lastdayweekiso(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* firstdaylastweekiso(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* lastdaylastweekiso(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* firstdaynextweekiso(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* lastdaynextweekiso(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* firstdaymonth(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* lastdaymonth(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* firstdaylastmonth(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* lastdaylastmonth(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* firstdaynextmonth(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* lastdaynextmonth(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* firstdayquarter(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* lastdayquarter(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* firstdaylastquarter(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* lastdaylastquarter(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* firstdaynextquarter(const ISC_TIMESTAMP*);
ISC_TIMESTAMP* lastdaynextquarter(const ISC_TIMESTAMP*);
// The week number comes first, then the year. Both are ints, so the compiler does not notice a
// swap.
ISC_TIMESTAMP* firstdaykw(const int*, const int*);
ISC_TIMESTAMP* lastdaykw(const int*, const int*);
ISC_TIMESTAMP* firstdaywoy(const int*, const int*);
ISC_TIMESTAMP* lastdaywoy(const int*, const int*);

// These share the IntToTs signature, with a single number as input, and can be called through one
// table.
ISC_TIMESTAMP* osterdatum(const int*);
ISC_TIMESTAMP* weiberfastnacht(const int*);
ISC_TIMESTAMP* rosenmontag(const int*);
ISC_TIMESTAMP* karnevalsdienstag(const int*);
ISC_TIMESTAMP* aschermittwoch(const int*);
ISC_TIMESTAMP* palmsonntag(const int*);
ISC_TIMESTAMP* gruendonnerstag(const int*);
ISC_TIMESTAMP* karfreitag(const int*);
ISC_TIMESTAMP* ostersamstag(const int*);
ISC_TIMESTAMP* ostermontag(const int*);
ISC_TIMESTAMP* himmelfahrt(const int*);
ISC_TIMESTAMP* pfingstsonntag(const int*);
ISC_TIMESTAMP* pfingstmontag(const int*);
ISC_TIMESTAMP* fronleichnam(const int*);
}
