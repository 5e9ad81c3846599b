// Every function through both extended-precision paths: the library as
// built (vexal.so, the x87 hardware on x86) and the same sources built with
// the software model forced (vexal_soft.so, what every other processor
// runs), loaded side by side and called with the same arguments: a grid of
// edge values of each argument type (decimal halves, ties, the double
// range's limits, subnormals, -0, infinities, NaN; the engine's first and
// last days, times next to a half second). Every result must be the same,
// bit for bit. Functions whose results vary from call to call, and those
// with blob arguments, are left out.
#include "registry_table.h"
#include "invoke.h"

#include <gtest/gtest.h>
#include <ibase.h>

#include <dlfcn.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace vx::registry;

namespace {

struct Module {
    void* handle;
    explicit Module(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Module() {
        if (handle) dlclose(handle);
    }
    vexal_udr::Entry entry(const char* name) const { return reinterpret_cast<vexal_udr::Entry>(dlsym(handle, name)); }
};

// One argument value, stored so that a pointer to it can be handed over.
struct Value {
    double d = 0;
    int i = 0;
    short h = 0;
    ISC_TIMESTAMP t{};
    ISC_DATE date = 0;
    ISC_TIME time = 0;
    std::vector<char> s = std::vector<char>(32768);  // room for any text an entry point may write
    void* pointer(char kind) {
        switch (kind) {
            case 'd': return &d;
            case 'i': return &i;
            case 'h': return &h;
            case 't': return &t;
            case 'D': return &date;
            case 'T': return &time;
            default: return s.data();
        }
    }
};

const double kInf = std::numeric_limits<double>::infinity();
const std::vector<double> kDoubles = {
    0.0, -0.0, 0.5, -0.5, 1.5, 2.5, -2.5, 0.125, 0.1, 1.0 / 3, 1.005, 2.675, 1.015, 8.325, 0.285, 123456.785,
    4503599627370495.5, 9007199254740993.0, 1e15 + 0.3, 0.9999999999999999, 1.0000000000000002, 12.5, 23.999999,
    59.9999, 0.6, 45, 90, 180, 30, 1e-300, 5e-324, 2.2250738585072014e-308, 1e308, 1.7976931348623157e308,
    -1.7976931348623157e308, 2147483647.5, -2147483648.5, 36525.49999999, 0.99999999999, kInf, -kInf,
    std::numeric_limits<double>::quiet_NaN()};
const std::vector<int> kInts = {-400, -309, -20, -2, -1, 0, 1, 2, 3, 8, 14, 15, 20, 100, 308, 309, INT_MAX, INT_MIN};
const std::vector<short> kShorts = {0, 1, -1, 100, SHRT_MAX, SHRT_MIN};
// Days counted from 1858-11-17, as the engine stores them: 0001-01-01,
// 1899-12-31, 1900-01-01, 1970-01-01, 2000-01-01, 2000-02-29, 9999-12-31.
const std::vector<ISC_DATE> kDays = {-678575, 15019, 15020, 40587, 51544, 51603, 2973483};
// Times of day in 1/10000 s: midnight, 00:00:29.9999, 00:00:30, 12:34:56.7891, 23:59:59.9999.
const std::vector<ISC_TIME> kTimes = {0, 299999, 300000, 452967891, 863999999};
const std::vector<std::string> kTexts = {"", "h", "m", "s", "t", "x", "EUR", ",", ".", "1.5"};

std::size_t choices(char kind) {
    switch (kind) {
        case 'd': return kDoubles.size();
        case 'i': return kInts.size();
        case 'h': return kShorts.size();
        case 't': return kDays.size() * kTimes.size();
        case 'D': return kDays.size();
        case 'T': return kTimes.size();
        default: return kTexts.size();
    }
}
void set(Value& v, char kind, std::size_t k) {
    switch (kind) {
        case 'd': v.d = kDoubles[k]; break;
        case 'i': v.i = kInts[k]; break;
        case 'h': v.h = kShorts[k]; break;
        case 't': v.t = {kDays[k / kTimes.size()], kTimes[k % kTimes.size()]}; break;
        case 'D': v.date = kDays[k]; break;
        case 'T': v.time = kTimes[k]; break;
        default: std::memcpy(v.s.data(), kTexts[k].c_str(), kTexts[k].size() + 1); break;
    }
}

std::string show(const Value& v, char kind) {
    char b[80];
    switch (kind) {
        case 'd': std::snprintf(b, sizeof b, "%.17g", v.d); break;
        case 'i': std::snprintf(b, sizeof b, "%d", v.i); break;
        case 'h': std::snprintf(b, sizeof b, "%d", v.h); break;
        case 't': std::snprintf(b, sizeof b, "day %d time %u", static_cast<int>(v.t.timestamp_date), static_cast<unsigned>(v.t.timestamp_time)); break;
        case 'D': std::snprintf(b, sizeof b, "day %d", static_cast<int>(v.date)); break;
        case 'T': std::snprintf(b, sizeof b, "time %u", static_cast<unsigned>(v.time)); break;
        default: std::snprintf(b, sizeof b, "'%s'", v.s.data()); break;
    }
    return b;
}

// A result as bytes (a text up to its end), "NULL" for SQL NULL; the buffer
// is released as the engine releases it.
std::string result_bytes(void* r, char kind, std::uint32_t flags) {
    if (r == nullptr) return "NULL";
    std::size_t n = 0;
    switch (kind) {
        case 'd': n = sizeof(double); break;
        case 'i': n = sizeof(int); break;
        case 'h': n = sizeof(short); break;
        case 't': n = sizeof(ISC_TIMESTAMP); break;
        case 'D': n = sizeof(ISC_DATE); break;
        case 'T': n = sizeof(ISC_TIME); break;
        default: n = std::strlen(static_cast<char*>(r)); break;
    }
    std::string bytes(static_cast<char*>(r), n);
    if (!(flags & VX_NO_FREE)) std::free(r);
    return bytes;
}

std::string hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) h += {digits[c >> 4], digits[c & 15]};
    return h;
}

