// numinwords: a number spelt out digit by digit in one of the 29 languages,
// for amounts in words on cheques and vouchers: "***one-two-dot-five***".
//
// Every digit and the decimal separator become one word of the language's
// row of NUM, joined by hyphens and framed by three asterisks. The value is
// written with ten decimals and then cut (not rounded) to the decimals asked
// for, 0 to 10.
#include "vexal/language.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// "%.10f" of the largest finite double: 309 digits, a sign, the point and ten
// decimals. Every finite value fits, however large, so each is spelt whole.
constexpr std::size_t kWorkingText = DBL_MAX_10_EXP + 1 + 1 + 1 + 10 + 1;

bool all_zero(const char* digits) noexcept {
    for (const char* p = digits; *p; ++p)
        if (*p >= '1' && *p <= '9') return false;
    return true;
}

}  // namespace

// A negative value is written with its sign "-" in front of the first word
// ("***-one-two***"), except where every digit kept is zero: -0.001 with two
// decimals is zero-dot-zero-zero, not minus zero. Infinities and NaN have no
// digits to spell and give SQL NULL.
VX_EXPORT char* numinwords(const double* value, const int* decimals, const char* code) {
    if (vx::any_null(value, decimals, code)) return nullptr;
    int lang = decode_language(code);
    if (lang < 0) return vx::text_result(vx::kUnknownLanguage);
    if (!std::isfinite(*value)) return nullptr;
    int keep = *decimals < 0 ? 0 : *decimals > 10 ? 10 : *decimals;

    char text[kWorkingText];
    int n = std::snprintf(text, sizeof text, "%.10f", *value);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof text) return nullptr;  // never for a finite double
    // Cut at the decimal point ("," where the locale writes one): with no
    // decimals the point goes too. Ten decimals follow the point.
    if (char* point = std::strpbrk(text, ".,")) point[keep ? keep + 1 : 0] = '\0';

    const char* digits = text;
    bool negative = *digits == '-';
    if (negative) ++digits;

    const char* const* words = NUM + 11 * (lang + 1);
    char* buffer = static_cast<char*>(vx::result_buffer());
    if (!buffer) return nullptr;
    vx::TextBuilder out(buffer, vx::UDF_RESULT_SIZE);
    out.append("***");
    if (negative && !all_zero(digits)) out.push('-');
    for (const char* p = digits; *p; ++p) {
        if (*p == '.' || *p == ',')
            out.append(words[10]);
        else if (*p >= '0' && *p <= '9')
            out.append(words[*p - '0']);
        if (p[1]) out.push('-');
    }
    out.append("***");
    return out.data();
}
