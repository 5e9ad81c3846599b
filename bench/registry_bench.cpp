// Every SQL function of the library, in process, on its registry example,
// in nanoseconds per call; and size sweeps of the functions whose work grows
// with their input (texts up to 32 KiB, blobs up to 1 MiB), whose per-byte
// figure must stay flat.
//
// The arguments are the registry's own examples, evaluated once by the
// embedded engine as the declared types (so a literal means here what it
// means in SQL, character sets included), then turned into the legacy
// argument forms: a pointer per argument, NUL-terminated texts in a buffer
// as long as the declaration, blobs behind an in-memory BLOBCALLBACK.
// The module is loaded as the engine loads it (dlopen, local symbols: its
// entry points must not stand in for platform functions of the same name,
// such as getrandom), and each entry point is found by its name; the UDR
// front end's generated table gives every function's argument kinds.
//
//   registry_bench                                  every function and sweep
//   registry_bench --benchmark_filter='/upper$'     one function (fn/<family>/<name>)
//   VEXAL_BENCH_SWEEPS=0 registry_bench             the functions only
#include "engine.h"
#include "invoke.h"
#include "registry_table.h"

#include <benchmark/benchmark.h>
#include <ibase.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using vexal_udr::Entry;
using vexal_udr::kInvokers;
using vexal_udr::kMaxArgs;

struct Row {
    const char* name;
    const char* kinds;      // one letter per legacy argument: i h d t D T s b
    char result;            // the same letters for the result
    unsigned length;        // a text result's declared length
    unsigned blob_arg;      // 1-based argument that carries a blob result, 0 for none
    bool returns_argument;  // the result points into an argument: not released
    Entry entry = nullptr;
};

