// The fuzzing harness (see harness.h).
//
// The functions are taken from the registry: the UDR front end's dispatch
// table (udr/entry_table.cpp, generated from the .def rows) gives each entry
// point with its argument and result kinds, and the registry's SQL types give
// each text argument's capacity. A family belongs to one group; a family in
// no group stops the harness, so a new family cannot go unfuzzed.
//
// Input layout (little-endian; missing bytes read as zero):
//   u16 selector                   function = selector % functions in group
//   per argument, a mode byte m (0xFF: SQL NULL) and then by kind:
//     INTEGER, SMALLINT            m < 0x80: a boundary value; else raw bytes
//     DOUBLE PRECISION             m < 0x80: boundary (NaN, infinities, denormals, ...); else raw
//     TIMESTAMP, DATE, TIME        m < 0x80: boundary day and time (one byte each);
//                                  m < 0xC0: a valid day and time from 4 bytes each; else raw words
//     text                         u16 length (modulo capacity + 1); m < 0xC0: that many bytes
//                                  follow; else a pattern of 1 + (m & 7) bytes repeated to it
//     blob                         u16 length; m < 0xC0: bytes follow; else length += (m & 1) << 13
//                                  and a pattern of 1 + (m >> 2 & 7) bytes repeated; then u16 segment
//                                  size (0: 65535). The record's counts match the data, as the
//                                  engine's do.
//   A blob result is written through a record of its own and is not decoded.
//
// Checks per call: an owned result is a live ib_util_malloc block big enough
// for its type, a text result is terminated within the block and within
// 32768 bytes; a result that points into an argument lies inside that
// argument's text; no other ib_util_malloc block outlives the call.
#include "invoke.h"
#include "harness.h"

#include "registry_table.h"
#include "udr_table.h"

