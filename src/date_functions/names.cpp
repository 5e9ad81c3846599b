// Weekday and month names in the 29 languages, dates written after a picture
// format (gformatd) or a strftime format (datetostr, datetostrlang), and a
// 12-hour clock text read back as a time of day (strtotime).
//
// Names are single-byte text from the tables of language.cpp; an unknown
// language code gives the marker "???".
#include "vexal/codec.h"
#include "vexal/language.h"
#include "vexal/zone.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// A decoded timestamp with the weekday and month brought into range: the
// codec gives 0..6 and 0..11 for every day number the engine stores, and the
// tables are never indexed outside their rows even if it did not.
std::tm decode_for_names(const ISC_TIMESTAMP* ts) noexcept {
    std::tm tm = vx::decode(ts);
    tm.tm_wday = vx::floor_mod(tm.tm_wday, 7);
    tm.tm_mon = vx::floor_mod(tm.tm_mon, 12);
    return tm;
}

const char* weekday_name(const char* const* table, int lang, const std::tm& tm) noexcept {
    return table[7 * lang + tm.tm_wday];
}
const char* month_name(int lang, const std::tm& tm) noexcept { return MONTH[12 * lang + tm.tm_mon]; }

// A name cut to at most `keep` bytes.
char* name_result(const char* name, std::size_t keep) noexcept {
    return vx::text_result(name, strnlen(name, keep));
}

// The three-letter month: the first three characters of the full name; for
// the code "fr" exactly, a name whose second letter is u takes its fourth
// letter third (Juin gives Jun, Juillet gives Jul, where both would be Jui).
void short_month(const char* full, bool french, char out[4]) noexcept {
    std::size_t n = strnlen(full, 3);
    std::memcpy(out, full, n);
    out[n] = '\0';
    if (french && n == 3 && out[1] == 'u') out[2] = full[3];
}

bool is_french_code(const char* code) noexcept { return std::strcmp(code, "fr") == 0; }

// The frame of the name functions: SQL NULL in gives SQL NULL, an unknown
// code the marker, any other code the name that `pick` makes of it.
template <class Pick>
char* in_language(const ISC_TIMESTAMP* ts, const char* code, Pick pick) noexcept {
    if (vx::any_null(ts, code)) return nullptr;
    int lang = decode_language(code);
    if (lang < 0) return vx::text_result(vx::kUnknownLanguage);
    return pick(lang, decode_for_names(ts));
}

}  // namespace

// ------------------------------------------------------ weekday and month

VX_EXPORT char* cdowlonglang(const ISC_TIMESTAMP* ts, const char* code) {
    return in_language(ts, code, [](int lang, const std::tm& tm) { return vx::text_result(weekday_name(DOW, lang, tm)); });
}

// Short weekday names keep at most four bytes: the rows that repeat the full
// names give their first four letters (Zond, Dies, Dydd).
VX_EXPORT char* cdowshortlang(const ISC_TIMESTAMP* ts, const char* code) {
    return in_language(ts, code, [](int lang, const std::tm& tm) { return name_result(weekday_name(DOWSHORT, lang, tm), 4); });
}

VX_EXPORT char* cmonthlonglang(const ISC_TIMESTAMP* ts, const char* code) {
    return in_language(ts, code, [](int lang, const std::tm& tm) { return vx::text_result(month_name(lang, tm)); });
}

VX_EXPORT char* cmonthshortlang(const ISC_TIMESTAMP* ts, const char* code) {
    return in_language(ts, code, [code](int lang, const std::tm& tm) {
        char name[4];
        short_month(month_name(lang, tm), is_french_code(code), name);
        return vx::text_result(name);
    });
}

// The twins without a language argument use the process's default code as
// if it had been passed.
#define VX_DEFAULT_LANGUAGE(name, twin)                          \
    VX_EXPORT char* name(const ISC_TIMESTAMP* ts) {              \
        if (vx::any_null(ts)) return nullptr;                    \
        return twin(ts, intern_getlang());                       \
    }
VX_DEFAULT_LANGUAGE(cdowlong, cdowlonglang)
VX_DEFAULT_LANGUAGE(cdowshort, cdowshortlang)
VX_DEFAULT_LANGUAGE(cmonthlong, cmonthlonglang)
VX_DEFAULT_LANGUAGE(cmonthshort, cmonthshortlang)
#undef VX_DEFAULT_LANGUAGE

// ---------------------------------------------------------------- gformatd
// The picture format is read in runs of equal characters. Runs of d, m, y,
// h, n and s of length 1 to 4 become date fields (German names); a run of
// those letters with no meaning gives nothing; any other run is copied.
// The text is cut at the result buffer's 32767 bytes should a format be long
// enough to reach it.

namespace {

constexpr int kGerman = 1;

void append_number(vx::TextBuilder& out, const char* fmt, int v) noexcept {
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, fmt, v);
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
}

