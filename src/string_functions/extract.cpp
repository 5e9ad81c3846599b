// Everyday text functions: constant characters, pieces by position, line
// wrapping, trimming, padding with a repeated fill, repetition, reversal,
// substring positions and single characters by code.
//
// Positions and counts are the engine's signed 32-bit values and are clamped
// to the text before any pointer is formed; results longer than a result
// buffer are cut at 32767 bytes, and only what fits is ever produced, so a
// length of two thousand million costs no more than 32767 bytes.
#include "text.h"
#include "vexal/string_functions.h"

#include <cctype>

namespace {

using vx::str::append_cycle;
using vx::str::clamp_to;
using vx::str::is_space;


// One byte, or the empty text for the byte 0.
char* byte_result(unsigned value) {
    char c = static_cast<char>(value & 0xFFu);
    return vx::text_result(&c, c ? 1 : 0);
}

// `count` bytes from `start` (from 0), both clamped to the text; a negative
// start gives nothing.
char* piece(const char* text, std::int64_t start, std::int64_t count) {
    std::size_t n = std::strlen(text);
    if (start < 0 || count <= 0 || static_cast<std::uint64_t>(start) >= n) return vx::text_result("", 0);
    std::size_t from = static_cast<std::size_t>(start);
    return vx::text_result(text + from, clamp_to(count, 0, n - from));
}

// The padding functions. On the left alone the fill is read backwards from
// its end, so that a whole copy ends right in front of the text; the centre
// fills both sides forwards, the odd byte going to the left.
enum class Pad { Left, Right, Center };

char* pad(const char* text, const char* fill, const int* length, Pad where) {
    if (vx::any_null(text, fill, length)) return nullptr;
    std::size_t n = std::strlen(text), f = std::strlen(fill);
    std::int64_t extra = std::int64_t{*length} - static_cast<std::int64_t>(n);
    // Nothing to add, or nothing to add it with: the text as it is.
    if (extra <= 0 || f == 0) return vx::text_result(text, n);
    std::uint64_t p = static_cast<std::uint64_t>(extra);
    vx::TextResult out;
    if (!out.ok()) return nullptr;
    switch (where) {
        case Pad::Left:
            append_cycle(out, fill, f, f - p % f, p);
            out.append(text, n);
            break;
        case Pad::Right:
            out.append(text, n);
            append_cycle(out, fill, f, 0, p);
            break;
        case Pad::Center:
            append_cycle(out, fill, f, 0, p - p / 2);
            out.append(text, n);
            append_cycle(out, fill, f, 0, p / 2);
            break;
    }
    return out.data();
}

char* repeat(const char* text, std::size_t n, std::int64_t times) {
    vx::TextResult out;
    if (!out.ok()) return nullptr;
    // Only what fits is produced, so the product only needs to saturate.
    if (times > 0 && n > 0) {
        std::uint64_t t = static_cast<std::uint64_t>(times);
        append_cycle(out, text, n, 0, n > UINT64_MAX / t ? UINT64_MAX : t * n);
    }
    return out.data();
}

// The first occurrence of pattern in text, from 0; -1 when absent.
int position(const char* text, const char* pattern) {
    const char* hit = std::strstr(text, pattern);
    return hit ? static_cast<int>(std::min<std::ptrdiff_t>(hit - text, INT32_MAX)) : -1;
}

}  // namespace

// ------------------------------------------------- constant characters

VX_EXPORT char* crlf() { return vx::text_result("\r\n"); }
VX_EXPORT char* lf() { return vx::text_result("\n"); }
VX_EXPORT char* tab() { return vx::text_result("\t"); }
VX_EXPORT char* nbsp() { return vx::text_result("\xA0"); }
VX_EXPORT char* dqm() { return vx::text_result("\""); }
VX_EXPORT char* sqm() { return vx::text_result("'"); }
VX_EXPORT char* dsqm() { return vx::text_result("''"); }

// ---------------------------------------------------- single characters

VX_EXPORT char* character(const int* code) {
    if (code == nullptr) return nullptr;
    return byte_result(static_cast<unsigned>(*code));
}

VX_EXPORT ISC_SHORT* ord(const char* text) {
    if (text == nullptr) return nullptr;
    return vx::short_result(static_cast<ISC_SHORT>(static_cast<unsigned char>(text[0])));
}

// Eight-bit arithmetic on the first byte (the terminator of an empty text).
VX_EXPORT char* predecessor(const char* text, const int* n) {
    if (vx::any_null(text, n)) return nullptr;
    return byte_result(static_cast<unsigned char>(text[0]) - static_cast<unsigned>(*n));
}

VX_EXPORT char* successor(const char* text, const int* n) {
    if (vx::any_null(text, n)) return nullptr;
    return byte_result(static_cast<unsigned char>(text[0]) + static_cast<unsigned>(*n));
}

VX_EXPORT int* stringlength(const char* text) {
    if (text == nullptr) return nullptr;
    return vx::int_result(static_cast<int>(std::min<std::size_t>(std::strlen(text), INT32_MAX)));
}

// The argument itself, declared without FREE_IT.
VX_EXPORT const char* r_c(const char* text) { return text; }

// ------------------------------------------------------------- pieces

VX_EXPORT char* left(const char* text, const int* n) {
    if (vx::any_null(text, n)) return nullptr;
    return vx::text_result(text, clamp_to(*n, 0, std::strlen(text)));
}

VX_EXPORT char* right(const char* text, const int* n) {
    if (vx::any_null(text, n)) return nullptr;
    std::size_t len = std::strlen(text);
    std::size_t take = clamp_to(*n, 0, len);
    return vx::text_result(text + (len - take), take);
}

