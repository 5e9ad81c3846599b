// Rounding rules and money texts.
//
// The rules differ only in how they break ties, and the ties are decided on
// values a few units in the last place away from a decimal half. The
// functions have always formed their intermediates in x87 extended precision
// (a 64-bit significand) and stored the results as doubles; `vx::extended`
// is that type on every processor, so every step below names its precision:
// a `vx::extended` expression is an extended intermediate, a `double` variable
// is a value rounded to double at exactly that point. Nothing relies on the
// compiler keeping a value in a register.
//
// Scales far beyond the range of a double (a precision above about 308
// decimals, or below about -323) and scaled values that overflow a double
// would turn the formulas into inf/inf or 0/0. Rounding to a precision finer
// than any double can hold leaves the value as it is, and rounding to a unit
// coarser than any double gives zero, so that is what these functions return
// instead of NaN or an infinity.
#include "vexal/math_functions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// The bias that lifts decimal halves whose stored double lies just below the
// half (1.005, 2.675): 25 * 2^-50, one hundred machine epsilons, kept in a
// float as it always was (the value is exact in a float).
constexpr float kBias = 2.220446049250313e-14f;
static_assert(vx::extended(kBias) == vx::extended(25.0) / 1125899906842624.0);

// 10^n built by repeated multiplication or division, rounded to double after
// every step (so 0.01 is 1.0 / 10.0 / 10.0, not the double nearest 0.01).
// Once the scale has overflowed or vanished it cannot change any more.
double decimal_scale(int n) noexcept {
    double f = 1.0;
    if (n > 0) {
        for (int i = 0; i < n && f != HUGE_VAL; ++i) f = f * 10.0;
    } else if (n < 0) {
        for (unsigned i = 0, k = 0u - static_cast<unsigned>(n); i < k && f != 0.0; ++i) f = f / 10.0;
    }
    return f;
}

// What rounding gives when the scaled value leaves the range of a double:
// x itself for a scale too fine to matter, a zero of x's sign for a scale
// too coarse for any double.
inline bool out_of_scale(double x, double scale, double scaled, vx::extended& r) noexcept {
    if (std::isnan(x) || std::isinf(x)) return false;  // NaN and infinities round to themselves below
    if (scale == 0.0) {
        r = x < 0 ? -0.0 : 0.0;  // the sign the formula would give a zero
        return true;
    }
    if (std::isinf(scale) || std::isinf(scaled)) {
        r = x;
        return true;
    }
    return false;
}

// A double truncated toward zero to a 32-bit integer; NaN and values outside
// the range give the most negative integer, as they always have.
int to_int32(vx::extended v) noexcept {
    vx::extended t = vx::ext_trunc(v);
    if (!(t >= -2147483648.0 && t <= 2147483647.0)) return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

// Bias, scale and half added in extended precision, rounded once to double,
// truncated, scaled back in extended precision: the commercial rule with any
// scale (10^n for zahlrunden, 20 for the Swiss 0.05).
//
// The bias is absolute, sized for amounts with a few decimals. From 14
// decimals on, the scaled bias reaches half a unit of the last decimal and
// would move every value by whole units (0 rounded to 14 decimals would be
// 2e-14, 1.25 to 20 decimals 1.2500000000000222), so it is left out there.
vx::extended commercial(double x, double scale) noexcept {
    bool negative = x < 0;
    double a = std::fabs(x);
    vx::extended bias = vx::extended(kBias) * scale < 0.5 ? vx::extended(kBias) : vx::extended(0.0);
    double y = static_cast<double>(((vx::extended(a) + bias) * scale) + 0.5);  // rounded once to double
    vx::extended r;
    if (out_of_scale(x, scale, y, r)) return r;
    double t = std::trunc(y);
    r = vx::extended(t) / scale;
    return negative ? -r : r;
}

// Banker's rounding compares the extended fraction with the half; a fraction
// up to the bias above the half still counts as a tie.
double to_even(double x, int n) noexcept {
    bool negative = x < 0;
    double a = std::fabs(x);
    double p = std::pow(10.0, n);
    vx::extended s = vx::extended(a) * p;
    vx::extended r;
    if (out_of_scale(x, p, static_cast<double>(s), r)) return static_cast<double>(r);
    vx::extended fl = vx::ext_floor(s);
    vx::extended d = s - fl;
    vx::extended m;
    if (d < 0.5) {
        m = fl;
    } else if (d - 0.5 < vx::extended(kBias)) {
        // The parity is read from the extended integral value itself, so it
        // is exact at any magnitude (every value from 2^64 on is even).
        m = vx::ext_fmod(fl, 2.0) == 0.0 ? fl : fl + 1.0;
    } else {
        m = fl + 1.0;
    }
    r = m / std::pow(10.0, n);
    return static_cast<double>(negative ? -r : r);
}

// ------------------------------------------------------------ money texts

// Formats into a result buffer; the formatter never writes past its size,
// so an over-long text is cut at the buffer's end.
template <class... A>
char* printf_result(const char* format, A... args) noexcept {
    char* p = static_cast<char*>(vx::result_buffer());
    if (p == nullptr) return nullptr;
    int n = std::snprintf(p, vx::UDF_RESULT_SIZE, format, args...);
    if (n < 0) p[0] = '\0';
    return p;
}

// A precision larger than the result can hold is lowered to kMaxText: every
// double's decimal expansion ends within 1074 decimals, so the digits beyond
// are zeros in any case and the cut text is the same either way; the
// formatter is spared a multi-gigabyte working area.
int bounded_precision(int n) noexcept { return n > static_cast<int>(vx::kMaxText) ? static_cast<int>(vx::kMaxText) : n; }

}  // namespace

