// Case mapping for single-byte text through fixed tables.
//
// Letter case never depends on the server's locale: ISO 8859-1 and
// Windows-1251 text is mapped through five constant 256-byte tables, built
// here at compile time from the ranges each table changes (every other entry
// is the identity, so entry 0 stays 0 and a mapped text keeps its length).
// The phonetic keys and the blob functions use StringUpTab, intern_upper and
// strincomp as well.
#include "vexal/string_functions.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Eight 16-entry rows make a table; F(i) gives the entry of byte i.
#define VX_ROW(F, b)                                                                                             \
    F(b + 0), F(b + 1), F(b + 2), F(b + 3), F(b + 4), F(b + 5), F(b + 6), F(b + 7), F(b + 8), F(b + 9), F(b + 10), \
        F(b + 11), F(b + 12), F(b + 13), F(b + 14), F(b + 15)
#define VX_TABLE(F)                                                                                              \
    {VX_ROW(F, 0x00), VX_ROW(F, 0x10), VX_ROW(F, 0x20), VX_ROW(F, 0x30), VX_ROW(F, 0x40), VX_ROW(F, 0x50),        \
     VX_ROW(F, 0x60), VX_ROW(F, 0x70), VX_ROW(F, 0x80), VX_ROW(F, 0x90), VX_ROW(F, 0xA0), VX_ROW(F, 0xB0),        \
     VX_ROW(F, 0xC0), VX_ROW(F, 0xD0), VX_ROW(F, 0xE0), VX_ROW(F, 0xF0)}

constexpr bool in(int c, int lo, int hi) { return c >= lo && c <= hi; }

// Latin-1: the small letters a-z, à-ï, ñ-ö and ø-þ pair with the capitals
// 0x20 below them. ß, ÿ, ð, µ and the ordinal indicators have no partner.
constexpr bool latin1_small(int c) {
    return in(c, 0x61, 0x7A) || in(c, 0xE0, 0xEF) || in(c, 0xF1, 0xF6) || in(c, 0xF8, 0xFE);
}
constexpr unsigned char latin1_up(int c) { return static_cast<unsigned char>(latin1_small(c) ? c - 0x20 : c); }
constexpr unsigned char latin1_lo(int c) { return static_cast<unsigned char>(latin1_small(c + 0x20) ? c + 0x20 : c); }

// Windows-1251: ASCII, the 32 basic Cyrillic letters and і ё є ї. The other
// letters of 0x80-0xBF (ђ, љ, ў, ґ, ј, ѕ ...) are deliberately left alone.
constexpr unsigned char cyr_up(int c) {
    if (in(c, 0x61, 0x7A) || in(c, 0xE0, 0xFF)) return static_cast<unsigned char>(c - 0x20);
    switch (c) {
        case 0xB3: return 0xB2;
        case 0xB8: return 0xA8;
        case 0xBA: return 0xAA;
        case 0xBF: return 0xAF;
        default: return static_cast<unsigned char>(c);
    }
}
constexpr unsigned char cyr_lo(int c) {
    if (in(c, 0x41, 0x5A) || in(c, 0xC0, 0xDF)) return static_cast<unsigned char>(c + 0x20);
    switch (c) {
        case 0xB2: return 0xB3;
        case 0xA8: return 0xB8;
        case 0xAA: return 0xBA;
        case 0xAF: return 0xBF;
        default: return static_cast<unsigned char>(c);
    }
}

// Windows-1251 Cyrillic to one Latin letter each; the hard and soft signs
// become an underscore.
constexpr char kCyrillicLatin[] = "ABVGDEJZIJKLMNOPRSTUFHCCSS_I_EUJ";
constexpr unsigned char cyr_latin(int c) {
    if (in(c, 0xC0, 0xDF)) return static_cast<unsigned char>(kCyrillicLatin[c - 0xC0]);
    if (in(c, 0xE0, 0xFF)) {
        char l = kCyrillicLatin[c - 0xE0];
        return static_cast<unsigned char>(l == '_' ? l : l + 0x20);
    }
    switch (c) {
        case 0xA8: case 0xAA: return 'E';
        case 0xAF: case 0xB2: return 'I';
        case 0xB8: case 0xBA: return 'e';
        case 0xB3: case 0xBF: return 'i';
        default: return static_cast<unsigned char>(c);
    }
}