Row kRows[] = {
#define VX_UDR(name, kinds, result, length, blob_arg, returns_argument) \
    Row{#name, kinds, result, length, blob_arg, returns_argument != 0},
#include "vexal_udr_table.inc"
#undef VX_UDR
};

// ------------------------------------------------------------ memory blobs

// The engine hands blobs over in segments; 16 KiB is in the range its own
// blobs use for long values.
constexpr std::size_t kSegment = 16384;

struct MemBlob {
    std::vector<unsigned char> data;  // read side: the content; write side: what was written
    std::size_t pos = 0;
};

short get_segment(void* h, ISC_UCHAR* buf, ISC_USHORT size, ISC_USHORT* len) {
    auto* b = static_cast<MemBlob*>(h);
    std::size_t left = b->data.size() - b->pos;
    if (left == 0) {
        *len = 0;
        return blb_got_eof;
    }
    std::size_t seg_left = kSegment - b->pos % kSegment;
    std::size_t n = std::min({left, seg_left, static_cast<std::size_t>(size)});
    std::memcpy(buf, b->data.data() + b->pos, n);
    b->pos += n;
    *len = static_cast<ISC_USHORT>(n);
    return n < seg_left && n < left ? blb_got_fragment : blb_got_full_segment;
}

void put_segment(void* h, const ISC_UCHAR* buf, ISC_USHORT size) {
    auto* b = static_cast<MemBlob*>(h);
    b->data.insert(b->data.end(), buf, buf + size);
}

ISC_LONG blob_seek(void* h, ISC_USHORT mode, ISC_LONG offset) {
    auto* b = static_cast<MemBlob*>(h);
    long long base = mode == 0 ? 0 : mode == 1 ? static_cast<long long>(b->pos) : static_cast<long long>(b->data.size());
    long long p = base + offset;
    if (p < 0 || p > static_cast<long long>(b->data.size())) return -1;
    b->pos = static_cast<std::size_t>(p);
    return static_cast<ISC_LONG>(p);
}

// ------------------------------------------------------------ a prepared call

// One argument in the form the entry point receives.
struct Arg {
    bool null = false;
    unsigned capacity = 0;  // a text's declared length
    std::vector<unsigned char> bytes;  // scalars: the value; texts: bytes + NUL in a declared-size buffer
    MemBlob blob;
    blobcallback record{};
};

struct Call {
    const Row* row = nullptr;
    unsigned nargs = 0;
    std::vector<std::unique_ptr<Arg>> args;  // stable addresses for the records
    std::vector<std::vector<unsigned char>> pristine;  // texts of functions that write into them

    void wire() {
        for (unsigned i = 0; i < nargs; ++i) {
            Arg& a = *args[i];
            if (row->kinds[i] != 'b') continue;
            a.record.blob_get_segment = get_segment;
            a.record.blob_put_segment = put_segment;
            a.record.blob_lseek = blob_seek;
            a.record.blob_handle = a.null ? nullptr : &a.blob;
            std::size_t n = a.blob.data.size();
            a.record.blob_total_length = static_cast<ISC_LONG>(n);
            a.record.blob_max_segment = static_cast<ISC_LONG>(n < kSegment ? n : kSegment);
            a.record.blob_number_segments = static_cast<ISC_LONG>((n + kSegment - 1) / kSegment);
        }
    }

    // One call as the engine makes it: blobs rewound, the result released.
    void run() {
        void* p[kMaxArgs] = {};
        for (unsigned i = 0; i < nargs; ++i) {
            Arg& a = *args[i];
            if (row->kinds[i] == 'b') {
                a.blob.pos = 0;
                if (row->blob_arg == i + 1) a.blob.data.clear();
                p[i] = &a.record;
            } else if (!a.null) {
                p[i] = a.bytes.data();
            }
        }
        if (row->returns_argument)
            for (unsigned i = 0; i < nargs; ++i)
                if (!pristine[i].empty()) std::memcpy(args[i]->bytes.data(), pristine[i].data(), pristine[i].size());
        void* r = kInvokers[nargs](row->entry, p);
        benchmark::DoNotOptimize(r);
        if (!row->returns_argument && row->blob_arg == 0) std::free(r);
    }
};

// ------------------------------------------------------ arguments from SQL

unsigned text_capacity(const std::string& sql_type) {
    return vx::registry::parse_sql_type(sql_type).length;
}

std::string charset_of(const std::string& sql_type) {
    std::string cs = vx::registry::parse_sql_type(sql_type).charset;
    return cs.empty() ? "" : " CHARACTER SET " + cs;
}

// The expression whose engine value gives the argument's bytes.
std::string as_sql(char kind, const std::string& type, const std::string& e) {
    switch (kind) {
        case 'i': return "CAST(" + e + " AS INTEGER)";
        case 'h': return "CAST(" + e + " AS SMALLINT)";
        case 'd': return "CAST(" + e + " AS DOUBLE PRECISION)";
        case 't': return "CAST(" + e + " AS TIMESTAMP)";
        case 'D': return "CAST(" + e + " AS DATE)";
        case 'T': return "CAST(" + e + " AS TIME)";
        case 'b': return e;
        default:  // the bytes the function receives: in the declared set, untranslated on the way back
            return "CAST(CAST(" + e + " AS VARCHAR(8000)" + charset_of(type) +
                   ") AS VARCHAR(32000) CHARACTER SET OCTETS)";
    }
}

template <typename T>
void put(Arg& a, const T& v) {
    a.bytes.resize(sizeof v);
    std::memcpy(a.bytes.data(), &v, sizeof v);
}

ISC_TIME fraction_time(int h, int m, double s) {
    return static_cast<ISC_TIME>((h * 3600 + m * 60) * 10000 + static_cast<long>(s * 10000 + 0.5));
}

bool parse_value(char kind, unsigned capacity, const std::string& v, Arg& a) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    switch (kind) {
        case 'i': put(a, static_cast<ISC_LONG>(std::strtol(v.c_str(), nullptr, 10))); return true;
        case 'h': put(a, static_cast<ISC_SHORT>(std::strtol(v.c_str(), nullptr, 10))); return true;
        case 'd': put(a, std::strtod(v.c_str(), nullptr)); return true;
        case 't':
        case 'D': {
            if (std::sscanf(v.c_str(), "%d-%d-%d %d:%d:%lf", &y, &mo, &d, &h, &mi, &s) < 3) return false;
            std::tm tm{};
            tm.tm_year = y - 1900;
            tm.tm_mon = mo - 1;
            tm.tm_mday = d;
            ISC_DATE date;
            isc_encode_sql_date(&tm, &date);
            if (kind == 'D') put(a, date);
            else put(a, ISC_TIMESTAMP{date, fraction_time(h, mi, s)});
            return true;
        }
        case 'T':
            if (std::sscanf(v.c_str(), "%d:%d:%lf", &h, &mi, &s) < 3) return false;
            put(a, fraction_time(h, mi, s));
            return true;
        case 'b': a.blob.data.assign(v.begin(), v.end()); return true;
        default:
            a.bytes.assign(static_cast<std::size_t>(capacity < v.size() ? v.size() : capacity) + 1, 0);
            std::memcpy(a.bytes.data(), v.data(), v.size());
            return true;
    }
}

// Runs `SELECT <list> FROM rdb$database` and gives its row.
using Evaluate = std::function<bool(const std::string& list, vxtest::Row& values, std::string& why)>;

