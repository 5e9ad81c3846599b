/*
 * Calls the library's functions in-process by name, the way the engine calls them, for the tests
 * that need no server. A table built once joins each registry entry with its dispatch row and its
 * parsed parameter types. Test values come from the registry's example text or from a set of
 * extremes for each kind, and each value carries a label so that a failing call can be described.
 * A call turns the values into an array of pointers, runs the entry between two optional hooks,
 * copies the result into an outcome and only then frees the memory. Blob arguments go through
 * callbacks that read from or collect into a local object.
 */
#include "invoke.h"
#include "dispatch.h"
#include "timestamps.h"

#include <array>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <utility>

using namespace vx::registry;

namespace vxrel {
namespace {

// The scan for a text result's NUL stops here; a result with no NUL within this many bytes is
// reported as not terminated.
constexpr std::size_t kResultBuffer = 32768;
using vexal_udr::kMaxArgs;
constexpr ISC_ULONG kUnitsPerDay = 864000000;  // a time of day in 1/10000 s

using vx::registry::upper_case;

std::string trim(const std::string& s) {
    // An all-blank string has no first character to keep, so it returns early; past that point the
    // search from the end must find something.
    auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    auto b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The kind comes from the dispatch table: a blob result is carried by an
// argument of its own there.
Param parse_param(char kind, const std::string& sql) {
    // The SQL text supplies the length and character set, while the kind it implies is
    // overwritten.
    Param p = parse_sql_type(sql);
    p.kind = kind;
    return p;
}

// Fills every member, not just the one the kind uses, so one value fits any parameter; call()
// reads only the member that the kind selects.
Value typical(const Param& p) {
    Value v;
    v.i = 3;
    v.h = 3;
    v.d = 2.5;
    v.t = vxtest::ts(2012, 3, 4, 10, 30, 15, 0);
    v.s = "Hello World 123";
    v.blob = {"Hello", " World"};
    v.label = "typical";
    return v;
}

// SQL literal -> value; false when it is no plain literal.
bool parse_literal(const Param& p, const std::string& lit, Value& v) {
    std::string s = trim(lit);
    std::string u = upper_case(s);
    if (u == "NULL") {
        v = null_value();
        return true;
    }
    // Strips the outer quotes and turns a doubled quote into one: 'it''s' becomes it's. A lone
    // quote inside means an expression, not a literal, so 'a' || 'b' is refused although it starts
    // and ends with a quote.
    auto quoted = [](const std::string& q, std::string& out) {
        if (q.size() < 2 || q.front() != '\'' || q.back() != '\'') return false;
        out.clear();
        for (std::size_t k = 1; k + 1 < q.size(); ++k) {
            if (q[k] == '\'') {
                if (q[k + 1] != '\'') return false;
                ++k;
            }
            out += q[k];
        }
        return true;
    };
    // Set before the literal is known to parse, so a caller must drop the value when this function
    // returns false.
    v.label = s.size() > 40 ? s.substr(0, 40) + "..." : s;
    switch (p.kind) {
        case 'i':
        case 'h':
        case 'd': {
            char* end = nullptr;
            double d = std::strtod(s.c_str(), &end);
            // Anything left after the number, as in 1+2, makes it no plain literal.
            if (s.empty() || *end) return false;
            v.d = d;
            // Clamped first, because converting an out-of-range double to an integer is undefined.
            // The text 40000 gives i = 40000 but h = 32767.
            v.i = static_cast<int>(std::fmax(INT_MIN, std::fmin(INT_MAX, d)));
            v.h = static_cast<short>(std::fmax(SHRT_MIN, std::fmin(SHRT_MAX, d)));
            return true;
        }
        case 't':
        case 'D':
        case 'T': {
            std::string body;
            // Skips a leading keyword such as TIMESTAMP without checking it; only the quoted part
            // is parsed.
            auto q = s.find('\'');
            if (q == std::string::npos || !quoted(s.substr(q), body)) return false;
            // Parts missing from the text keep these defaults: a date alone means midnight. A time
            // needs at least hours and minutes, a date all three of its numbers.
            int y = 2000, mo = 1, d = 1, h = 0, mi = 0, sec = 0;
            unsigned frac = 0;
            if (p.kind == 'T') {
                if (std::sscanf(body.c_str(), "%d:%d:%d.%u", &h, &mi, &sec, &frac) < 2) return false;
            } else if (std::sscanf(body.c_str(), "%d-%d-%d %d:%d:%d.%u", &y, &mo, &d, &h, &mi, &sec, &frac) < 3) {
                return false;
            }
            v.t = vxtest::ts(y, mo, d, h, mi, sec, frac);
            return true;
        }
        case 's':
            return quoted(s, v.s);
        case 'b': {
            // CAST('text' AS BLOB ...)
            if (u.rfind("CAST(", 0) != 0) return false;
            // The last match is taken, so the same words inside the quoted text do no harm. The
            // position is found in the upper-case copy but applied to the original, which keeps
            // the text's own case and relies on both having the same length.
            auto as = u.rfind(" AS BLOB");
            if (as == std::string::npos) return false;
            std::string text;
            if (!quoted(trim(s.substr(5, as - 5)), text)) return false;
            v.blob = {text};
            return true;
        }
        default:
            return false;
    }
}

// ------------------------------------------------------------- invocation

using Entry = vexal_udr::Entry;

// The engine's call shape, shared with the UDR front end.
using vexal_udr::kInvokers;

// A blob as the engine hands it over: reading scribbles over the whole
// request first, so a request larger than the caller's free space shows up
// under the address sanitizer; a result blob collects what is written.
CallHooks call_hooks;

// The two hooks bracket the time spent in library code, and either may be unset. Work of the
// test's own must stay outside the bracket.
void library_begins() {
    if (call_hooks.library_begins) call_hooks.library_begins();
}
void library_ends() {
    if (call_hooks.library_ends) call_hooks.library_ends();
}

// The callback record holds the address of this object, so it must not be moved or copied after
// reader() or writer(). The segments are borrowed from the caller's value and must outlive the
// call.
struct Blob {
    blobcallback cb{};
    const std::vector<std::string>* segments = nullptr;
    std::size_t seg = 0, pos = 0;
    std::string written;

    void reader(const std::vector<std::string>& segs) {
        segments = &segs;
        cb.blob_get_segment = &get;
        cb.blob_put_segment = &put;
        cb.blob_lseek = &seek;
        cb.blob_handle = this;
        // For the segments "Hello" and " World" this gives 2 segments, a longest of 6 and a total
        // of 11.
        std::size_t total = 0, longest = 0;
        for (auto& s : segs) total += s.size(), longest = std::max(longest, s.size());
        cb.blob_number_segments = static_cast<ISC_LONG>(segs.size());
        cb.blob_max_segment = static_cast<ISC_LONG>(longest);
        cb.blob_total_length = static_cast<ISC_LONG>(total);
    }
    // With no segments set, get reports the end at once and seek fails.
    void writer() {
        cb.blob_get_segment = &get;
        cb.blob_put_segment = &put;
        cb.blob_lseek = &seek;
        cb.blob_handle = this;
    }

    // Returns 1 when a segment is finished, -1 when part of it is left and 0 at the end of the
    // blob. Reading "Hello" with size 4 gives "Hell" and -1, then "o" and 1.
    static short get(void* h, ISC_UCHAR* buf, ISC_USHORT size, ISC_USHORT* len) {
        auto* b = static_cast<Blob*>(h);
        std::memset(buf, 'Z', size);
        *len = 0;
        if (!b->segments || b->seg >= b->segments->size()) return 0;
        const std::string& s = (*b->segments)[b->seg];
        std::size_t n = std::min<std::size_t>(size, s.size() - b->pos);
        std::memcpy(buf, s.data() + b->pos, n);
        *len = static_cast<ISC_USHORT>(n);
        b->pos += n;
        if (b->pos < s.size()) return -1;
        ++b->seg, b->pos = 0;
        return 1;
    }
    static void put(void* h, const ISC_UCHAR* buf, ISC_USHORT len) {
        auto* b = static_cast<Blob*>(h);
        // The callback runs in the middle of a library call, so the bracket is closed while the
        // string grows; otherwise its allocation would count as the library's.
        library_ends();
        // Once 16 MiB are collected, further segments are dropped, which bounds the memory a
        // runaway writer can take.
        if (b->written.size() < (1u << 24)) b->written.append(reinterpret_cast<const char*>(buf), len);
        library_begins();
    }
    static ISC_LONG seek(void* h, ISC_USHORT mode, ISC_LONG offset) {
        auto* b = static_cast<Blob*>(h);
        if (!b->segments || mode != 0 || offset < 0) return -1;
        // Segment-wise from the start, as the engine seeks a stream blob.
        b->seg = 0, b->pos = 0;
        // With "Hello" and " World", offset 7 leaves 2 after the first segment and stops at
        // position 2 of the second. Offset 5 lands at the start of the second. Offset 20 runs off
        // the end and returns 11, the distance really covered.
        ISC_LONG left = offset;
        while (b->seg < b->segments->size() && left > 0) {
            ISC_LONG n = static_cast<ISC_LONG>((*b->segments)[b->seg].size());
            if (left < n) {
                b->pos = static_cast<std::size_t>(left);
                return offset;
            }
            left -= n;
            ++b->seg;
        }
        return offset - left;
    }
};

// The UUID generators keep a state file in TMP: the build's own folder, not
// the machine's /tmp. Set before main, while the process has one thread.
const bool tmp_set = [] {
    std::string dir = std::string(VEXAL_BUILD_DIR) + "/testdb/tmp";
    std::filesystem::create_directories(dir);
    // Overwrites a TMP that is already in the environment.
    return setenv("TMP", dir.c_str(), 1) == 0;
}();

}  // namespace

Value null_value() {
    Value v;
    v.null = true;
    v.label = "NULL";
    return v;
}

const std::vector<Fn>& functions() {
    // Built by the first caller while other threads wait, and never changed afterwards, so
    // pointers to its elements stay valid for the whole process. The elements themselves point
    // into the registry's list and the dispatch rows.
    static const std::vector<Fn> table = [] {
        std::map<std::string, const vexal_udr::Row*> rows;
        unsigned count = 0;
        const vexal_udr::Row* r = vexal_udr::rows(&count);
        for (unsigned k = 0; k < count; ++k) rows[r[k].name] = &r[k];
        std::vector<Fn> out;
        for (const Function& f : vx::registry::functions()) {
            Fn fn;
            fn.f = &f;
            // Throws when a registry function has no dispatch row, so a mismatch stops the tests
            // instead of silently leaving the function out.
            fn.row = rows.at(f.name);
            auto args = split_sql_list(f.args);
            // Declared arguments and kinds are matched by position, result blob included.
            for (std::size_t j = 0; j < args.size(); ++j) fn.params.push_back(parse_param(fn.row->kinds[j], args[j]));
            fn.result = parse_param(fn.row->result, f.result);
            out.push_back(std::move(fn));
        }
        return out;
    }();
    return table;
}

// The match is exact, including case; null means that no function has the name.
const Fn* find(const std::string& name) {
    for (const Fn& fn : functions())
        if (name == fn.f->name) return &fn;
    return nullptr;
}

std::vector<Value> example_values(const Fn& fn) {
    auto example = split_sql_list(fn.f->example);
    std::vector<Value> out;
    // Counts the arguments a SQL caller writes. A result blob is not among them, so with one at
    // position 1 the second example value belongs to parameter 2.
    std::size_t e = 0;
    for (std::size_t j = 0; j < fn.params.size(); ++j) {
        Value v = typical(fn.params[j]);
        if (fn.is_result_blob(j)) {
            out.push_back(v);
            continue;
        }
        if (e < example.size()) {
            // Parsed into a copy, because a failed parse may already have changed the label. An
            // example that is no plain literal leaves the typical value in place.
            Value parsed = v;
            if (parse_literal(fn.params[j], example[e], parsed)) v = parsed;
        }
        // Advances after a failed parse too, so that later arguments stay aligned.
        ++e;
        out.push_back(std::move(v));
    }
    return out;
}

std::vector<Value> hostile_values(const Param& p, bool non_finite) {
    std::vector<Value> out;
    // Each hostile value is a typical one with a single member changed, so its other members stay
    // ordinary.
    auto add = [&](const char* label, auto set) {
        Value v = typical(p);
        v.label = label;
        set(v);
        out.push_back(std::move(v));
    };
    out.push_back(null_value());
    switch (p.kind) {
        case 'i':
            for (int x : {INT_MIN, -1, 0, INT_MAX}) add(x == INT_MIN ? "-2147483648" : "int", [x](Value& v) { v.i = x; });
            break;
        case 'h':
            for (short x : {short(SHRT_MIN), short(-1), short(0), short(SHRT_MAX)}) add("smallint", [x](Value& v) { v.h = x; });
            break;
        case 'd': {
            // Both signs of the largest, the smallest normal and the smallest denormal numbers, to
            // provoke overflow and underflow.
            const double values[] = {-0.0, DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, std::numeric_limits<double>::denorm_min(),
                                     -std::numeric_limits<double>::denorm_min(), 1e300, -1e300, 4294967296.5};
            for (double x : values) add("double", [x](Value& v) { v.d = x; });
            if (non_finite) {
                for (double x : {std::nan(""), HUGE_VAL, -HUGE_VAL}) add(std::isnan(x) ? "NaN" : "inf", [x](Value& v) { v.d = x; });
            }
            break;
        }
        case 't':
        case 'D':
        case 'T':
            add("earliest", [](Value& v) { v.t = vxtest::ts(1, 1, 1, 0, 0, 0, 0); });
            add("latest", [](Value& v) { v.t = vxtest::ts(9999, 12, 31, 23, 59, 59, 9999); });
            break;
        case 's': {
            add("''", [](Value& v) { v.s.clear(); });
            // The longest text the declaration lets through, in a mix of
            // letters, digits, blanks and punctuation so that word and number
            // scanners run their whole course.
            unsigned n = std::min(p.length, 32767u);
            // The pattern has 9 characters, so a length of 20 gives it twice and then "Ab".
            add("longest", [n](Value& v) {
                static const char pattern[] = "Ab1 ,.-9z";
                v.s.resize(n);
                for (unsigned k = 0; k < n; ++k) v.s[k] = pattern[k % (sizeof pattern - 1)];
            });
            add("digits", [n](Value& v) { v.s.assign(n, '9'); });
            // Format directives, quotes and control characters, for the
            // functions that expand or escape what they read.
            for (const char* pattern : {"%A%B%d%j%Y%%%n%x%c%-", "'\"\\\t\r\n;|<&>"}) {
                // The cut at the declared length can split a directive: the first pattern has 20
                // characters, so a length of 21 ends in a lone percent sign.
                add(pattern, [n, pattern](Value& v) {
                    std::size_t len = std::strlen(pattern);
                    v.s.resize(n);
                    for (unsigned k = 0; k < n; ++k) v.s[k] = pattern[k % len];
                });
            }
            // Letters that grow when cased (sharp s becomes "SS"), at the
            // longest length: in ISO 8859-1 bytes, and in UTF-8 without a set.
            add("longest sharp s", [n, utf8 = p.charset.empty()](Value& v) {
                v.s.clear();
                for (unsigned k = 0; k < n; ++k) v.s += utf8 ? "\xC3\x9F" : "\xDF";
            });
            // 128 bytes whatever the declared length, and not valid UTF-8, since the first one is
            // a continuation byte.
            add("bytes 0x80-0xFF", [](Value& v) {
                v.s.clear();
                for (int c = 0x80; c <= 0xFF; ++c) v.s += static_cast<char>(c);
            });
            if (p.charset.empty()) {
                // No character set: the engine passes UTF-8, up to four bytes
                // for each declared character.
                add("longest in 4-byte characters", [n](Value& v) {
                    v.s.clear();
                    // A length of 10 gives 40 bytes; the size test stops long ones at 32764 bytes,
                    // which is 8191 whole characters.
                    for (unsigned k = 0; k < n && v.s.size() + 4 < 32768; ++k) v.s += "\xF0\x9F\x98\x80";
                });
            }
            break;
        }
        case 'b':
            add("empty blob", [](Value& v) { v.blob.clear(); });
            add("long blob", [](Value& v) {
                // The first segment has the greatest length a 16-bit count can hold, and the total
                // of 135536 bytes is beyond such a count.
                v.blob = {std::string(65535, 'a'), std::string(40000, ' '), std::string(1, '\n'), std::string(30000, 'b')};
                // Makes one-letter words with six blanks between them.
                for (std::size_t k = 0; k < v.blob[1].size(); k += 7) v.blob[1][k] = 'x';
            });
            add("blob bytes 0x80-0xFF", [](Value& v) {
                std::string s;
                for (int c = 0x80; c <= 0xFF; ++c) s += static_cast<char>(c);
                v.blob = {s, s};
            });
            break;
        default:
            break;
    }
    return out;
}

// A plain global without a lock: set the hooks while no other thread is in call().
void set_call_hooks(CallHooks hooks) { call_hooks = hooks; }

Outcome call(const Fn& fn, const std::vector<Value>& args) {
    const std::size_t n = fn.params.size();
    // The count indexes the fixed arrays below and the table of invokers, so it is checked before
    // either is touched.
    if (n > kMaxArgs || args.size() != n) std::abort();  // a table this dispatch cannot call
    // A slot left null is how the entry sees SQL NULL for everything but blobs.
    void* a[kMaxArgs] = {};
    Blob blobs[kMaxArgs];
    char* texts[kMaxArgs] = {};
    for (std::size_t j = 0; j < n; ++j) {
        const Value& v = args[j];
        const char kind = fn.params[j].kind;
        if (kind == 'b') {
            if (fn.is_result_blob(j)) blobs[j].writer();
            else if (!v.null) blobs[j].reader(v.blob);
            // SQL NULL for a blob is a record without a handle.
            a[j] = &blobs[j].cb;
            continue;
        }
        if (v.null) continue;
        switch (kind) {
            // The entry gets the address of the caller's own value. Tests share one argument list
            // between threads, so an entry that wrote through the pointer would change what the
            // others read.
            case 'i': a[j] = const_cast<int*>(&v.i); break;
            case 'h': a[j] = const_cast<short*>(&v.h); break;
            case 'd': a[j] = const_cast<double*>(&v.d); break;
            case 't': a[j] = const_cast<ISC_TIMESTAMP*>(&v.t); break;
            // A date or a time is passed as its half of the timestamp.
            case 'D': a[j] = const_cast<ISC_DATE*>(&v.t.timestamp_date); break;
            case 'T': a[j] = const_cast<ISC_TIME*>(&v.t.timestamp_time); break;
            case 's':
                // A buffer of the text's own size: reading past the NUL is
                // reading past the allocation.
                texts[j] = static_cast<char*>(std::malloc(v.s.size() + 1));
                std::memcpy(texts[j], v.s.c_str(), v.s.size() + 1);
                a[j] = texts[j];
                break;
            default: break;
        }
    }
    // The argument copies are made before this point and the outcome is built after the end hook,
    // so neither falls inside the bracket.
    library_begins();
    void* r = kInvokers[n](fn.row->entry, a);
    library_ends();

    Outcome out;
    out.null = r == nullptr;
    if (r) {
        switch (fn.row->result) {
            case 's': {
                const char* s = static_cast<const char*>(r);
                std::size_t len = strnlen(s, kResultBuffer);
                out.terminated = len < kResultBuffer;
                out.text.assign(s, len);
                break;
            }
            // Results are copied out bytewise, which asks nothing of the pointer's alignment.
            case 'i': std::memcpy(&out.i, r, sizeof out.i); out.text = std::to_string(out.i); break;
            case 'h': {
                short h;
                std::memcpy(&h, r, sizeof h);
                out.i = h;
                out.text = std::to_string(h);
                break;
            }
            // The text has six decimals, so a tiny result reads 0.000000; the exact value is in d.
            case 'd': std::memcpy(&out.d, r, sizeof out.d); out.text = std::to_string(out.d); break;
            // The argument number counts from 1, with 0 for none. The returned pointer only tells
            // that the result is not NULL; the content is what put collected.
            case 'b': out.text = blobs[fn.row->blob_arg - 1].written; break;
            case 't': {
                ISC_TIMESTAMP ts;
                std::memcpy(&ts, r, sizeof ts);
                // The raw day and time counts, so that equal texts mean equal timestamps.
                out.text = std::to_string(ts.timestamp_date) + "+" + std::to_string(ts.timestamp_time);
                // The last time within a day is 863999999, or 23:59:59.9999.
                out.time_in_day = ts.timestamp_time < kUnitsPerDay;
                break;
            }
            case 'D':
            case 'T': {
                ISC_ULONG x;
                std::memcpy(&x, r, sizeof x);
                out.text = std::to_string(x);
                if (fn.row->result == 'T') out.time_in_day = x < kUnitsPerDay;
                break;
            }
            default: break;
        }
    }
    // The caller owns a result the entry allocated. A returned argument is a pointer from the
    // array above, and freeing it here would free a text twice or release memory that was never
    // allocated by itself. This comes after the switch, which still reads the result.
    if (r && !fn.row->returns_argument && fn.row->blob_arg == 0) std::free(r);
    // Only now, since a returned argument may point into one of these texts; unused slots are
    // null, which free ignores.
    for (char* t : texts) std::free(t);
    return out;
}

std::string describe(const Fn& fn, const std::vector<Value>& args) {
    std::string s = std::string(fn.f->name) + "(";
    for (std::size_t j = 0; j < args.size(); ++j) {
        if (j) s += ", ";
        // Prints labels, not contents, so a text of 32767 characters shows as "longest".
        s += fn.is_result_blob(j) ? "<result>" : args[j].label;
    }
    return s + ")";
}

}  // namespace vxrel
