// The call floor of the engine benchmark: for each signature measured there,
// the cheapest external function with the same argument and result types,
// declared exactly as the library's function of that signature (same
// character sets, NULL arguments, FREE_IT result). A query through one of
// these costs what the engine itself charges per call; the difference to the
// library's function is the library's own share.
//
// Text results copy their first argument (up to the declared length), so
// that the engine handles a result as long as a typical one; every other
// result is a constant or the argument itself. Every result is a block of
// the library's result size (32768 bytes, whatever the type), so that the
// floor pays what the engine's memory pool charges for the library's result
// contract; a block the size of the value would be about 50 ns cheaper per
// call with BugcheckAbort = 1. Benchmark use only: this module is not part
// of the library and has no registry rows.
#include <ibase.h>
#include <ib_util.h>

#include <cstring>

#define FLOOR extern "C" __attribute__((visibility("default")))

namespace {

constexpr long kBlock = 32768;

template <typename T>
T* result(const T& v) {
    auto* r = static_cast<T*>(ib_util_malloc(kBlock));
    if (r) *r = v;
    return r;
}

char* text(const char* a, std::size_t limit) {
    std::size_t n = a ? strnlen(a, limit) : 0;
    auto* r = static_cast<char*>(ib_util_malloc(kBlock));
    if (!r) return nullptr;
    if (n) std::memcpy(r, a, n);
    r[n] = '\0';
    return r;
}

constexpr std::size_t kLongest = 32767;

}  // namespace

FLOOR ISC_LONG* floor_ii_i(const ISC_LONG*, const ISC_LONG*) { return result<ISC_LONG>(0); }
FLOOR double* floor_d_d(const double*) { return result(0.0); }
FLOOR double* floor_di_d(const double*, const ISC_LONG*) { return result(0.0); }
FLOOR ISC_TIMESTAMP* floor_ti_t(const ISC_TIMESTAMP* t, const ISC_LONG*) { return result(t ? *t : ISC_TIMESTAMP{}); }
FLOOR ISC_LONG* floor_t_i(const ISC_TIMESTAMP*) { return result<ISC_LONG>(0); }
FLOOR ISC_LONG* floor_b_i(const BLOBCALLBACK) { return result<ISC_LONG>(0); }
FLOOR char* floor_s_s(const char* a) { return text(a, kLongest); }
FLOOR char* floor_si_s(const char* a, const ISC_LONG*) { return text(a, kLongest); }
FLOOR char* floor_ssi_s(const char* a, const char*, const ISC_LONG*) { return text(a, kLongest); }
FLOOR char* floor_sss_s(const char* a, const char*, const char*) { return text(a, kLongest); }
FLOOR char* floor_s_s32(const char* a) { return text(a, 32); }
FLOOR char* floor_0_s36() { return text("00000000-0000-4000-8000-000000000000", 36); }
FLOOR ISC_LONG* floor_i_i(const ISC_LONG*) { return result<ISC_LONG>(0); }
FLOOR ISC_LONG* floor_ss_i(const char*, const char*) { return result<ISC_LONG>(0); }
FLOOR char* floor_ii_s8(const ISC_LONG*, const ISC_LONG*) { return text("0000000A", 8); }