// Builds the call of a registry function on its example, or says why not.
bool prepare(const Evaluate& evaluate, const vx::registry::Function& f, const Row& row, Call& call,
             std::string& why) {
    call.row = &row;
    call.nargs = static_cast<unsigned>(std::strlen(row.kinds));
    auto types = vx::registry::split_sql_list(f.args);
    auto example = vx::registry::split_sql_list(f.example);
    std::string select;
    std::vector<unsigned> asked;
    for (unsigned i = 0, e = 0; i < call.nargs; ++i) {
        call.args.push_back(std::make_unique<Arg>());
        if (row.kinds[i] == 's') call.args.back()->capacity = text_capacity(types[i]);
        if (row.blob_arg == i + 1) continue;
        if (e >= example.size()) {
            call.args.back()->null = true;  // an argument the example leaves out
            continue;
        }
        select += (select.empty() ? "" : ", ") + as_sql(row.kinds[i], types[i], example[e++]);
        asked.push_back(i);
    }
    call.pristine.resize(call.nargs);
    if (!asked.empty()) {
        vxtest::Row values;
        if (!evaluate(select, values, why)) return false;
        if (values.size() != asked.size()) {
            why = "wrong number of values";
            return false;
        }
        for (std::size_t k = 0; k < asked.size(); ++k) {
            unsigned i = asked[k];
            Arg& a = *call.args[i];
            if (!values[k]) {
                a.null = true;
                continue;
            }
            if (!parse_value(row.kinds[i], text_capacity(types[i]), *values[k], a)) {
                why = "cannot read " + *values[k];
                return false;
            }
            if (row.kinds[i] == 's') call.pristine[i] = a.bytes;
        }
    }
    call.wire();
    return true;
}

// ------------------------------------------------------------- size sweeps

// Functions whose cost grows with a text argument (the first one is
// replaced by the sweep's text) and with a blob argument.
const char* const kTextSweeps[] = {"upper", "lower", "propercase", "lrtrim", "reverse", "replace",
                                   "rot13", "soundex", "stripstring", "encryptmd5", "stringlistitem", "strblob"};
const char* const kBlobSweeps[] = {"blobsize", "blobaspchar", "blobcat", "bloblinecount", "blobwordcount",
                                   "blobcompare", "blobreplacestring", "b_textpos"};
const long kTextSizes[] = {64, 1024, 8192, 32767};
const long kBlobSizes[] = {1024, 16384, 262144, 1048576};

// Text of ordinary words and spaces, so that searching and case functions
// do their usual work on every byte.
std::vector<unsigned char> sample(std::size_t n) {
    static const char words[] = "the quick brown fox jumps over the lazy dog 0123 ";
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(words[i % (sizeof words - 1)]);
    if (n) v[n - 1] = 'x';  // no trailing blank for the trimming functions to remove at once
    return v;
}

void sweep(benchmark::State& state, std::shared_ptr<Call> base, char kind) {
    Call& call = *base;
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    unsigned target = call.nargs;
    for (unsigned i = 0; i < call.nargs; ++i)
        if (call.row->kinds[i] == kind && call.row->blob_arg != i + 1 && target == call.nargs) target = i;
    if (target == call.nargs) {
        state.SkipWithError("no argument of that kind");
        return;
    }
    Arg& a = *call.args[target];
    std::vector<unsigned char> text = sample(n);
    std::vector<unsigned char> saved_bytes = a.bytes, saved_blob = a.blob.data, saved_pristine = call.pristine[target];
    bool saved_null = a.null;
    a.null = false;
    if (kind == 'b') {
        a.blob.data = text;
    } else {
        a.bytes.assign(std::max(a.bytes.size(), n + 1), 0);
        std::memcpy(a.bytes.data(), text.data(), n);
        if (!call.pristine[target].empty()) call.pristine[target] = a.bytes;
    }
    // Every blob argument of the sweep gets the same content (blobcompare
    // then compares to the end).
    if (kind == 'b')
        for (unsigned i = 0; i < call.nargs; ++i)
            if (call.row->kinds[i] == 'b' && call.row->blob_arg != i + 1) {
                call.args[i]->null = false;
                call.args[i]->blob.data = text;
            }
    call.wire();
    for (auto _ : state) call.run();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
    a.bytes = saved_bytes;
    a.blob.data = saved_blob;
    a.null = saved_null;
    call.pristine[target] = saved_pristine;
    call.wire();
}

// ------------------------------------------- the examples, by the engine