#include <ibase.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace vxfuzz {
namespace {

using vexal_udr::Entry;
using vexal_udr::Row;

using vexal_udr::kMaxArgs;
constexpr std::size_t kResultSize = 32768;
constexpr std::size_t kMaxBlobOut = std::size_t{1} << 20;  // beyond this a result blob is not kept
// The most a result blob can hold for inputs of this harness: blobreplacestring
// of a 73727-byte blob, each byte replaced by 32767 bytes. More is a runaway.
constexpr std::size_t kMaxBlobWritten = std::size_t{73727} * 32767;
constexpr std::size_t kBlobResultText = 64;  // text arguments of blob-result functions

[[noreturn]] void fail(const Row& row, const char* what) {
    std::fprintf(stderr, "vxfuzz: %s: %s\n", row.name, what);
    std::abort();
}

// ------------------------------------------------------------------ groups

struct FamilyGroup {
    const char* family;
    const char* group;
};

const FamilyGroup kGroups[] = {
    {"date_functions", "dates"},        {"math_functions", "numbers"},     {"conv_functions", "numbers"},
    {"const_functions", "numbers"},     {"checksum_functions", "numbers"}, {"string_functions", "strings"},
    {"diverse_functions", "strings"},   {"blob_functions", "blobs_uuids"}, {"uuid_functions", "blobs_uuids"},
    {"md5", "blobs_uuids"},             {"uuid", "blobs_uuids"},           {"sysdep", "blobs_uuids"},
};

const char* group_of(const char* family) {
    for (const auto& g : kGroups)
        if (std::strcmp(g.family, family) == 0) return g.group;
    return nullptr;
}

// ---------------------------------------------------------------- functions

struct Arg {
    char kind;         // i h d t D T s b, as in the dispatch table
    std::size_t cap;   // text: the most bytes the engine can pass
};

struct Fn {
    const Row* row;
    unsigned nargs;
    Arg args[kMaxArgs];
};

// Bytes a CSTRING(n) argument can carry: n per single-byte character set,
// four times n when it takes the database's UTF-8 as is.
std::size_t text_capacity(const std::string& sql) {
    const vx::registry::SqlType t = vx::registry::parse_sql_type(sql);
    std::size_t n = t.length;
    if (t.charset.empty() || t.charset == "UTF8") n *= 4;
    return n < kResultSize - 1 ? n : kResultSize - 1;
}

std::vector<Fn> build(const char* group) {
    unsigned count = 0;
    const Row* rows = vexal_udr::rows(&count);
    auto registry = vx::registry::functions();
    if (registry.size() != count) {
        std::fprintf(stderr, "vxfuzz: dispatch table and registry differ\n");
        std::abort();
    }
    std::vector<Fn> out;
    for (unsigned k = 0; k < count; ++k) {
        const auto& f = registry[k];
        const Row& row = rows[k];
        if (std::strcmp(f.name, row.name) != 0) fail(row, "dispatch table out of the registry's order");
        const char* g = group_of(f.family);
        if (!g) fail(row, "family in no fuzzing group");
        if (std::strcmp(g, group) != 0) continue;
        auto types = vx::registry::split_sql_list(f.args);
        if (types.size() != std::strlen(row.kinds) || types.size() > kMaxArgs) fail(row, "argument list");
        if (types.empty()) continue;  // nothing to decode: no input reaches it
        Fn fn{&row, static_cast<unsigned>(types.size()), {}};
        for (unsigned i = 0; i < fn.nargs; ++i) {
            fn.args[i].kind = row.kinds[i];
            fn.args[i].cap = row.kinds[i] == 's' ? text_capacity(types[i]) : 0;
            // Beside a blob result, a long text multiplies into a result of
            // gigabytes (blobreplacestring), legitimately but at seconds per
            // call; 64 bytes keep such results within some 5 MB.
            if (row.blob_arg && fn.args[i].cap > kBlobResultText) fn.args[i].cap = kBlobResultText;
        }
        out.push_back(fn);
    }
    return out;
}

const std::vector<Fn>& functions(const char* group) {
    static const std::string name = group;
    static const std::vector<Fn> table = build(group);
    if (name != group) {
        std::fprintf(stderr, "vxfuzz: one group per program\n");
        std::abort();
    }
    return table;
}

// ------------------------------------------------------------------ input

class Input {
public:
    Input(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    std::uint8_t byte() { return n_ ? (--n_, *p_++) : 0; }
    std::uint16_t u16() {
        std::uint16_t lo = byte();
        return static_cast<std::uint16_t>(lo | byte() << 8);
    }
    std::uint32_t u32() {
        std::uint32_t lo = u16();
        return lo | static_cast<std::uint32_t>(u16()) << 16;
    }
    void raw(void* out, std::size_t k) {
        auto* o = static_cast<std::uint8_t*>(out);
        for (std::size_t i = 0; i < k; ++i) o[i] = byte();
    }
    // Up to k bytes as they stand; fewer when the input ends.
    std::size_t take(std::uint8_t* out, std::size_t k) {
        std::size_t m = k < n_ ? k : n_;
        if (m) std::memcpy(out, p_, m);
        p_ += m;
        n_ -= m;
        return m;
    }

private:
    const std::uint8_t* p_;
    std::size_t n_;
};

constexpr std::int32_t kInts[] = {0, 1, -1, 2, 3, 7, 10, 12, 13, 24, 31, 32, 33, 60, 63, 64, 99, 100,
                                  255, 256, 1000, 9999, 10000, 24855, 24856, 32767, 32768, 65535, 65536,
                                  1000000, 1000000000, 2147483647, 2147483646, -2, -7, -100, -255, -32768,
                                  -65536, -24855, -2147483647, std::numeric_limits<std::int32_t>::min()};

const double kDoubles[] = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 1.5, 2.5, -2.5, 0.1, 0.05, 0.005, 123.456,
                           -123.456, 3.141592653589793, 1e-7, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e300,
                           -1e300, 1e-300, 2147483647.0, 2147483648.0, -2147483648.0, -2147483649.0,
                           4294967296.0, 9007199254740992.0, 9223372036854775807.0, -9223372036854775808.0,
                           18446744073709551616.0, 0.49999999999999994, 999999999999999.9,
                           std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(), 89.99999999999999,
                           90.0, 180.0, 360.0, -90.0};

// Days since 1858-11-17 and ticks of 1/10000 s.
constexpr std::int32_t kDays[] = {51544,   0,        -1,       1,       -678575, -678576, 2973483, 2973484,
                                  40587,   15018,    15079,    58849,   51603,   51604,   -100000, 3000000,
                                  2147483647, std::numeric_limits<std::int32_t>::min(), 58119, -678575 + 59,
                                  -2147483647, 1000000000};
constexpr std::uint32_t kTimes[] = {0, 1, 863999999, 864000000, 864000001, 432000000, 36000000, 9999,
                                    4294967295u, 2147483648u, 2147483647u, 863990000};

template <class T, std::size_t N>
T pick(const T (&table)[N], std::uint8_t m) {
    return table[m % N];
}

// ------------------------------------------------------------------ blobs

struct FakeBlob {
    std::vector<std::uint8_t> data;
    std::size_t pos = 0;
    std::size_t segment = 65535;
    bool output = false;
    std::size_t written = 0;
};

short get_segment(void* hnd, ISC_UCHAR* buffer, ISC_USHORT size, ISC_USHORT* length) {
    auto* b = static_cast<FakeBlob*>(hnd);
    *length = 0;
    if (b->output || b->pos >= b->data.size()) return blb_got_eof;
    std::size_t end = (b->pos / b->segment + 1) * b->segment;
    if (end > b->data.size()) end = b->data.size();
    std::size_t n = end - b->pos;
    if (n > size) n = size;
    std::memcpy(buffer, b->data.data() + b->pos, n);  // the sanitizer checks the callee's buffer
    b->pos += n;
    *length = static_cast<ISC_USHORT>(n);
    return b->pos == end ? blb_got_full_segment : blb_got_fragment;
}

void put_segment(void* hnd, const ISC_UCHAR* buffer, ISC_USHORT size) {
    auto* b = static_cast<FakeBlob*>(hnd);
    if (!b->output) return;
    // Every byte handed over is read (the sanitizer checks the range); the
    // first ones are kept.
    static std::uint8_t scratch[65535];
    std::memcpy(scratch, buffer, size);
    b->written += size;
    if (b->data.size() + size <= kMaxBlobOut) b->data.insert(b->data.end(), buffer, buffer + size);
}

ISC_LONG blob_seek(void* hnd, ISC_USHORT mode, ISC_LONG offset) {
    auto* b = static_cast<FakeBlob*>(hnd);
    long long base = mode == blb_seek_relative ? static_cast<long long>(b->pos)
                     : mode == blb_seek_from_tail ? static_cast<long long>(b->data.size())
                                                  : 0;
    long long p = base + offset;
    if (p < 0) p = 0;
    if (p > static_cast<long long>(b->data.size())) p = static_cast<long long>(b->data.size());
    b->pos = static_cast<std::size_t>(p);
    return static_cast<ISC_LONG>(p);
}

void fill_pattern(std::vector<std::uint8_t>& out, std::size_t length, Input& in, unsigned k) {
    std::uint8_t pattern[8];
    in.raw(pattern, k);
    out.resize(length);
    if (length == 0) return;
    // The pattern, then doubling copies of what is already there.
    std::size_t have = k < length ? k : length;
    std::memcpy(out.data(), pattern, have);
    while (have < length) {
        std::size_t n = have < length - have ? have : length - have;
        std::memcpy(out.data() + have, out.data(), n);
        have += n;
    }
}

void decode_blob(Input& in, std::uint8_t m, FakeBlob& b, blobcallback& rec) {
    std::size_t length = in.u16();
    if (m < 0xC0) {
        b.data.resize(length);
        b.data.resize(in.take(b.data.data(), length));
    } else {
        length += static_cast<std::size_t>(m & 1) << 13;  // past one 65535-byte segment
        fill_pattern(b.data, length, in, 1 + (m >> 2 & 7));
    }
    std::size_t seg = in.u16();
    b.segment = seg ? seg : 65535;
    std::size_t n = b.data.size();
    rec.blob_total_length = static_cast<ISC_LONG>(n);
    rec.blob_number_segments = static_cast<ISC_LONG>((n + b.segment - 1) / b.segment);
    rec.blob_max_segment = static_cast<ISC_LONG>(n < b.segment ? n : b.segment);
}

// ------------------------------------------------------------- arguments

struct Call {
    void* a[kMaxArgs] = {};
    std::int32_t ints[kMaxArgs] = {};
    ISC_SHORT shorts[kMaxArgs] = {};
    double doubles[kMaxArgs] = {};
    ISC_TIMESTAMP stamps[kMaxArgs] = {};
    std::vector<std::uint8_t> texts[kMaxArgs];  // each ends in the terminator
    FakeBlob blobs[kMaxArgs];
    blobcallback records[kMaxArgs] = {};
};

void day_and_time(Input& in, std::uint8_t m, ISC_TIMESTAMP& t) {
    if (m < 0x80) {
        t.timestamp_date = pick(kDays, m);
        t.timestamp_time = pick(kTimes, in.byte());
    } else if (m < 0xC0) {
        t.timestamp_date = static_cast<ISC_DATE>(-678575 + static_cast<std::int64_t>(in.u32() % 3652059u));
        t.timestamp_time = in.u32() % 864000000u;
    } else {
        in.raw(&t.timestamp_date, sizeof t.timestamp_date);
        in.raw(&t.timestamp_time, sizeof t.timestamp_time);
    }
}

void decode(const Fn& fn, Input& in, Call& c) {
    for (unsigned i = 0; i < fn.nargs; ++i) {
        const Arg& arg = fn.args[i];
        if (arg.kind == 'b') {
            FakeBlob& b = c.blobs[i];
            blobcallback& rec = c.records[i];
            rec.blob_get_segment = get_segment;
            rec.blob_put_segment = put_segment;
            rec.blob_lseek = blob_seek;
            c.a[i] = &rec;
            if (fn.row->blob_arg == i + 1) {  // the result: written, never read
                b.output = true;
                rec.blob_handle = &b;
                continue;
            }
            std::uint8_t m = in.byte();
            if (m == 0xFF) continue;  // SQL NULL: a record without a handle
            rec.blob_handle = &b;
            decode_blob(in, m, b, rec);
            continue;
        }
        std::uint8_t m = in.byte();
        if (m == 0xFF) continue;  // SQL NULL: a null pointer
        switch (arg.kind) {
            case 'i':
                if (m < 0x80) c.ints[i] = pick(kInts, m);
                else in.raw(&c.ints[i], 4);
                c.a[i] = &c.ints[i];
                break;
            case 'h':
                if (m < 0x80) c.shorts[i] = static_cast<ISC_SHORT>(static_cast<std::uint16_t>(pick(kInts, m)));
                else in.raw(&c.shorts[i], 2);
                c.a[i] = &c.shorts[i];
                break;
            case 'd':
                if (m < 0x80) c.doubles[i] = pick(kDoubles, m);
                else in.raw(&c.doubles[i], 8);
                c.a[i] = &c.doubles[i];
                break;
            case 't':
                day_and_time(in, m, c.stamps[i]);
                c.a[i] = &c.stamps[i];
                break;
            case 'D':
                day_and_time(in, m, c.stamps[i]);
                c.a[i] = &c.stamps[i].timestamp_date;
                break;
            case 'T':
                day_and_time(in, m, c.stamps[i]);
                c.a[i] = &c.stamps[i].timestamp_time;
                break;
            case 's': {
                std::size_t length = in.u16() % (arg.cap + 1);
                auto& t = c.texts[i];
                if (m < 0xC0) {
                    t.resize(length);
                    t.resize(in.take(t.data(), length));
                } else {
                    fill_pattern(t, length, in, 1 + (m & 7));
                }
                t.push_back(0);
                t.shrink_to_fit();  // so that the sanitizer sees the end of the text
                c.a[i] = t.data();
                break;
            }
            default: fail(*fn.row, "unknown argument kind");
        }
    }
}

// ------------------------------------------------------------- invocation

// The engine's call shape, shared with the UDR front end.
using vexal_udr::kInvokers;

std::size_t result_size(char kind) {
    switch (kind) {
        case 'i': return sizeof(ISC_LONG);
        case 'h': return sizeof(ISC_SHORT);
        case 'd': return sizeof(double);
        case 't': return sizeof(ISC_TIMESTAMP);
        case 'D': return sizeof(ISC_DATE);
        case 'T': return sizeof(ISC_TIME);
        default: return 1;
    }
}

void check(const Fn& fn, Call& c, void* r) {
    const Row& row = *fn.row;
    if (row.blob_arg) {
        // The result went through its record; whatever came back is not a buffer.
        if (c.blobs[row.blob_arg - 1].written > kMaxBlobWritten) fail(row, "result blob larger than its input allows");
    } else if (row.returns_argument) {
        if (r) {
            bool inside = false;
            for (unsigned i = 0; i < fn.nargs && !inside; ++i) {
                auto& t = c.texts[i];
                auto* p = static_cast<std::uint8_t*>(r);
                if (!t.empty() && p >= t.data() && p < t.data() + t.size()) inside = true;
            }
            if (!inside) fail(row, "result does not point into a text argument");
        }
    } else if (r) {
        std::size_t size = 0;
        if (!blocks::owns(r, &size)) fail(row, "result is not an ib_util_malloc block");
        if (size < result_size(row.result)) fail(row, "result block too small for its type");
        if (row.result == 's') {
            std::size_t limit = size < kResultSize ? size : kResultSize;
            if (!std::memchr(r, 0, limit)) fail(row, "text result not terminated within its block");
        }
        blocks::release(r);
    }
    if (blocks::live() != 0) fail(row, "ib_util_malloc block left behind (leaks in the engine's pool)");
}

}  // namespace