// Accented Latin-1 letters of either case to their unaccented capital.
// Æ Ð × Ø Þ ß æ ð ÷ ø þ have no such base letter and stay.
constexpr unsigned char latin1_base(int c) {
    if (c < 0xC0) return static_cast<unsigned char>(c);
    int u = c >= 0xE0 && c != 0xFF ? c - 0x20 : c;
    if (in(u, 0xC0, 0xC5)) return 'A';
    if (u == 0xC7) return 'C';
    if (in(u, 0xC8, 0xCB)) return 'E';
    if (in(u, 0xCC, 0xCF)) return 'I';
    if (u == 0xD1) return 'N';
    if (in(u, 0xD2, 0xD6)) return 'O';
    if (in(u, 0xD9, 0xDC)) return 'U';
    if (u == 0xDD || u == 0xFF) return 'Y';
    return static_cast<unsigned char>(c);
}

constexpr unsigned char upper_win1251[256] = VX_TABLE(cyr_up);
constexpr unsigned char lower_win1251[256] = VX_TABLE(cyr_lo);
constexpr unsigned char latin_win1251[256] = VX_TABLE(cyr_latin);
constexpr unsigned char collate_br[256] = VX_TABLE(latin1_base);

// What a table does to ASCII: every table here either leaves it alone or
// moves the 26 letters that start at `First` to the other case (bit 0x20).
// That lets a piece of pure ASCII be mapped 16 bytes at a time; a piece with
// any other byte goes through the table.
template <class F>
consteval bool ascii_is(F entry, unsigned char first) {
    for (int c = 0; c < 0x80; ++c) {
        bool letter = first != 0 && c >= first && c < first + 26;
        if (entry(c) != (letter ? (c ^ 0x20) : c)) return false;
    }
    return true;
}
static_assert(ascii_is(latin1_up, 'a') && ascii_is(latin1_lo, 'A'));
static_assert(ascii_is(cyr_up, 'a') && ascii_is(cyr_lo, 'A'));
static_assert(ascii_is(cyr_latin, 0) && ascii_is(latin1_base, 0));

// Sixteen bytes in one vector register where the machine has one (the
// compiler splits it elsewhere).
typedef unsigned char Bytes16 __attribute__((vector_size(16)));

inline bool any_high_bit(Bytes16 x) noexcept {
#ifdef __SSE2__
    return _mm_movemask_epi8(reinterpret_cast<__m128i>(x)) != 0;
#else
    std::uint64_t half[2];
    std::memcpy(half, &x, sizeof half);
    return ((half[0] | half[1]) & 0x8080808080808080u) != 0;
#endif
}

// Maps in[0..16) into out when all of it is ASCII; false (nothing written)
// otherwise.
template <unsigned char First>
inline bool map_ascii16(char* out, const char* in) noexcept {
    Bytes16 x;
    std::memcpy(&x, in, sizeof x);
    if (any_high_bit(x)) return false;
    if constexpr (First != 0) {
        Bytes16 letter = reinterpret_cast<Bytes16>(x - First < 26);  // all ones where a letter
        x ^= letter & 0x20;
    }
    std::memcpy(out, &x, sizeof x);
    return true;
}

inline void map_bytes(char* out, const char* text, std::size_t n, const unsigned char* table) noexcept {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(table[static_cast<unsigned char>(text[i])]);
}