constexpr std::size_t kMaxCalls = 3000;  // per function: the whole grid, or this many of its points

TEST(ExtendedPaths, EveryFunctionGivesTheSameResultThroughTheModel) {
    Module hardware(VEXAL_BUILD_DIR "/vexal.so"), soft(VEXAL_BUILD_DIR "/vexal_soft.so");
    ASSERT_NE(hardware.handle, nullptr) << dlerror();
    ASSERT_NE(soft.handle, nullptr) << dlerror();
    std::mt19937_64 rng(32);
    int functions = 0, failures = 0;
    std::size_t calls = 0;
    for (const Function& f : vx::registry::functions()) {
        if (f.flags & VX_VOLATILE) continue;
        const char result = parse_sql_type(f.result).kind;
        std::string kinds;
        for (const auto& a : split_sql_list(f.args)) kinds += parse_sql_type(a).kind;
        if (result == 'b' || result == 0 || kinds.find_first_of(std::string("b\0", 2)) != std::string::npos ||
            kinds.size() > vexal_udr::kMaxArgs)
            continue;
        const vexal_udr::Entry h = hardware.entry(f.name), s = soft.entry(f.name);
        ASSERT_TRUE(h && s) << f.name;
        ++functions;
        std::size_t grid = 1;
        for (char k : kinds) grid = grid > kMaxCalls ? grid : grid * choices(k);
        const std::size_t n = grid < kMaxCalls ? grid : kMaxCalls;
        std::vector<Value> values(kinds.size());
        std::vector<void*> args(kinds.size());
        for (std::size_t c = 0; c < n; ++c) {
            // The whole grid in order, or random points of a larger one.
            const std::size_t point = grid <= kMaxCalls ? c : rng();
            // The arguments are set before each call: an entry point may
            // write to its own (one that returns it).
            auto call = [&](vexal_udr::Entry e) {
                std::size_t p = point;
                for (std::size_t j = 0; j < kinds.size(); ++j) {
                    set(values[j], kinds[j], p % choices(kinds[j]));
                    p /= choices(kinds[j]);
                    args[j] = values[j].pointer(kinds[j]);
                }
                return result_bytes(vexal_udr::kInvokers[kinds.size()](e, args.data()), result, f.flags);
            };
            const std::string a = call(h), b = call(s);
            ++calls;
            if (a != b && ++failures <= 30) {
                std::string shown;
                for (std::size_t j = 0; j < kinds.size(); ++j) shown += (j ? ", " : "") + show(values[j], kinds[j]);
                ADD_FAILURE() << f.name << "(" << shown << "): hardware " << hex(a) << ", model " << hex(b);
            }
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(functions, 300);
    std::printf("%d functions, %zu calls through each path\n", functions, calls);
}

}  // namespace