VX_EXPORT char* mid(const char* text, const int* start, const int* count) {
    if (vx::any_null(text, start, count)) return nullptr;
    return piece(text, *start, *count);
}

VX_EXPORT char* strcopy(const char* text, const int* start, const int* count) { return mid(text, start, count); }

VX_EXPORT char* mid1(const char* text, const int* start, const int* count) {
    if (vx::any_null(text, start, count)) return nullptr;
    return piece(text, std::int64_t{*start} - 1, *count);
}

// One line of at most width bytes from start, broken after the last white
// space in it (never at start itself), else cut hard. A negative start gives
// the empty text, as for mid.
VX_EXPORT char* linewrap(const char* text, const int* start, const int* width) {
    if (vx::any_null(text, start, width)) return nullptr;
    std::size_t n = std::strlen(text);
    if (*start < 0 || *width <= 0 || static_cast<std::size_t>(*start) >= n) return vx::text_result("", 0);
    std::size_t from = static_cast<std::size_t>(*start);
    std::size_t w = static_cast<std::size_t>(*width);
    const char* line = text + from;
    if (n - from <= w) return vx::text_result(line, n - from);
    for (std::size_t p = w - 1; p >= 1; --p)
        if (is_space(line[p])) return vx::text_result(line, p + 1);
    return vx::text_result(line, w);
}

// ----------------------------------------------------------- trimming

namespace {

char* trim(const char* text, bool front, bool back) {
    if (text == nullptr) return nullptr;
    const char* b = text;
    if (front)
        while (*b && is_space(*b)) ++b;
    const char* e = b + std::strlen(b);
    if (back)
        while (e > b && is_space(e[-1])) --e;
    return vx::text_result(b, static_cast<std::size_t>(e - b));
}

}  // namespace

VX_EXPORT char* ltrim(const char* text) { return trim(text, true, false); }
VX_EXPORT char* rtrim(const char* text) { return trim(text, false, true); }
VX_EXPORT char* lrtrim(const char* text) { return trim(text, true, true); }

// ------------------------------------------------------------ padding
// An empty fill cannot pad: the text comes back unpadded.

VX_EXPORT char* padleft(const char* text, const char* fill, const int* length) {
    return pad(text, fill, length, Pad::Left);
}
VX_EXPORT char* r_padleft(const char* text, const int* length, const char* fill) {
    return pad(text, fill, length, Pad::Left);
}
VX_EXPORT char* padright(const char* text, const char* fill, const int* length) {
    return pad(text, fill, length, Pad::Right);
}
VX_EXPORT char* r_padright(const char* text, const int* length, const char* fill) {
    return pad(text, fill, length, Pad::Right);
}
VX_EXPORT char* padcenter(const char* text, const char* fill, const int* length) {
    return pad(text, fill, length, Pad::Center);
}

// --------------------------------------------------------- repetition

VX_EXPORT char* strofchar(const char* text, const int* n) {
    if (vx::any_null(text, n)) return nullptr;
    return repeat(text, text[0] ? 1 : 0, *n);
}

VX_EXPORT char* space(const int* n) {
    if (n == nullptr) return nullptr;
    return repeat(" ", 1, *n);
}

VX_EXPORT char* strrepeat(const char* text, const int* n) {
    if (vx::any_null(text, n)) return nullptr;
    return repeat(text, std::strlen(text), *n);
}

// A null or empty second argument leaves the text as it is.
VX_EXPORT char* repeattrim(const char* text, const char* ch) {
    if (text == nullptr) return nullptr;
    if (ch == nullptr || *ch == '\0') return vx::text_result(text);
    vx::TextResult out;
    if (!out.ok()) return nullptr;
    for (const char* p = text; *p && out.size() < out.capacity(); ++p)
        if (!(*p == *ch && p > text && p[-1] == *ch)) out.push(*p);
    return out.data();
}

VX_EXPORT char* reverse(const char* text) {
    if (text == nullptr) return nullptr;
    char* out = static_cast<char*>(vx::result_buffer());
    if (out == nullptr) return nullptr;
    // A text longer than the buffer gives its last 32767 bytes, reversed:
    // the first 32767 bytes of the whole reversed text.
    std::size_t n = std::strlen(text);
    std::size_t k = std::min(n, vx::kMaxText);
    for (std::size_t i = 0; i < k; ++i) out[i] = text[n - 1 - i];
    out[k] = '\0';
    return out;
}

VX_EXPORT char* digits(const char* text) {
    if (text == nullptr) return nullptr;
    vx::TextResult out;
    if (!out.ok()) return nullptr;
    for (const char* p = text; *p && out.size() < out.capacity(); ++p)
        if (*p >= '0' && *p <= '9') out.push(*p);
    return out.data();
}

// ---------------------------------------------------- substring search

VX_EXPORT int* substr(const char* text, const char* pattern) {
    if (vx::any_null(text, pattern)) return nullptr;
    return vx::int_result(position(text, pattern));
}
VX_EXPORT int* substrnull(const char* text, const char* pattern) {
    if (vx::any_null(text, pattern)) return nullptr;
    return vx::int_result_unless_negative(position(text, pattern));
}
VX_EXPORT int* strsub(const char* pattern, const char* text) { return substr(text, pattern); }
VX_EXPORT int* strsubnull(const char* pattern, const char* text) { return substrnull(text, pattern); }
VX_EXPORT int* strpos(const char* pattern, const char* text) {
    if (vx::any_null(text, pattern)) return nullptr;
    int p = position(text, pattern);
    return vx::int_result(p < 0 ? 0 : vx::wrap_add(p, 1));
}
