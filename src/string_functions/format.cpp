// Numbers printed with a caller's printf-style format, and rot13.
//
// The format comes from SQL, so it is never handed to the formatter as it
// stands: it is parsed against the one grammar accepted here (ordinary text,
// doubled percent signs, and at most one conversion with flags, width,
// precision and a conversion character of the right kind), and the single
// conversion is rebuilt from what was parsed and given exactly one argument
// of its type. A format outside the grammar (%s, %n, %p, *, a second
// conversion, a stray percent sign) gives SQL NULL. Widths and precisions
// above 32767 are refused as well; anything longer than the result buffer
// is cut at 32767 bytes.
#include "text.h"
#include "vexal/string_functions.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kMaxField = 32767;

struct Conversion {
    std::size_t begin = 0, end = 0;  // its bytes in the format
    bool present = false;
    bool flag[5] = {};               // ' ', '+', '-', '#', '0'
    int width = -1;                  // -1: none
    int precision = -1;              // -1: none; "." alone is 0
    char type = 0;
};

constexpr char kFlags[] = " +-#0";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits at f[i...]; false when the number passes kMaxField.
bool read_number(const char* f, std::size_t& i, int& value) {
    value = 0;
    for (; is_digit(f[i]); ++i) {
        value = value * 10 + (f[i] - '0');
        if (value > kMaxField) return false;
    }
    return true;
}

// Parses the whole format; false when it is not accepted. `types` are the
// conversion characters allowed; `float_types` those that may follow "l".
bool parse(const char* f, const char* types, const char* float_types, Conversion& c) {
    for (std::size_t i = 0; f[i] != '\0';) {
        if (f[i] != '%') {
            ++i;
            continue;
        }
        if (f[i + 1] == '%') {
            i += 2;
            continue;
        }
        if (c.present) return false;  // a second conversion
        c.present = true;
        c.begin = i++;
        for (const char* k; f[i] != '\0' && (k = std::strchr(kFlags, f[i])) != nullptr; ++i) c.flag[k - kFlags] = true;
        if (is_digit(f[i]) && !read_number(f, i, c.width)) return false;
        if (f[i] == '.') {
            ++i;
            if (!read_number(f, i, c.precision)) return false;
        }
        bool l = f[i] == 'l';
        if (l) ++i;
        char t = f[i];
        if (t == '\0' || std::strchr(l ? float_types : types, t) == nullptr) return false;
        c.type = t;
        c.end = ++i;
    }
    return true;
}

// The conversion as it is given to snprintf. Flags whose meaning the C
// standard leaves undefined for a conversion (# on d, i, u, c; 0 and a
// precision on c) are dropped: the formatter then prints what it would print
// anyway.
void rebuild(const Conversion& c, char* directive, std::size_t size) {
    bool integer_like = std::strchr("diuc", c.type) != nullptr;
    std::size_t k = 0;
    directive[k++] = '%';
    for (int j = 0; j < 5; ++j) {
        if (!c.flag[j]) continue;
        if (kFlags[j] == '#' && integer_like) continue;
        if (kFlags[j] == '0' && c.type == 'c') continue;
        directive[k++] = kFlags[j];
    }
    if (c.width >= 0) k += static_cast<std::size_t>(std::snprintf(directive + k, size - k, "%d", c.width));
    if (c.precision >= 0 && c.type != 'c')
        k += static_cast<std::size_t>(std::snprintf(directive + k, size - k, ".%d", c.precision));
    directive[k++] = c.type;
    directive[k] = '\0';
}

// Writes the format's text with its one conversion printed by `print`
// (called with the rebuilt conversion, a destination and its size).
template <class Print>
char* render(const char* format, const Conversion& c, Print print) {
    char* buf = static_cast<char*>(vx::result_buffer());
    if (buf == nullptr) return nullptr;
    std::size_t len = 0;
    // Ordinary text, each doubled percent sign as one.
    auto text = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && len < vx::kMaxText; ++i) {
            buf[len++] = format[i];
            if (format[i] == '%') ++i;
        }
    };
    std::size_t n = std::strlen(format);
    if (!c.present) {
        text(0, n);
    } else {
        text(0, c.begin);
        char directive[32];
        rebuild(c, directive, sizeof directive);
        std::size_t room = vx::kMaxText - len;
        int w = print(directive, buf + len, room + 1);
        // A %c of the byte 0 ends the text there, as any terminator would:
        // neither the bytes after it nor the rest of the format follow.
        std::size_t printed = w > 0 ? std::min(static_cast<std::size_t>(w), room) : 0;
        std::size_t kept = strnlen(buf + len, printed);
        len += kept;
        if (kept == printed) text(c.end, n);
    }
    buf[len] = '\0';
    return buf;
}

// Rounds as "%.0f" does (to nearest, ties to even) and saturates to 32 bits;
// NaN and the infinities give 0.
int to_int32(double x) {
    if (!std::isfinite(x)) return 0;
    double r = std::nearbyint(x);
    if (r >= 2147483647.0) return INT_MAX;
    if (r <= -2147483648.0) return INT_MIN;
    return static_cast<int>(r);
}

// An integer printed by an integer conversion: the unsigned ones take the
// same bits as an unsigned int.
int print_int(const char* directive, char* dst, std::size_t size, char type, int v) {
    if (std::strchr("ouxX", type)) return std::snprintf(dst, size, directive, static_cast<unsigned>(v));
    return std::snprintf(dst, size, directive, v);
}

}  // namespace

VX_EXPORT char* floattostr(const double* x, const char* format) {
    if (vx::any_null(x, format)) return nullptr;
    Conversion c;
    if (!parse(format, "diouxXeEfFgGaA", "eEfFgGaA", c)) return nullptr;
    double v = *x;
    return render(format, c, [&](const char* directive, char* dst, std::size_t size) {
        if (std::strchr("diouxX", c.type)) return print_int(directive, dst, size, c.type, to_int32(v));
        return std::snprintf(dst, size, directive, v);
    });
}

VX_EXPORT char* inttostr(const int* n, const char* format) {
    if (vx::any_null(n, format)) return nullptr;
    Conversion c;
    if (!parse(format, "diouxXc", "", c)) return nullptr;
    int v = *n;
    return render(format, c, [&](const char* directive, char* dst, std::size_t size) {
        return print_int(directive, dst, size, c.type, v);
    });
}

VX_EXPORT char* rot13(const char* text) {
    if (text == nullptr) return nullptr;
    char* out = static_cast<char*>(vx::result_buffer());
    if (out == nullptr) return nullptr;
    std::size_t n = strnlen(text, vx::kMaxText);
    for (std::size_t i = 0; i < n; ++i) {
        char b = text[i];
        if (b >= 'a' && b <= 'z') b = static_cast<char>('a' + (b - 'a' + 13) % 26);
        else if (b >= 'A' && b <= 'Z') b = static_cast<char>('A' + (b - 'A' + 13) % 26);
        out[i] = b;
    }
    out[n] = '\0';
    return out;
}