// One run of `n` letters `c`; returns false if the run is no field letter.
bool append_field(vx::TextBuilder& out, char c, std::size_t n, const std::tm& tm) noexcept {
    auto number = [&](int v) { if (n <= 2) append_number(out, n == 1 ? "%d" : "%02d", v); };
    auto name = [&](const char* full) {
        if (n == 3) out.append(full, strnlen(full, 3));
        if (n == 4) out.append(full);
    };
    switch (c) {
        case 'd': number(tm.tm_mday); name(weekday_name(DOW, kGerman, tm)); return true;
        case 'm': number(tm.tm_mon + 1); name(month_name(kGerman, tm)); return true;
        case 'y':
            // Two digits: the year since 1900 modulo 100, with the sign of
            // the dividend (1899 gives -1).
            if (n == 2) append_number(out, "%02d", tm.tm_year % 100);
            if (n == 4) append_number(out, "%04d", vx::wrap_add(tm.tm_year, 1900));
            return true;
        case 'h': number(tm.tm_hour); return true;
        case 'n': number(tm.tm_min); return true;
        case 's': number(tm.tm_sec); return true;
        default: return false;
    }
}

}  // namespace

VX_EXPORT char* gformatd(const char* format, const ISC_TIMESTAMP* ts) {
    if (vx::any_null(format, ts)) return nullptr;
    std::tm tm = decode_for_names(ts);
    char* buffer = static_cast<char*>(vx::result_buffer());
    if (!buffer) return nullptr;
    vx::TextBuilder out(buffer, vx::UDF_RESULT_SIZE);
    for (const char* p = format; *p && !out.cut();) {
        std::size_t n = 1;
        while (p[n] == p[0]) ++n;
        if (!append_field(out, p[0], n, tm)) out.append(p, n);
        p += n;
    }
    return out.data();
}

// ------------------------------------------------- datetostr, datetostrlang
// strftime writes at most 254 characters and a NUL into a 255-byte area; a
// text that does not fit gives the empty text. glibc's strftime copies an
// unknown or unfinished conversion as it stands and gives 0 for a field
// width that does not fit, so no format does more than format the date.

namespace {

constexpr std::size_t kWork = 256;   // working texts: 255 characters and a NUL
constexpr std::size_t kLimit = 255;  // strftime's limit, the NUL included

// glibc's strftime reads the process's time zone for %Z (by tzset, when the
// time carries no zone name) and %s (seconds since the epoch, by mktime),
// and writes %z from the time's own offset. All three describe the instant
// that the date names in the server's zone, read as local2utc reads a local
// time (a repeated hour as standard time, a skipped one with the offset in
// force before the change), through the zone cache: the time carries that
// reading's abbreviation, offset and summer-time flag, and every %s
// directive is written out before strftime sees the format, padded as glibc
// pads it: on the left to the field width, with zeros after the flag 0 and
// with spaces otherwise.
std::string with_seconds(const char* format, std::int64_t seconds) {
    std::string out;
    for (const char* p = format; *p;) {
        if (*p != '%') {
            out.push_back(*p++);
            continue;
        }
        const char* q = p + 1;
        char pad = 0;
        for (; *q && std::strchr("_-0^#", *q); ++q)
            if (*q == '_' || *q == '-' || *q == '0') pad = *q;
        std::size_t width = 0;
        for (; *q >= '0' && *q <= '9'; ++q) width = std::min<std::size_t>(width * 10 + static_cast<std::size_t>(*q - '0'), kLimit);
        if (*q == 'E' || *q == 'O') ++q;
        if (*q != 's') {
            // Any other directive goes to strftime as it stands.
            if (*q) ++q;
            out.append(p, static_cast<std::size_t>(q - p));
            p = q;
            continue;
        }
        char digits[24];
        const auto n = static_cast<std::size_t>(std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(seconds)));
        if (width > n) out.append(width - n, pad == '0' ? '0' : ' ');
        out.append(digits, n);
        p = q + 1;
    }
    return out;
}

// False when the memory ran out (for the zone's table or the rewritten
// format): the date then has no text at all, not the empty one.
bool format_date(char* area, const char* format, std::tm tm) noexcept {
    area[0] = '\0';
    std::int64_t seconds = 0;
    if (std::strpbrk(format, "Zzs")) {
        vx::zone::Local how;
        if (!vx::zone::to_utc(vx::zone::wall_seconds(tm), seconds, false, &how)) return false;
        tm.tm_zone = how.abbreviation;
        tm.tm_gmtoff = how.gmtoff;
        tm.tm_isdst = how.isdst;
    }
    try {
        std::string rewritten;
        if (std::strchr(format, 's')) format = (rewritten = with_seconds(format, seconds)).c_str();
        if (std::strftime(area, kLimit, format, &tm) == 0) area[0] = '\0';
    } catch (...) {
        return false;
    }
    return true;
}

