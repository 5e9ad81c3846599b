// Check digits and barcodes: GTIN-8/13/14, UPC-12, NVE-18 (SSCC), ISBN-10
// and -13, ISSN, UPS tracking numbers, Interleaved 2 of 5 and Code 39.
//
// Each family has one worker that filters the input and computes the check
// value; the entry points differ only in how many characters they take and
// how they print them. Input is never refused: characters outside a code's
// alphabet are skipped, surplus ones ignored, and a short input gets the
// check value of what is there.
#include "vexal/frame.h"

#include <cstdio>
#include <cstring>

namespace {

// A UPS letter counts as the digit at the same position.
constexpr char UPSDigitFrom[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr char UPSDigitTo[] = "23456789012345678901234567";
// The Code 39 characters after the digits, valued 10 to 42 in this order.
constexpr char code39DigitFrom[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// The longest code a worker takes: the 255 digits of a 2 of 5 code.
constexpr std::size_t kTwoOfFiveMax = 255;
constexpr std::size_t kUsedSize = kTwoOfFiveMax + 1;

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_capital(char c) noexcept { return c >= 'A' && c <= 'Z'; }

// Signature of the digit workers: the text, the length of the complete code
// (its check character included), and the buffer that receives the
// characters used, NUL-terminated. They return the check value.
using Worker = int (*)(const char* text, std::size_t length, char* used, std::size_t used_size);

// Takes digits from the left until length - 1 are taken, the buffer is full
// or the text ends; returns how many.
std::size_t collect_digits(const char* text, std::size_t length, char* used, std::size_t used_size) noexcept {
    std::size_t want = length > 0 ? length - 1 : 0;
    if (want > used_size - 1) want = used_size - 1;
    std::size_t n = 0;
    for (const char* p = text; *p && n < want; ++p)
        if (is_digit(*p)) used[n++] = *p;
    used[n] = '\0';
    return n;
}

std::size_t count_digits(const char* text) noexcept {
    std::size_t n = 0;
    for (const char* p = text; *p; ++p) n += is_digit(*p);
    return n;
}

int mod10_check(unsigned sum) noexcept { return sum % 10 == 0 ? 0 : static_cast<int>(10 - sum % 10); }

// Mod 10 with weights 3 and 1 from the right (GTIN, UPC, ISBN-13, NVE, 2 of
// 5). A length of 0 takes every digit of the text (as many as the buffer holds).
int intern_gtincheck(const char* text, std::size_t length, char* used, std::size_t used_size) noexcept {
    if (length == 0) length = std::strlen(text) + 1;
    std::size_t n = collect_digits(text, length, used, used_size);
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<unsigned>(used[n - 1 - i] - '0') * (i % 2 == 0 ? 3u : 1u);
    return mod10_check(sum);
}

// Mod 11 with weights 2, 3, 4, ... from the right (ISBN-10, ISSN); 10 is
// the value the standards write as X.
int intern_isbn10(const char* text, std::size_t length, char* used, std::size_t used_size) noexcept {
    std::size_t n = collect_digits(text, length, used, used_size);
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<unsigned>(used[n - 1 - i] - '0') * static_cast<unsigned>(i + 2);
    return sum % 11 == 0 ? 0 : static_cast<int>(11 - sum % 11);
}

// UPS tracking number: after an optional "1Z", up to 15 digits and capitals
// (a capital counting as its digit in UPSDigitTo); even positions count
// once, odd ones twice.
int intern_upstn(const char* text, std::size_t /*length*/, char* used, std::size_t used_size) noexcept {
    if (text[0] == '1' && text[1] == 'Z') text += 2;
    std::size_t want = used_size - 1 < 15 ? used_size - 1 : 15;
    std::size_t n = 0;
    unsigned sum = 0;
    for (const char* p = text; *p && n < want; ++p) {
        unsigned digit;
        if (is_digit(*p))
            digit = static_cast<unsigned>(*p - '0');
        else if (is_capital(*p))
            digit = static_cast<unsigned>(UPSDigitTo[*p - 'A'] - '0');
        else
            continue;
        sum += n % 2 == 0 ? digit : 2 * digit;
        used[n++] = *p;
    }
    used[n] = '\0';
    return mod10_check(sum);
}

// Code 39, mod 43: the characters used go to `used` (cut at its capacity
// like any text result), the check character is returned.
char intern_code39(const char* text, vx::TextBuilder* used) noexcept {
    unsigned sum = 0;
    for (const char* p = text; *p; ++p) {
        unsigned value;
        if (is_digit(*p)) {
            value = static_cast<unsigned>(*p - '0');
        } else if (const char* at = std::strchr(code39DigitFrom, *p)) {
            value = 10 + static_cast<unsigned>(at - code39DigitFrom);
        } else {
            continue;
        }
        sum = (sum + value) % 43;
        if (used) used->push(*p);
    }
    return sum < 10 ? static_cast<char>('0' + sum) : code39DigitFrom[sum - 10];
}

// How a code is printed: a prefix, the characters used laid into a pattern
// ('d' and 'c' take the next one, anything else stands as it is; the text
// ends at the first such place with nothing left; no pattern: all of them
// as they are), a separator, the check value in decimal.
struct Layout {
    const char* prefix;
    const char* pattern;
    const char* separator;
};

constexpr Layout kPlain{"", nullptr, ""};

int check_value(Worker worker, std::size_t length, const char* text) noexcept {
    char used[kUsedSize];
    return worker(text, length, used, sizeof used);
}

char* print_code(Worker worker, std::size_t length, const char* text, const Layout& layout) noexcept {
    char used[kUsedSize];
    int check = worker(text, length, used, sizeof used);
    vx::TextResult out;
    if (!out.ok()) return nullptr;
    out.append(layout.prefix);
    if (layout.pattern == nullptr) {
        out.append(used);
    } else {
        const char* u = used;
        for (const char* p = layout.pattern; *p; ++p) {
            if (*p == 'd' || *p == 'c') {
                if (*u == '\0') break;
                out.push(*u++);
            } else {
                out.push(*p);
            }
        }
    }
    out.append(layout.separator);
    char digits[16];
    int n = std::snprintf(digits, sizeof digits, "%d", check);
    out.append(digits, static_cast<std::size_t>(n));
    return out.data();
}

}  // namespace

// One check-value function and one print function per code.
#define VX_CODE(name, worker, length, layout)                                          \
    VX_EXPORT int* name##check(const char* text) {                                     \
        if (vx::any_null(text)) return nullptr;                                        \
        return vx::int_result(check_value(worker, length, text));                      \
    }                                                                                  \
    VX_EXPORT char* name(const char* text) {                                           \
        if (vx::any_null(text)) return nullptr;                                        \
        return print_code(worker, length, text, layout);                               \
    }

VX_CODE(gtin8, intern_gtincheck, 8, kPlain)
VX_CODE(upc12, intern_gtincheck, 12, kPlain)
VX_CODE(gtin13, intern_gtincheck, 13, kPlain)
VX_CODE(gtin14, intern_gtincheck, 14, kPlain)
VX_CODE(nve18, intern_gtincheck, 18, kPlain)
VX_CODE(isbn13, intern_gtincheck, 13, (Layout{"", "ddd-d-ddddd-ddd", "-"}))
VX_CODE(isbn10, intern_isbn10, 10, (Layout{"", "d-ddddd-ddd", "-"}))
VX_CODE(issn8, intern_isbn10, 8, (Layout{"", "dddd-ddd", ""}))
VX_CODE(upstn, intern_upstn, 16, (Layout{"1Z ", "cccccc cc ccccccc", ""}))
#undef VX_CODE

// Interleaved 2 of 5 takes every digit of the text, 255 at the most. A text
// with more digits gives SQL NULL: a code of its first 255 digits would be
// a barcode of another number.
VX_EXPORT int* twooffivecheck(const char* text) {
    if (vx::any_null(text) || count_digits(text) > kTwoOfFiveMax) return nullptr;
    return vx::int_result(check_value(intern_gtincheck, 0, text));
}

VX_EXPORT char* twooffive(const char* text) {
    if (vx::any_null(text) || count_digits(text) > kTwoOfFiveMax) return nullptr;
    return print_code(intern_gtincheck, 0, text, kPlain);
}

VX_EXPORT char* code39check(const char* text) {
    if (vx::any_null(text)) return nullptr;
    char check = intern_code39(text, nullptr);
    return vx::text_result(&check, 1);
}

VX_EXPORT char* code39(const char* text) {
    if (vx::any_null(text)) return nullptr;
    vx::TextResult out;
    if (!out.ok()) return nullptr;
    out.push(intern_code39(text, &out));
    return out.data();
}
