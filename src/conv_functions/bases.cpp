// Number bases and Roman numerals: integers written with a caller's digit
// alphabet, the fixed base-33 code, hexadecimal text, and Roman numerals in
// both directions.
//
// Reading is lenient, as it has always been: digits missing from the
// alphabet, digit values beyond the base and foreign hexadecimal characters
// are not refused, and the 32-bit arithmetic wraps (as unsigned arithmetic,
// so the bits are the old ones without undefined behaviour). Writing is
// strict: a digit is never taken from beyond the end of the alphabet.
#include "vexal/frame.h"

#include <cstdint>
#include <cstring>

namespace {

// The base-33 code: the digits 1 to 9 and the capitals without O. Its 34th
// character (Z) is never written in base 33, only read.
constexpr char kBase33[] = "123456789ABCDEFGHIJKLMNPQRSTUVWXYZ";

// Roman numerals, the subtractive pairs among the plain symbols.
constexpr int ArabicTab[13] = {1, 4, 5, 9, 10, 40, 50, 90, 100, 400, 500, 900, 1000};
constexpr const char* RomanTab[13] = {"I", "IV", "V", "IX", "X", "XL", "L", "XC", "C", "CD", "D", "CM", "M"};
constexpr int kRomanMax = 200000;

// The value of every byte as a digit: its first position in the alphabet,
// or the alphabet's length when it is not there (0 for the empty
// alphabet). Built once per call, so a long text against a long alphabet
// costs the sum of their lengths, not the product.
class DigitValues {
public:
    explicit DigitValues(const char* alphabet) noexcept {
        std::size_t n = std::strlen(alphabet);
        // An alphabet longer than INT_MAX bytes cannot come from the engine;
        // the value only feeds wrapping arithmetic either way.
        int missing = static_cast<int>(static_cast<std::uint32_t>(n));
        for (int& v : value_) v = missing;
        for (std::size_t i = n; i-- > 0;)
            value_[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(static_cast<std::uint32_t>(i));
    }
    int get_value_of(char c) const noexcept { return value_[static_cast<unsigned char>(c)]; }

private:
    int value_[256];
};

int from_base(const char* digits, int base, const char* alphabet) noexcept {
    const DigitValues values(alphabet);
    int value = 0;
    for (const char* p = digits; *p; ++p) value = vx::wrap_add(vx::wrap_mul(value, base), values.get_value_of(*p));
    return value;
}

// Digits of a non-negative value, most significant first. SQL NULL for a
// negative value, a base outside 2 to 60, or an alphabet with fewer
// characters than the base: such an alphabet cannot write every digit of
// the base, so no call with it is answered, whatever the value.
char* to_base(int value, int base, const char* alphabet) noexcept {
    if (value < 0 || base < 2 || base > 60) return nullptr;
    if (std::strlen(alphabet) < static_cast<std::size_t>(base)) return nullptr;
    char digits[32];  // 31 binary digits at most for a positive int
    std::size_t n = 0;
    unsigned v = static_cast<unsigned>(value);
    const unsigned b = static_cast<unsigned>(base);
    do {
        digits[n++] = alphabet[v % b];
        v /= b;
    } while (v != 0);
    char reversed[32];
    for (std::size_t i = 0; i < n; ++i) reversed[i] = digits[n - 1 - i];
    return vx::text_result(reversed, n);
}

int hex_digit_value(unsigned char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return 0;
}

int roman_value(unsigned char c) noexcept {
    switch (c) {
        case 'I': case 'i': return 1;
        case 'V': case 'v': return 5;
        case 'X': case 'x': return 10;
        case 'L': case 'l': return 50;
        case 'C': case 'c': return 100;
        case 'D': case 'd': return 500;
        case 'M': case 'm': return 1000;
        default: return 0;
    }
}

}  // namespace

VX_EXPORT int* convertfrombase(const char* digits, const int* base, const char* alphabet) {
    if (vx::any_null(digits, base, alphabet)) return nullptr;
    return vx::int_result(from_base(digits, *base, alphabet));
}

VX_EXPORT char* converttobase(const int* value, const int* base, const char* alphabet) {
    if (vx::any_null(value, base, alphabet)) return nullptr;
    return to_base(*value, *base, alphabet);
}

VX_EXPORT int* convertfrom33(const char* digits) {
    if (vx::any_null(digits)) return nullptr;
    return vx::int_result(from_base(digits, 33, kBase33));
}

VX_EXPORT char* convertto33(const int* value) {
    if (vx::any_null(value)) return nullptr;
    return to_base(*value, 33, kBase33);
}

// "%*x" with the spaces turned into zeros: a positive width pads on the
// left, a negative one on the right. A width beyond the longest text is cut
// there like every other text result.
VX_EXPORT char* inttohex(const int* value, const int* width) {
    if (vx::any_null(value, width)) return nullptr;
    static constexpr char kHex[] = "0123456789abcdef";
    char digits[8];
    std::size_t n = 0;
    std::uint32_t v = static_cast<std::uint32_t>(*value);
    do {
        digits[7 - n++] = kHex[v & 0xfu];
        v >>= 4;
    } while (v != 0);
    const char* first = digits + (8 - n);

    // The field width in 64 bits, so that -2147483648 has a magnitude.
    std::int64_t w = *width;
    std::uint64_t field = static_cast<std::uint64_t>(w < 0 ? -w : w);
    std::uint64_t pad = field > n ? field - n : 0;

    vx::TextResult out;
    if (!out.ok()) return nullptr;
    if (w < 0) out.append(first, n);
    for (; pad > 0 && out.size() < out.capacity(); --pad) out.push('0');
    if (w >= 0) out.append(first, n);
    return out.data();
}

VX_EXPORT int* hextoint(const char* text) {
    if (vx::any_null(text)) return nullptr;
    std::uint32_t value = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        value = (value << 4) + static_cast<std::uint32_t>(hex_digit_value(*p));
    return vx::int_result(static_cast<int>(value));
}

// Each symbol is subtracted when the next one is larger, else added; the
// form is not checked ('IIII' is 4, 'IM' 999). A foreign character makes
// the whole value -1.
VX_EXPORT int* roman2arabic(const char* text) {
    if (vx::any_null(text)) return nullptr;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int total = 0;
    for (; *p; ++p) {
        int v = roman_value(p[0]);
        if (v == 0) return vx::int_result(-1);
        int next = roman_value(p[1]);
        total = next > v ? vx::wrap_sub(total, v) : vx::wrap_add(total, v);
    }
    return vx::int_result(total);
}

// Thousands are repeated "M": 200000 gives 200 of them, the largest value
// written. Values outside 1 to 200000 give the empty text.
VX_EXPORT char* arabic2roman(const int* value) {
    if (vx::any_null(value)) return nullptr;
    vx::TextResult out;
    if (!out.ok()) return nullptr;
    int v = *value;
    if (v > kRomanMax) v = 0;
    for (int i = 12; i >= 0 && v > 0; --i)
        while (v >= ArabicTab[i]) {
            out.append(RomanTab[i]);
            v -= ArabicTab[i];
        }
    return out.data();
}