// Every occurrence of `pattern` in `text` replaced by `replacement`, left to
// right without overlap; text produced by a replacement is not scanned again.
// An occurrence that begins `keep` (a translated full name that starts like
// the English short one: Montag for Mon) is left alone, the name copied
// whole. Returns false if the result would not fit the working text.
bool replstr(const char* text, const char* pattern, const char* replacement, const char* keep, char out[kWork]) noexcept {
    std::size_t plen = std::strlen(pattern), klen = std::strlen(keep);
    vx::TextBuilder b(out, kWork);
    for (const char* p = text; *p;) {
        if (plen && std::strncmp(p, pattern, plen) == 0) {
            if (klen && std::strncmp(p, keep, klen) == 0) {
                b.append(p, klen);
                p += klen;
            } else {
                b.append(replacement);
                p += plen;
            }
        } else {
            b.push(*p++);
        }
    }
    return !b.cut();
}

// The English names of the formatted text replaced by those of `lang`:
// each weekday's full name, then its short name, then each month's full name
// and its three-letter form. Returns false if a replacement did not fit.
bool translate(char text[kWork], int lang, bool french) noexcept {
    char other[kWork];
    auto step = [&](const char* pattern, const char* replacement, const char* keep) {
        if (!std::strstr(text, pattern)) return true;
        if (!replstr(text, pattern, replacement, keep, other)) return false;
        std::memcpy(text, other, kWork);
        return true;
    };
    for (int d = 0; d < 7; ++d) {
        const char* full = DOW[7 * lang + d];
        if (!step(DOW[d], full, "") || !step(DOWSHORT[d], DOWSHORT[7 * lang + d], full)) return false;
    }
    for (int m = 0; m < 12; ++m) {
        const char* full = MONTH[12 * lang + m];
        char english[4], replacement[4];
        short_month(MONTH[m], false, english);
        short_month(full, french, replacement);
        if (!step(MONTH[m], full, "") || !step(english, replacement, full)) return false;
    }
    return true;
}

}  // namespace

VX_EXPORT char* datetostr(const ISC_TIMESTAMP* ts, const char* format) {
    if (vx::any_null(ts, format)) return nullptr;
    // Made first and copied: without memory there is no result buffer to
    // give back.
    char text[kWork];
    if (!format_date(text, format, decode_for_names(ts))) return nullptr;
    return vx::text_result(text);
}

// A translation that would outgrow the 255 characters gives the empty text,
// as a strftime output that does not fit does: never a silently shortened date.
VX_EXPORT char* datetostrlang(const ISC_TIMESTAMP* ts, const char* format, const char* code) {
    if (vx::any_null(ts, format, code)) return nullptr;
    int lang = decode_language(code);
    if (lang < 0) return vx::text_result(vx::kUnknownLanguage);
    char text[kWork];
    if (!format_date(text, format, decode_for_names(ts))) return nullptr;
    if (!translate(text, lang, is_french_code(code))) text[0] = '\0';
    return vx::text_result(text);
}

// --------------------------------------------------------------- strtotime
// "10:30:15PM": hours, then minutes after the first colon and seconds after
// the next. A text ending in "AM" (or shorter than two characters) is a
// morning time; every other text counts as an afternoon time.
//
// Minutes and seconds are taken as read, without a range check, and hours
// may be negative: the sum is wrapped into the day (the clock reading modulo
// 24 hours), so the engine never receives a TIME it cannot represent.

namespace {

long read_integer(const char* s) noexcept { return std::strtol(s, nullptr, 10); }

long floor_mod_l(long a, long b) noexcept {
    long r = a % b;
    return r < 0 ? r + b : r;
}

}  // namespace

VX_EXPORT ISC_TIME* strtotime(const char* text) {
    if (vx::any_null(text)) return nullptr;
    std::size_t len = std::strlen(text);
    long hours = read_integer(text), minutes = 0, seconds = 0;
    if (const char* colon = std::strchr(text, ':')) {
        if (colon[1] != '\0') {
            minutes = read_integer(colon + 1);
            const char* next = std::strchr(colon + 1, ':');
            if (next && next[1] != '\0') seconds = read_integer(next + 1);
        }
    }
    bool morning = len < 2 || std::strcmp(text + len - 2, "AM") == 0;
    long hour;
    if (hours == 12)
        hour = morning ? 0 : 12;
    else
        hour = morning ? floor_mod_l(hours, 24) : floor_mod_l(floor_mod_l(hours, 24) + 12, 24);
    // Each part reduced first, so that no sum can overflow.
    long day_seconds = floor_mod_l(hour * 3600 + floor_mod_l(minutes, 1440) * 60 + floor_mod_l(seconds, 86400), 86400);
    std::tm tm{};
    tm.tm_hour = static_cast<int>(day_seconds / 3600);
    tm.tm_min = static_cast<int>(day_seconds / 60 % 60);
    tm.tm_sec = static_cast<int>(day_seconds % 60);
    ISC_TIME t;
    isc_encode_sql_time(&tm, &t);
    return vx::time_result(t);
}
