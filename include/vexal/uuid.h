// UUIDs (RFC 4122): the binary record, the generator (time-based version 1
// and random version 4) and the text forms that the SQL functions use.
#pragma once

#include "vexal/frame.h"

#include <cstddef>
#include <cstdint>
#include <ctime>

// The binary UUID, fields in the machine's byte order.
struct _uuid {
    std::uint32_t time_low;
    std::uint16_t time_mid;
    std::uint16_t time_hi_and_version;
    std::uint8_t clock_seq_hi_and_reserved;
    std::uint8_t clock_seq_low;
    std::uint8_t node[6];
};
static_assert(sizeof(_uuid) == 16);

// 100-nanosecond intervals since 1582-10-15 00:00:00 UTC.
using uuid_time_t = std::uint64_t;

// ------------------------------------------------------------- generator

// Hardware address of "eth0", or else of the first interface that is up and
// has one (sysdep/netif.h), into node[6]: 0, or -1 when there is none.
VX_EXPORT int get_mac_address(unsigned char* node);

// The process's hardware node (random != 0: its random node) into node[6].
// A random node has the top bit of its first byte set.
VX_EXPORT void get_ieee_node_identifier(unsigned char* node, int random);

// The current time as a UUID timestamp.
VX_EXPORT void get_system_time(uuid_time_t* timestamp);

// MD5 of a record of system values (statistics, time, host name) into seed[16].
VX_EXPORT void get_random_info(unsigned char* seed);

// A version 1 UUID with the hardware (random == 0) or the random node; 1.
VX_EXPORT int uuid_create_v1(_uuid* uuid, int random);

// A version 4 UUID; 1.
VX_EXPORT int uuid_create_v4(_uuid* uuid);

// Bytes from the system's random source (internal to the generator).
void uuid_random_bytes(void* out, std::size_t n) noexcept;

// In a forked child (from the generator's fork handler or its first UUID): a
// random node of the child's own, so that it never shares its parent's.
void uuid_renew_random_node() noexcept;

// Whether the hardware node is a network card's address (false: the random
// node stands in for it, there being no card).
bool uuid_node_is_card() noexcept;

// What identifies where a saved state was made (the kernel's boot and the
// network namespace), 16 bytes; all zero when that cannot be told.
void uuid_state_origin(unsigned char* origin) noexcept;

// The clock the generator reads: get_system_time. Internal; a test may put a
// clock of its own here before the process's first UUID.
extern void (*uuid_clock)(uuid_time_t* timestamp);

// ------------------------------------------------------------ text forms

// 36-character standard text (lower case) and NUL into buffer; returns buffer.
VX_EXPORT char* _uuid_to_guid(const _uuid* uuid, char* buffer);
// Parses the standard text (the caller has checked its shape); returns uuid.
VX_EXPORT _uuid* guid_to__uuid(const char* text, _uuid* uuid);
// 22-character compressed text and NUL into buffer; returns buffer.
VX_EXPORT char* _uuid_to_uuid(const _uuid* uuid, char* buffer);
// Parses the compressed text (shape checked by the caller); returns uuid.
VX_EXPORT _uuid* uuid_to__uuid(const char* text, _uuid* uuid);
// Digit value of a compressed-text character, -1 for any other.
VX_EXPORT int sq_to_int(char c);
// 1 when the text starts with exactly 36 hexadecimal digits and hyphens.
VX_EXPORT int check_uuid(const char* text);
// 1 when the text starts with exactly 22 letters, digits, '!' and '*'.
VX_EXPORT int check_uuidcompr(const char* text);
// Time of a version 1 UUID, broken down in local time (malloc'ed; the
// caller frees it; null only when memory ran out).
VX_EXPORT struct tm* get__uuid_timestamp(const _uuid* uuid);
