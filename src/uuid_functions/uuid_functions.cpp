// UUIDs for SQL: the generators, and the conversions between the binary
// record, the 36-character standard text and the 22-character compressed
// text, with what a version 1 UUID carries (its time and its node).
//
// The compressed text is the 128-bit number V (node, clock_seq_low,
// clock_seq_hi_and_reserved, time_hi_and_version, time_mid, time_low from the
// most significant end) in 22 base-64 digits of `urlchars`, whose order is
// the ASCII order, so compressed UUIDs sort bytewise in the order of V.
//
// The parsers read at fixed positions but never past the text's end: a text
// shorter than its form reads as if the missing characters were absent.
#include "vexal/codec.h"
#include "vexal/hex.h"
#include "vexal/uuid.h"
#include "vexal/zone.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

namespace {

constexpr char urlchars[] = "!*0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
static_assert(sizeof urlchars == 65);

constexpr char kNoUuid[] = "Input no RFC4122 UUID";
constexpr char kNoCompressed[] = "Input no compressed UUID";
constexpr char kNoVersion[] = "no RFC4122 UUID";

using u128 = unsigned __int128;

// The piece of `len` characters at `at`, cut at the text's end.
void piece(const char* text, std::size_t text_len, std::size_t at, std::size_t len, char* out) noexcept {
    std::size_t n = at >= text_len ? 0 : (text_len - at < len ? text_len - at : len);
    std::memcpy(out, text + at, n);
    out[n] = '\0';
}

long hex_piece(const char* text, std::size_t text_len, std::size_t at, std::size_t len) noexcept {
    char b[9];
    piece(text, text_len, at, len, b);
    return std::strtol(b, nullptr, 16);
}

bool is_compr_char(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '!' || c == '*';
}

bool is_guid_char(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

template <bool (*Accept)(char)>
std::size_t leading_run(const char* text) noexcept {
    std::size_t n = 0;
    while (text[n] != '\0' && Accept(text[n])) ++n;
    return n;
}

int version_of(const _uuid& u) noexcept { return u.time_hi_and_version >> 12; }

// The node as "xx:xx:xx:xx:xx:xx", or SQL NULL for a random node (top bit of
// the first byte), which is no hardware address.
char* mac_result(const _uuid& u) noexcept {
    if (u.node[0] >= 0x80) return nullptr;
    char* out = static_cast<char*>(vx::result_buffer());
    if (out)
        std::snprintf(out, vx::UDF_RESULT_SIZE, "%02x:%02x:%02x:%02x:%02x:%02x", u.node[0], u.node[1], u.node[2],
                      u.node[3], u.node[4], u.node[5]);
    return out;
}

ISC_TIMESTAMP* timestamp_result(const _uuid& u) noexcept {
    std::tm* tm = get__uuid_timestamp(&u);
    if (tm == nullptr) return nullptr;
    ISC_TIMESTAMP* r = gen_ib_date(tm);
    std::free(tm);
    return r;
}

// The six generators: which UUID, in which text form.
enum class Kind { HardwareNode, RandomNode, Random };

template <Kind K, bool Compressed>
char* generate() noexcept {
    char* out = static_cast<char*>(vx::result_buffer());
    if (out == nullptr) return nullptr;
    _uuid u;
    if constexpr (K == Kind::Random)
        uuid_create_v4(&u);
    else
        uuid_create_v1(&u, K == Kind::RandomNode ? 1 : 0);
    return Compressed ? _uuid_to_uuid(&u, out) : _uuid_to_guid(&u, out);
}

// A parsed standard text that is a version 1 UUID (character 14 is "1").
bool parse_v1_guid(const char* text, _uuid& u) noexcept {
    if (!check_uuid(text) || text[14] != '1') return false;
    guid_to__uuid(text, &u);
    return true;
}

bool parse_v1_compr(const char* text, _uuid& u) noexcept {
    if (!check_uuidcompr(text)) return false;
    uuid_to__uuid(text, &u);
    return version_of(u) == 1;
}

// One text form to the other, or the message for a text of the wrong shape.
template <int (*Check)(const char*), _uuid* (*Parse)(const char*, _uuid*), char* (*Write)(const _uuid*, char*)>
char* convert(const char* text, const char* message) noexcept {
    if (vx::any_null(text)) return nullptr;
    if (!Check(text)) return vx::text_result(message);
    _uuid u;
    char* out = static_cast<char*>(vx::result_buffer());
    return out ? Write(Parse(text, &u), out) : nullptr;
}

// What a version 1 UUID carries, or SQL NULL for anything else.
template <bool (*Parse)(const char*, _uuid&), auto Out>
auto from_v1(const char* text) noexcept -> decltype(Out(std::declval<const _uuid&>())) {
    _uuid u;
    if (vx::any_null(text) || !Parse(text, u)) return nullptr;
    return Out(u);
}

}  // namespace

// ------------------------------------------------------------ text forms

// Digit by digit from the pair table: this runs for every generated UUID.
VX_EXPORT char* _uuid_to_guid(const _uuid* uuid, char* buffer) {
    char* p = vx::put_hex(buffer, uuid->time_low, 4);
    *p++ = '-';
    p = vx::put_hex(p, uuid->time_mid, 2);
    *p++ = '-';
    p = vx::put_hex(p, uuid->time_hi_and_version, 2);
    *p++ = '-';
    p = vx::put_hex_byte(p, uuid->clock_seq_hi_and_reserved);
    p = vx::put_hex_byte(p, uuid->clock_seq_low);
    *p++ = '-';
    for (std::uint8_t b : uuid->node) p = vx::put_hex_byte(p, b);
    *p = '\0';
    return buffer;
}

// Each field is converted as the platform's base-16 conversion reads it (a
// leading hyphen negates, the number ends at the first character that cannot
// continue it) and keeps the low bits that fit. Characters 8, 13, 18 and 23
// are not looked at.
VX_EXPORT _uuid* guid_to__uuid(const char* text, _uuid* uuid) {
    std::size_t len = strnlen(text, 36);
    char b[9];
    piece(text, len, 0, 8, b);
    uuid->time_low = static_cast<std::uint32_t>(std::strtoll(b, nullptr, 16));
    uuid->time_mid = static_cast<std::uint16_t>(hex_piece(text, len, 9, 4));
    uuid->time_hi_and_version = static_cast<std::uint16_t>(hex_piece(text, len, 14, 4));
    uuid->clock_seq_hi_and_reserved = static_cast<std::uint8_t>(hex_piece(text, len, 19, 2));
    uuid->clock_seq_low = static_cast<std::uint8_t>(hex_piece(text, len, 21, 2));
    for (std::size_t i = 0; i < 6; ++i) uuid->node[i] = static_cast<std::uint8_t>(hex_piece(text, len, 24 + 2 * i, 2));
    return uuid;
}

VX_EXPORT char* _uuid_to_uuid(const _uuid* uuid, char* buffer) {
    u128 v = 0;
    for (std::uint8_t b : uuid->node) v = (v << 8) | b;
    v = (v << 8) | uuid->clock_seq_low;
    v = (v << 8) | uuid->clock_seq_hi_and_reserved;
    v = (v << 16) | uuid->time_hi_and_version;
    v = (v << 16) | uuid->time_mid;
    v = (v << 32) | uuid->time_low;
    for (int i = 21; i >= 0; --i) {
        buffer[i] = urlchars[static_cast<unsigned>(v & 63u)];
        v >>= 6;
    }
    buffer[22] = '\0';
    return buffer;
}

// The inverse of the packing; the first digit's bits above bit 1 fall off
// the top. A character outside the alphabet counts as 0.
VX_EXPORT _uuid* uuid_to__uuid(const char* text, _uuid* uuid) {
    u128 v = 0;
    bool ended = false;
    for (std::size_t i = 0; i < 22; ++i) {
        ended = ended || text[i] == '\0';
        int d = ended ? 0 : sq_to_int(text[i]);
        v = (v << 6) | static_cast<unsigned>(d < 0 ? 0 : d);
    }
    uuid->time_low = static_cast<std::uint32_t>(v);
    uuid->time_mid = static_cast<std::uint16_t>(v >> 32);
    uuid->time_hi_and_version = static_cast<std::uint16_t>(v >> 48);
    uuid->clock_seq_hi_and_reserved = static_cast<std::uint8_t>(v >> 64);
    uuid->clock_seq_low = static_cast<std::uint8_t>(v >> 72);
    for (int i = 0; i < 6; ++i) uuid->node[i] = static_cast<std::uint8_t>(v >> (120 - 8 * i));
    return uuid;
}

VX_EXPORT int sq_to_int(char c) {
    if (c == '!') return 0;
    if (c == '*') return 1;
    if (c >= '0' && c <= '9') return c - '0' + 2;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 12;
    if (c >= 'a' && c <= 'z') return c - 'a' + 38;
    return -1;
}

VX_EXPORT int check_uuid(const char* text) { return text && leading_run<is_guid_char>(text) == 36 ? 1 : 0; }

VX_EXPORT int check_uuidcompr(const char* text) { return text && leading_run<is_compr_char>(text) == 22 ? 1 : 0; }

// Seconds before 1970 or beyond the signed 32-bit range give the epoch in
// UTC; the rest is broken down in the server's time zone.
VX_EXPORT struct tm* get__uuid_timestamp(const _uuid* uuid) {
    std::uint64_t t = (std::uint64_t{static_cast<std::uint16_t>(uuid->time_hi_and_version & ~0x1000u)} << 48) |
                      (std::uint64_t{uuid->time_mid} << 32) | uuid->time_low;
    std::int64_t seconds = (static_cast<std::int64_t>(t) - 122192928000000000LL) / 10000000;
    auto* tm = static_cast<std::tm*>(std::calloc(1, sizeof(std::tm)));
    if (tm == nullptr) return nullptr;
    if (seconds < 0 || seconds > INT32_MAX) {
        std::time_t epoch = 0;
        gmtime_r(&epoch, tm);
    } else if (!vx::zone::broken_down(seconds, *tm)) {
        std::free(tm);  // no memory for the zone's table
        return nullptr;
    }
    return tm;
}

// ---------------------------------------------------------- SQL functions

VX_EXPORT char* uuid1mac() { return generate<Kind::HardwareNode, false>(); }
VX_EXPORT char* uuid1maccompr() { return generate<Kind::HardwareNode, true>(); }
VX_EXPORT char* uuid1rand() { return generate<Kind::RandomNode, false>(); }
VX_EXPORT char* uuid1randcompr() { return generate<Kind::RandomNode, true>(); }
VX_EXPORT char* uuid4() { return generate<Kind::Random, false>(); }
VX_EXPORT char* uuid4compr() { return generate<Kind::Random, true>(); }

VX_EXPORT char* compressuuid(const char* text) {
    return convert<check_uuid, guid_to__uuid, _uuid_to_uuid>(text, kNoUuid);
}
VX_EXPORT char* expanduuidcompr(const char* text) {
    return convert<check_uuidcompr, uuid_to__uuid, _uuid_to_guid>(text, kNoCompressed);
}

VX_EXPORT ISC_TIMESTAMP* uuid1timestamp(const char* text) { return from_v1<parse_v1_guid, timestamp_result>(text); }
VX_EXPORT ISC_TIMESTAMP* uuid1comprtimestamp(const char* text) {
    return from_v1<parse_v1_compr, timestamp_result>(text);
}
VX_EXPORT char* uuid1macmac(const char* text) { return from_v1<parse_v1_guid, mac_result>(text); }
VX_EXPORT char* uuid1maccomprmac(const char* text) { return from_v1<parse_v1_compr, mac_result>(text); }

// "V1a" (hardware node) or "V1b" (random node) for version 1, "V" and the
// version character for the others up to "5" in signed byte order, else
// "no RFC4122 UUID". First node characters that do not read as hexadecimal
// read as 0, so such a version 1 text counts as "V1a".
VX_EXPORT char* uuidversion(const char* text) {
    if (vx::any_null(text)) return nullptr;
    if (std::strlen(text) != 36) return vx::text_result(kNoVersion);
    signed char c = static_cast<signed char>(text[14]);
    char label[3];
    if (c == '1') {
        unsigned first = 0;
        if (std::sscanf(text + 24, "%2x", &first) != 1) first = 0;
        return vx::text_result(first < 0x80 ? "V1a" : "V1b");
    }
    if (c > '5') return vx::text_result(kNoVersion);
    label[0] = 'V';
    label[1] = static_cast<char>(c);
    label[2] = '\0';
    return vx::text_result(label, 2);
}