// Maps the `n` bytes of `text` into `out` through `table` (whose ASCII part
// is described by First) and terminates it. Texts of 16 bytes and more go
// in pieces of 16, the last piece ending at the text's end (it may overlap
// the one before: each output byte depends on its input byte alone, and
// out never overlaps text).
template <unsigned char First>
void map_into(char* out, const char* text, std::size_t n, const unsigned char* table) noexcept {
    auto piece = [&](std::size_t at) {
        if (!map_ascii16<First>(out + at, text + at)) map_bytes(out + at, text + at, 16, table);
    };
    if (n < 16) {
        map_bytes(out, text, n, table);
    } else {
        std::size_t at = 0;
        for (; at + 16 <= n; at += 16) piece(at);
        if (at < n) piece(n - 16);
    }
    out[n] = '\0';
}

// A table pass into a result buffer, cut at 32767 bytes.
template <unsigned char First>
char* map_result(const char* text, const unsigned char* table) noexcept {
    if (text == nullptr) return nullptr;
    char* out = static_cast<char*>(vx::result_buffer());
    if (out == nullptr) return nullptr;
    map_into<First>(out, text, strnlen(text, vx::kMaxText), table);
    return out;
}

}  // namespace

extern const unsigned char StringUpTab[256] = VX_TABLE(latin1_up);
extern const unsigned char StringLoTab[256] = VX_TABLE(latin1_lo);

VX_EXPORT char* intern_upper(const char* text, int to_result_buffer) {
    if (to_result_buffer) return map_result<'a'>(text, StringUpTab);
    // Private copy for the caller: the whole text, however long.
    std::size_t n = std::strlen(text);
    char* out = static_cast<char*>(std::malloc(n + 1));
    if (out != nullptr) map_into<'a'>(out, text, n, StringUpTab);
    return out;
}

int strincomp(const char* a, const char* b, int n) noexcept {
    for (int i = 0; i < n; ++i) {
        int x = StringUpTab[static_cast<unsigned char>(a[i])];
        int y = StringUpTab[static_cast<unsigned char>(b[i])];
        // The tables keep 0 at 0, so a difference also stops at b's end.
        if (a[i] == '\0' || x != y) return x - y;
    }
    return 0;
}

VX_EXPORT char* lower(const char* text) { return map_result<'A'>(text, StringLoTab); }
VX_EXPORT char* upper(const char* text) { return text ? intern_upper(text, 1) : nullptr; }
VX_EXPORT char* rupper(const char* text) { return map_result<'a'>(text, upper_win1251); }
VX_EXPORT char* rlower(const char* text) { return map_result<'A'>(text, lower_win1251); }
VX_EXPORT char* rlatin(const char* text) { return map_result<0>(text, latin_win1251); }
VX_EXPORT char* collatebr(const char* text) { return map_result<0>(text, collate_br); }

// A word is a run of bytes that the locale calls alphanumeric or that lie at
// 0xC0 and above (the Latin-1 letters, and × ÷, which the tables leave as
// they are); every other byte separates words.
VX_EXPORT char* propercase(const char* text) {
    if (text == nullptr) return nullptr;
    char* out = static_cast<char*>(vx::result_buffer());
    if (out == nullptr) return nullptr;
    std::size_t n = strnlen(text, vx::kMaxText);
    // For a long text the locale's answer for each byte value is asked once
    // (the same answers, a table lookup instead of a call per byte).
    bool in_word[256];
    const bool tabled = n > 256;
    if (tabled)
        for (unsigned b = 0; b < 256; ++b) in_word[b] = std::isalnum(static_cast<int>(b)) || b >= 0xC0;
    bool word_start = true;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (tabled ? in_word[b] : (std::isalnum(b) || b >= 0xC0)) {
            out[i] = static_cast<char>(word_start ? StringUpTab[b] : StringLoTab[b]);
            word_start = false;
        } else {
            out[i] = static_cast<char>(b);
            word_start = true;
        }
    }
    out[n] = '\0';
    return out;
}