void run_one(const char* group, const std::uint8_t* data, std::size_t size) {
    const auto& table = functions(group);
    if (table.empty()) return;
    Input in(data, size);
    const Fn& fn = table[in.u16() % table.size()];
    Call c;
    decode(fn, in, c);
    blocks::release_all();  // nothing of an earlier call counts
    void* r = kInvokers[fn.nargs](fn.row->entry, c.a);
    check(fn, c, r);
}

std::vector<const char*> names(const char* group) {
    std::vector<const char*> out;
    for (const Fn& fn : functions(group)) out.push_back(fn.row->name);
    return out;
}

// ------------------------------------------------------------------ seeds

std::vector<std::vector<std::uint8_t>> seeds(const char* group) {
    const auto& table = functions(group);
    std::vector<std::vector<std::uint8_t>> out;
    static const char kText[] = "Abc 12,5;x";
    for (std::size_t k = 0; k < table.size(); ++k) {
        const Fn& fn = table[k];
        auto head = [&] {
            return std::vector<std::uint8_t>{static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8)};
        };
        auto plain = head(), nulls = head(), longest = head(), raw = head();
        bool texts = false;
        for (unsigned i = 0; i < fn.nargs; ++i) {
            const Arg& a = fn.args[i];
            if (a.kind == 'b' && fn.row->blob_arg == i + 1) continue;
            nulls.push_back(0xFF);
            if (a.kind == 's' || a.kind == 'b') {
                texts = true;
                std::size_t n = a.kind == 's' && a.cap < 10 ? a.cap : 10;
                plain.insert(plain.end(), {0x00, static_cast<std::uint8_t>(n), 0x00});
                plain.insert(plain.end(), kText, kText + n);
                raw.insert(raw.end(), {0x00, 0x04, 0x00, 0x80, 0xFF, 0xC3, 0xA4});
                std::size_t cap = a.kind == 's' ? a.cap : 0xFFFF;
                std::uint8_t m = a.kind == 's' ? 0xC1 : 0xC5;  // a two-byte pattern
                longest.insert(longest.end(), {m, static_cast<std::uint8_t>(cap), static_cast<std::uint8_t>(cap >> 8),
                                               'a', ' '});
                if (a.kind == 'b') {
                    plain.insert(plain.end(), {0x04, 0x00});  // segments of 4 bytes
                    raw.insert(raw.end(), {0x00, 0x00});
                    longest.insert(longest.end(), {0x00, 0x00});
                }
            } else {
                plain.insert(plain.end(), {0x02, 0x00});
                longest.insert(longest.end(), {0x01, 0x01});
                raw.insert(raw.end(), {0xC0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});
            }
        }
        out.push_back(std::move(plain));
        out.push_back(std::move(nulls));
        out.push_back(std::move(raw));
        if (texts) out.push_back(std::move(longest));
    }
    return out;
}

}  // namespace vxfuzz
