// The number functions' entry points as the engine sees them, and helpers
// that take a result buffer's value and release the buffer.
#pragma once

#include "udf_results.h"

#include "vexal/math_functions.h"

#include <cstdlib>
#include <optional>
#include <string>

extern "C" {
// Arguments come in by address, and the result comes back in a buffer the caller has to release; a
// null return is SQL NULL. The second argument here counts decimals and may be negative: 1250 at
// -2 gives 1300, while roundtoeven gives 1200.
double* zahlrunden(const double*, const int*);
double* roundtoeven(const double*, const int*);
double* softround(const double*, const int*);
// The second argument is a step, not a count of decimals: 7.3 with step 0.5 gives 7.5. Halves go
// upward, so -2.5 with step 1.0 gives -2.0.
double* roundfloat(const double*, const double*);
double* rappenrundung(const double*);
int* f_round(const double*);
int* f_truncate(const double*);
double* prozente(const double*, const double*);
char* fixedpoint(const double*, const int*);
// The two texts are the decimal separator and the thousands separator, in that order; a null in
// either gives a null result.
char* fixedpointlang(const double*, const int*, const char*, const char*);
char* dollarval(const double*);
char* euroval(const double*);
char* inputval(const double*, const char*);

double* doubleabs(const double*);
int* integerabs(const int*);
double* maxnum(const double*, const double*);
double* minnum(const double*, const double*);
int* modulo(const int*, const int*);
int* isdivisibleby(const int*, const int*);
int* r_div(const int*, const int*);
int* evenodd(const int*);
double* fact(const int*);
int* equalfloat(const double*, const double*);
int* equalinteger(const int*, const int*);
int* f_sign(const double*);
double* f_sqrt(const double*);
double* f_ln(const double*);
double* f_log(const double*, const double*);
double* f_log10(const double*);
double* f_power(const double*, const double*);
double* f_exp(const double*);
double* f_floor(const double*);
double* f_ceiling(const double*);
double* f_frac(const double*);
double* r_z(const double*);
double* r_dividezero(const double*, const double*, const double*);

double* sin_rad(const double*);
double* cos_rad(const double*);
double* tan_rad(const double*);
double* cot_rad(const double*);
double* arcsin_rad(const double*);
double* arccos_rad(const double*);
double* arctan_rad(const double*);
// The order is y, then x: (1.0, 0.0) gives pi/2.
double* arctan2_rad(const double*, const double*);
double* arccot_rad(const double*);
double* sin_deg(const double*);
double* cos_deg(const double*);
double* tan_deg(const double*);
double* cot_deg(const double*);
double* arcsin_deg(const double*);
double* arccos_deg(const double*);
double* arctan_deg(const double*);
double* arccot_deg(const double*);
double* sinhyp(const double*);
double* coshyp(const double*);
double* tanhyp(const double*);
double* cothyp(const double*);
double* arsinh(const double*);
double* arcosh(const double*);
double* artanh(const double*);
double* arcoth(const double*);

int* f_bin_and(const int*, const int*);
int* f_bin_or(const int*, const int*);
int* f_bin_xor(const int*, const int*);
int* f_bin_not(const int*);
int* f_bin_shl(const int*, const int*);
int* f_bin_shr(const int*, const int*);
int* r_getbit(const int*, const int*);
int* r_setbit(const int*, const int*, const int*);
int* intrandom(const int*, const int*);
int* getrandom(const int*);
double* doublerandom(const int*, const int*);
double* f_rand();
}

namespace vxtest {

// Calls an entry point with its arguments passed by reference.
template <class R, class... A>
auto call(R* (*f)(const A*...), A... args) {
    // The pointer types of f and the arguments must deduce the same A, so an int literal for a
    // double parameter does not compile: write 1.0, not 1. The addresses are those of this call's
    // own copies, which outlive take. Text parameters do not fit, as A would be char and &args the
    // address of one character; such functions are called directly and their result handed to
    // take.
    return take(f(&args...));
}

}  // namespace vxtest