VX_EXPORT vx::extended intern_zahlrunden(double x, int n) { return commercial(x, decimal_scale(n)); }

VX_EXPORT double* zahlrunden(const double* x, const int* n) {
    if (vx::any_null(x, n)) return nullptr;
    return vx::double_result(static_cast<double>(intern_zahlrunden(*x, *n)));
}

VX_EXPORT double* roundtoeven(const double* x, const int* n) {
    if (vx::any_null(x, n)) return nullptr;
    return vx::double_result(to_even(*x, *n));
}

// An amount below one unit of the last decimal is never rounded away; the
// test is on the signed value, so negatives and zero pass unchanged.
VX_EXPORT double* softround(const double* x, const int* n) {
    if (vx::any_null(x, n)) return nullptr;
    vx::extended s = vx::extended(std::pow(10.0, *n)) * *x;
    if (!(s >= 1.0)) return vx::double_result(*x);
    return vx::double_result(static_cast<double>(intern_zahlrunden(*x, *n)));
}

// Halves go toward positive infinity: floor of x / step + 1/2, the sum
// formed in extended precision and handed to floor as a double. A quotient
// beyond the range of a double (1e308 to a step of 1e-10) means x already
// lies on the step's grid as closely as a double can: x itself.
VX_EXPORT double* roundfloat(const double* x, const double* step) {
    if (vx::any_null(x, step)) return nullptr;
    if (*step == 0.0) return vx::double_result(0.0);
    double sum = static_cast<double>(vx::extended(*x) / *step + 0.5);
    if (std::isinf(sum) && std::isfinite(*x) && std::isfinite(*step)) return vx::double_result(*x);
    double q = std::floor(sum);
    return vx::double_result(static_cast<double>(vx::extended(q) * *step));
}

VX_EXPORT double* rappenrundung(const double* x) {
    if (vx::any_null(x)) return nullptr;
    return vx::double_result(static_cast<double>(commercial(*x, 20.0)));
}

VX_EXPORT int* f_round(const double* x) {
    if (vx::any_null(x)) return nullptr;
    vx::extended v = *x < 0 ? vx::extended(*x) - 0.5 : vx::extended(*x) + 0.5;
    return vx::int_result(to_int32(v));
}

VX_EXPORT int* f_truncate(const double* x) {
    if (vx::any_null(x)) return nullptr;
    return vx::int_result(to_int32(*x));
}

VX_EXPORT double* prozente(const double* a, const double* b) {
    if (vx::any_null(a, b)) return nullptr;
    return vx::double_result(static_cast<double>(vx::extended(100.0) / *b * *a - 100.0));
}

// A negative precision is an omitted one: six decimals.
VX_EXPORT char* fixedpoint(const double* x, const int* n) {
    if (vx::any_null(x, n)) return nullptr;
    return printf_result("%.*f", bounded_precision(*n), *x);
}

VX_EXPORT char* dollarval(const double* x) {
    if (vx::any_null(x)) return nullptr;
    return printf_result("$%.2f", *x);
}

VX_EXPORT char* euroval(const double* x) {
    if (vx::any_null(x)) return nullptr;
    return printf_result("%.2f EUR", *x);
}

// The amount and its unit, cut after 33 bytes whatever the unit's length.
VX_EXPORT char* inputval(const double* x, const char* unit) {
    if (vx::any_null(x, unit)) return nullptr;
    char* p = static_cast<char*>(vx::result_buffer());
    if (p == nullptr) return nullptr;
    if (std::snprintf(p, 34, "%.2f %s", *x, unit) < 0) p[0] = '\0';
    return p;
}

// The amount rounded commercially, printed with the caller's decimal and
// thousands separators. The printed number usually fits the 128-byte working
// area; a longer one (magnitudes beyond about 1e100, many decimals) is
// printed into a heap area of its own size, freed before returning, so the
// result is never refused for its length. The result is cut at the result
// buffer's end, as every text is, however long the separators are.
VX_EXPORT char* fixedpointlang(const double* x, const int* n, const char* dec, const char* sep) {
    if (vx::any_null(x, n, dec, sep)) return nullptr;
    double r = static_cast<double>(intern_zahlrunden(*x, *n));
    int decimals = *n < 0 ? 0 : bounded_precision(*n);

    char area[128];
    char* text = area;
    int len = std::snprintf(area, sizeof area, "%.*f", decimals, r);
    if (len < 0) return nullptr;
    if (static_cast<std::size_t>(len) >= sizeof area) {
        text = static_cast<char*>(std::malloc(static_cast<std::size_t>(len) + 1));
        if (text == nullptr) return nullptr;
        std::snprintf(text, static_cast<std::size_t>(len) + 1, "%.*f", decimals, r);
    }

    char* result = static_cast<char*>(vx::result_buffer());
    if (result != nullptr) {
        vx::TextBuilder out(result, vx::UDF_RESULT_SIZE);
        std::size_t dec_len = std::strlen(dec), sep_len = std::strlen(sep);
        const char* digits = text + (text[0] == '-' ? 1 : 0);
        std::size_t int_digits = 0;
        while (digits[int_digits] >= '0' && digits[int_digits] <= '9') ++int_digits;
        out.append(text, static_cast<std::size_t>(digits - text));
        for (std::size_t i = 0; i < int_digits; ++i) {
            out.push(digits[i]);
            std::size_t after = int_digits - 1 - i;
            if (sep_len && after && after % 3 == 0) out.append(sep, sep_len);
        }
        for (const char* c = digits + int_digits; *c; ++c) {
            if (*c == '.' || *c == ',')
                out.append(dec, dec_len);
            else
                out.push(*c);
        }
    }
    if (text != area) std::free(text);
    return result;
}
