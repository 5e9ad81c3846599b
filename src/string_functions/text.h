// Small pieces the string modules share: byte sets, bounded length and
// clamping of the engine's 32-bit positions and counts.
#pragma once

#include "vexal/frame.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace vx::str {

// White space as the server's locale classes it. The portable characters
// are classed alike in every locale (the blank is white space, no other
// printable ASCII byte is), so only the other bytes ask the locale, a call
// per byte.
inline bool is_space(char c) noexcept {
    const auto b = static_cast<unsigned char>(c);
    if (b == ' ') return true;
    if (b > ' ' && b < 0x7F) return false;
    return std::isspace(b) != 0;
}

// The bytes of a NUL-terminated set, for one lookup per text byte instead of
// a scan of the set (a long set and a long text would otherwise cost their
// product). The terminator is never a member.
struct ByteSet {
    bool has[256] = {};
    explicit ByteSet(const char* set) noexcept {
        for (; *set; ++set) has[static_cast<unsigned char>(*set)] = true;
    }
    bool operator()(char c) const noexcept { return has[static_cast<unsigned char>(c)]; }
};

// A position or count clamped into [lo, hi], computed without overflow.
inline std::size_t clamp_to(std::int64_t v, std::size_t lo, std::size_t hi) noexcept {
    if (v < static_cast<std::int64_t>(lo)) return lo;
    if (static_cast<std::uint64_t>(v) > hi) return hi;
    return static_cast<std::size_t>(v);
}

// Appends `count` bytes of `fill` repeated, beginning at fill[offset], to a
// builder; only what still fits is produced, so a huge count costs no more
// than the room left.
inline void append_cycle(TextBuilder& out, const char* fill, std::size_t f, std::size_t offset,
                         std::uint64_t count) noexcept {
    if (f == 0) return;
    std::uint64_t room = out.capacity() - out.size();
    if (count > room) count = room;
    offset %= f;
    while (count > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, f - offset));
        out.append(fill + offset, n);
        count -= n;
        offset = 0;
    }
}

// The first occurrence of needle[0..m) in hay[from..n), or nullptr. memmem
// is linear in the bytes it scans (two-way search) and, unlike strstr, never
// measures the rest of the text again on each call of a scan.
inline const char* find(const char* hay, std::size_t n, std::size_t from, const char* needle, std::size_t m) noexcept {
    if (from > n) return nullptr;
    return static_cast<const char*>(memmem(hay + from, n - from, needle, m));
}

}  // namespace vx::str