// Once the embedded engine is loaded, the support library's ib_util_malloc
// allocates from the engine's pool, which works only on the engine's own
// threads. So the examples are evaluated in a child process, which sends
// their values back, and this process never loads the engine.
void put_u32(std::string& out, std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

void put_text(std::string& out, const std::string& t) {
    put_u32(out, static_cast<std::uint32_t>(t.size()));
    out += t;
}

struct Reader {
    std::string data;
    std::size_t pos = 0;
    bool u32(std::uint32_t& v) {
        if (data.size() - pos < sizeof v) return false;
        std::memcpy(&v, data.data() + pos, sizeof v);
        pos += sizeof v;
        return true;
    }
    bool text(std::string& t) {
        std::uint32_t n;
        if (!u32(n) || data.size() - pos < n) return false;
        t.assign(data, pos, n);
        pos += n;
        return true;
    }
};

template <typename Each>
void for_each_function(Each each) {
    std::map<std::string, const vx::registry::Function*> by_name;
    for (const auto& f : vx::registry::functions()) by_name[f.name] = &f;
    for (Row& row : kRows) {
        auto it = by_name.find(row.name);
        each(row, it == by_name.end() ? nullptr : it->second);
    }
}

// The stream of every evaluated example, in the order of the table.
bool evaluate_examples(std::string& stream) {
    int fd[2];
    if (pipe(fd) != 0) return false;
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(fd[0]);
        std::string out;
        {
            vxtest::Database& db = vxtest::Database::shared();
            Evaluate query = [&](const std::string& list, vxtest::Row& values, std::string& why) {
                try {
                    values = db.row("SELECT " + list + " FROM rdb$database");
                    put_u32(out, 1);
                    put_u32(out, static_cast<std::uint32_t>(values.size()));
                    for (const auto& v : values) {
                        put_u32(out, v ? 1 : 0);
                        put_text(out, v ? *v : std::string());
                    }
                    return true;
                } catch (const std::exception& e) {
                    put_u32(out, 0);
                    put_text(out, why = e.what());
                    return false;
                }
            };
            for_each_function([&](const Row& row, const vx::registry::Function* f) {
                Call call;
                std::string why;
                if (f) prepare(query, *f, row, call, why);
            });
        }
        for (std::size_t done = 0; done < out.size();) {
            ssize_t n = write(fd[1], out.data() + done, out.size() - done);
            if (n <= 0) _exit(1);
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fd[1]);
    char buf[65536];
    for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;) stream.append(buf, static_cast<std::size_t>(n));
    close(fd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Reader examples;
    if (!evaluate_examples(examples.data)) {
        std::fprintf(stderr, "the engine could not evaluate the examples\n");
        return 1;
    }
    const std::string module = std::string(VEXAL_BUILD_DIR) + "/vexal.so";
    void* lib = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "cannot load %s: %s\n", module.c_str(), dlerror());
        return 1;
    }
    for (Row& row : kRows) row.entry = reinterpret_cast<Entry>(dlsym(lib, row.name));
    Evaluate recorded = [&](const std::string&, vxtest::Row& values, std::string& why) {
        std::uint32_t ok = 0, n = 0;
        if (!examples.u32(ok)) return (why = "no value recorded"), false;
        if (!ok) return examples.text(why), false;
        if (!examples.u32(n)) return false;
        for (std::uint32_t k = 0; k < n; ++k) {
            std::uint32_t present = 0;
            std::string v;
            if (!examples.u32(present) || !examples.text(v)) return (why = "stream cut"), false;
            values.push_back(present ? vxtest::Value(v) : std::nullopt);
        }
        return true;
    };
    std::map<std::string, std::shared_ptr<Call>> calls;
    int missing = 0;
    for_each_function([&](const Row& row, const vx::registry::Function* f) {
        auto call = std::make_shared<Call>();
        std::string why = f ? "" : "not in the registry";
        bool ok = f && prepare(recorded, *f, row, *call, why);
        if (ok && !row.entry) ok = false, why = "not exported";
        if (!ok) {
            std::fprintf(stderr, "no figure for %s: %s\n", row.name, why.c_str());
            ++missing;
            return;
        }
        calls[row.name] = call;
        benchmark::RegisterBenchmark(("fn/" + std::string(f->family) + "/" + row.name).c_str(),
                                     [call](benchmark::State& state) {
                                         for (auto _ : state) call->run();
                                     });
    });
    const char* sweeps = std::getenv("VEXAL_BENCH_SWEEPS");
    if (!sweeps || std::strcmp(sweeps, "0") != 0) {
        auto add = [&](const char* name, char kind, const long* sizes, std::size_t n) {
            auto it = calls.find(name);
            if (it == calls.end()) return;
            const Call& c = *it->second;
            unsigned capacity = 0;  // the engine passes no longer text than declared
            for (unsigned i = 0; i < c.nargs; ++i)
                if (c.row->kinds[i] == 's' && !capacity) capacity = c.args[i]->capacity;
            auto* b = benchmark::RegisterBenchmark(("sweep/" + std::string(name)).c_str(), sweep, it->second, kind);
            for (std::size_t i = 0; i < n; ++i)
                if (kind == 'b' || sizes[i] <= static_cast<long>(capacity)) b->Arg(sizes[i]);
        };
        for (const char* name : kTextSweeps) add(name, 's', kTextSizes, std::size(kTextSizes));
        for (const char* name : kBlobSweeps) add(name, 'b', kBlobSizes, std::size(kBlobSizes));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (missing) std::fprintf(stderr, "%d functions without a figure\n", missing);
    return missing ? 1 : 0;
}
