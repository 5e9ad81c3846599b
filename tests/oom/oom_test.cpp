// Memory that runs out, for every function through both front ends: each
// allocation a call makes (malloc and its relatives, operator new, mmap, the
// result buffer from ib_util_malloc, the UDR module's result pool) fails in
// turn: the 1st, then the 2nd, and so on until a call completes with no
// failure injected; once failing that one allocation only (a transient
// shortage), once failing it and every later one (memory gone for good).
//
// What a call may give when an allocation fails: every result but a blob is
// a value in a result buffer, so without memory for its work or for the
// buffer a function answers SQL NULL (a null result pointer), never an
// empty text in place of a value, never a partial one (r_c, which returns
// its argument, allocates nothing and always answers). A blob result is
// written through the engine's record as it goes: it is left empty (nothing
// written) or complete, or the function answers with a null pointer, for
// which the UDR glue cancels the blob and gives SQL NULL (what the library
// does when memory runs out after the first byte was written, which only a
// run of white space that can neither be held nor spilled to a file makes).
// A call that finds another way (a cache that is not kept, the heap in
// place of the pool) gives its full result. Through the UDR glue the
// engine's own error for memory exhausted (isc_virmemexh) is a third
// answer: the glue reports it where the engine's part of a legacy call,
// which the glue stands in for, would (a copy of an argument); no other
// error is.
//
// After each faulted call the same call is made again without faults and
// must give what an unfaulted call gives: nothing of the failure may stay in
// the static state (the zone tables, the UUID state and keystream, the
// language, the pool). That reference comes from a copy of the same module
// loaded beside it, whose static state no fault touches, so that a cache
// spoiled on its first use shows. Nothing may be kept either: each function
// is swept twice, first from its first call on (its static state made under
// the faults), then again, when no block the library allocates during a
// call may outlive the call (LeakSanitizer checks at the process's exit, in
// the sanitizer builds, that a kept block is reachable state, not lost).
// Functions whose result changes from call to call (generators, the clock)
// are held to SQL NULL or a value, and to a value again after.
#include "alloc_faults.h"
#include "dispatch.h"
#include "udr_table.h"

#include <firebird/Interface.h>
#include <gtest/gtest.h>
#include <ibase.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

using vxrel::Fn;
using vxrel::Value;
using namespace Firebird;

// The outcome of one call, in a form both front ends give.
struct Answer {
    bool null = true;
    bool out_of_memory = false;  // the engine's error for memory exhausted (UDR)
    std::string error;           // any other error (UDR)
    std::string text;            // the value printed, or the text or blob written
    bool operator==(const Answer& o) const {
        return null == o.null && out_of_memory == o.out_of_memory && error == o.error && text == o.text;
    }
};

std::string show(const Answer& a) {
    if (a.out_of_memory) return "the error memory exhausted";
    if (!a.error.empty()) return "the error " + a.error;
    if (a.null) return "NULL";
    return "'" + (a.text.size() > 60 ? a.text.substr(0, 60) + "..." : a.text) + "' (" + std::to_string(a.text.size()) +
           " bytes)";
}

bool is_volatile(const Fn& fn) { return (fn.f->flags & vx::registry::VX_VOLATILE) != 0; }
bool has_blobs(const Fn& fn) { return std::strchr(fn.row->kinds, 'b') != nullptr; }

// ------------------------------------------------------------ legacy

Answer legacy_call(const Fn& fn, const std::vector<Value>& args);
vexal_udr::Entry reference_entry(const char* name);

// The same call through the legacy module's copy.
Answer legacy_reference(const Fn& fn, const std::vector<Value>& args) {
    vexal_udr::Row row = *fn.row;
    row.entry = reference_entry(fn.name());
    if (!row.entry) {
        ADD_FAILURE() << fn.name() << " is not in the copy of vexal.so";
        return Answer{};
    }
    Fn copy = fn;
    copy.row = &row;
    return legacy_call(copy, args);
}

Answer legacy_call(const Fn& fn, const std::vector<Value>& args) {
    vxrel::Outcome o = vxrel::call(fn, args);
    Answer a;
    a.null = o.null;
    if (!o.null || fn.row->blob_arg) a.text = o.text;
    return a;
}

// ------------------------------------------------------------ UDR

// A copy of a built module, loaded on its own: a copy of the library with
// static state of its own, which no fault touches (the references).
void* load_copy(const char* name) {
    const std::string from = std::string(VEXAL_BUILD_DIR) + "/" + name;
    std::string bytes;
    if (FILE* f = std::fopen(from.c_str(), "rb")) {
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        std::fclose(f);
    }
    if (bytes.empty()) return nullptr;
    // A file of this process's own (the tests run side by side), gone once
    // loaded.
    std::string to = std::string(VEXAL_BUILD_DIR) + "/oom-reference-XXXXXX";
    const int fd = mkstemp(to.data());
    if (fd < 0) return nullptr;
    bool written = true;
    for (std::size_t at = 0; at < bytes.size() && written;) {
        const ssize_t k = ::write(fd, bytes.data() + at, bytes.size() - at);
        written = k > 0;
        if (written) at += static_cast<std::size_t>(k);
    }
    ::close(fd);
    void* handle = written ? dlopen(to.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    ::unlink(to.c_str());
    return handle;
}

// The UDR module as the engine loads it, with its own copy of the library
// (and of its static state) and its result pool.
class Module final : public IUdrPluginImpl<Module, CheckStatusWrapper> {
public:
    explicit Module(bool reference) {
        handle_ = reference ? load_copy("libvexal_udr.so")
                            : dlopen((std::string(VEXAL_BUILD_DIR) + "/libvexal_udr.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) return;
        using Entry = FB_BOOLEAN* (*)(IStatus*, FB_BOOLEAN*, IUdrPlugin*);
        auto entry = reinterpret_cast<Entry>(dlsym(handle_, "firebird_udr_plugin"));
        IStatus* status = master()->getStatus();
        if (entry) entry(status, &unloaded_, this);
        status->dispose();
    }
    static IMaster* master() { return fb_get_master_interface(); }
    IUdrFunctionFactory* factory(const char* name) const {
        auto it = factories_.find(name);
        return it == factories_.end() ? nullptr : it->second;
    }

    IMaster* getMaster() override { return master(); }
    void registerFunction(CheckStatusWrapper*, const char* name, IUdrFunctionFactory* f) override { factories_[name] = f; }
    void registerProcedure(CheckStatusWrapper*, const char*, IUdrProcedureFactory*) override {}
    void registerTrigger(CheckStatusWrapper*, const char*, IUdrTriggerFactory*) override {}
#if FB_API_VER >= 60
    void registerAggregateFunction(CheckStatusWrapper*, const char*, IUdrAggregateFactory*) override {}
#endif

private:
    void* handle_ = nullptr;  // left loaded: its factories live as long as it
    FB_BOOLEAN unloaded_ = FB_FALSE;
    std::map<std::string, IUdrFunctionFactory*> factories_;
};

// The module swept, and the copy the references come from.
Module& module() {
    static Module m(false);
    return m;
}
Module& reference_module() {
    static Module m(true);
    return m;
}

// The legacy module's copy, for the legacy references: each function's
// entry point there.
vexal_udr::Entry reference_entry(const char* name) {
    static void* handle = load_copy("vexal.so");
    return handle ? reinterpret_cast<vexal_udr::Entry>(dlsym(handle, name)) : nullptr;
}

// The routine's declared messages: the engine hands them to the factory,
// which shapes the messages the function takes from them.
class Routine final : public IRoutineMetadataImpl<Routine, CheckStatusWrapper> {
public:
    Routine(IMessageMetadata* in, IMessageMetadata* out) : in_(in), out_(out) {}
    const char* getPackage(CheckStatusWrapper*) const override { return nullptr; }
    const char* getName(CheckStatusWrapper*) const override { return "F"; }
    const char* getEntryPoint(CheckStatusWrapper*) const override { return ""; }
    const char* getBody(CheckStatusWrapper*) const override { return nullptr; }
    IMessageMetadata* getInputMetadata(CheckStatusWrapper*) const override { return in_->addRef(), in_; }
    IMessageMetadata* getOutputMetadata(CheckStatusWrapper*) const override { return out_->addRef(), out_; }
    IMessageMetadata* getTriggerMetadata(CheckStatusWrapper*) const override { return nullptr; }
    const char* getTriggerTable(CheckStatusWrapper*) const override { return nullptr; }
    unsigned getTriggerType(CheckStatusWrapper*) const override { return 0; }
#if FB_API_VER >= 60
    const char* getSchema(CheckStatusWrapper*) const override { return nullptr; }
#endif

private:
    IMessageMetadata* in_;
    IMessageMetadata* out_;
};

// A declared field of `kind`: texts as CHARACTER SET NONE, long enough for
// every text the function takes or gives.
void declare(CheckStatusWrapper* st, IMetadataBuilder* b, unsigned i, char kind, unsigned length) {
    unsigned type = SQL_LONG, bytes = 4;
    switch (kind) {
        case 'h': type = SQL_SHORT, bytes = 2; break;
        case 'd': type = SQL_DOUBLE, bytes = 8; break;
        case 't': type = SQL_TIMESTAMP, bytes = 8; break;
        case 'D': type = SQL_TYPE_DATE, bytes = 4; break;
        case 'T': type = SQL_TYPE_TIME, bytes = 4; break;
        case 's': type = SQL_VARYING, bytes = std::min(32765u, std::max(1u, length * 4)); break;
        default: break;
    }
    b->setType(st, i, type);
    b->setLength(st, i, bytes);
    b->setCharSet(st, i, 0);
    b->setScale(st, i, 0);
}

IMessageMetadata* messages(CheckStatusWrapper* st, unsigned count, const std::vector<std::pair<char, unsigned>>& fields) {
    IMetadataBuilder* b = Module::master()->getMetadataBuilder(st, count);
    for (unsigned i = 0; i < count; ++i) declare(st, b, i, fields[i].first, fields[i].second);
    IMessageMetadata* m = b->getMetadata(st);
    b->release();
    return m;
}

// A value of the output message as the legacy dispatch prints it.
template <class T>
std::string printed(const unsigned char* field) {
    T v;
    std::memcpy(&v, field, sizeof v);
    return std::to_string(v);
}

// One function made ready for calls as the engine makes it: declared, its
// messages shaped by the factory, its function object made.
struct UdrFunction {
    CheckStatusWrapper st{Module::master()->getStatus()};
    IMessageMetadata* in = nullptr;   // shaped
    IMessageMetadata* out = nullptr;  // shaped
    IExternalFunction* function = nullptr;
    std::vector<unsigned char> in_buffer, out_buffer;

    UdrFunction(Module& m, const Fn& fn) {
        IUdrFunctionFactory* factory = m.factory(fn.name());
        if (!factory) return;
        std::vector<std::pair<char, unsigned>> ins;
        for (std::size_t j = 0; j < fn.params.size(); ++j)
            if (!fn.is_result_blob(j)) ins.emplace_back(fn.params[j].kind, fn.params[j].length);
        IMessageMetadata* declared_in = messages(&st, static_cast<unsigned>(ins.size()), ins);
        IMessageMetadata* declared_out = messages(&st, 1, {{fn.row->result, fn.result.length}});
        Routine routine(declared_in, declared_out);
        IMetadataBuilder* bin = declared_in->getBuilder(&st);
        IMetadataBuilder* bout = declared_out->getBuilder(&st);
        factory->setup(&st, nullptr, &routine, bin, bout);
        in = bin->getMetadata(&st);
        out = bout->getMetadata(&st);
        bin->release();
        bout->release();
        function = factory->newItem(&st, nullptr, &routine);
        declared_in->release();
        declared_out->release();
        if (st.getState() & IStatus::STATE_ERRORS) return;
        in_buffer.assign(std::max(1u, in->getMessageLength(&st)), 0);  // no arguments: an empty message
        out_buffer.assign(out->getMessageLength(&st), 0);
    }
    ~UdrFunction() {
        if (function) function->dispose();
        if (in) in->release();
        if (out) out->release();
        st.dispose();
    }
    bool ready() const { return function && in && out && !in_buffer.empty() && !out_buffer.empty(); }

    void fill(const Fn& fn, const std::vector<Value>& args) {
        std::fill(in_buffer.begin(), in_buffer.end(), 0);
        unsigned k = 0;
        for (std::size_t j = 0; j < fn.params.size(); ++j) {
            if (fn.is_result_blob(j)) continue;
            const Value& v = args[j];
            unsigned char* field = in_buffer.data() + in->getOffset(&st, k);
            auto* null = reinterpret_cast<ISC_SHORT*>(in_buffer.data() + in->getNullOffset(&st, k));
            const unsigned length = in->getLength(&st, k);
            *null = v.null ? -1 : 0;
            switch (in->getType(&st, k)) {
                case SQL_LONG: std::memcpy(field, &v.i, 4); break;
                case SQL_SHORT: std::memcpy(field, &v.h, 2); break;
                case SQL_DOUBLE: std::memcpy(field, &v.d, 8); break;
                case SQL_TIMESTAMP: std::memcpy(field, &v.t, 8); break;
                case SQL_TYPE_DATE: std::memcpy(field, &v.t.timestamp_date, 4); break;
                case SQL_TYPE_TIME: std::memcpy(field, &v.t.timestamp_time, 4); break;
                case SQL_VARYING: {
                    const auto n = static_cast<ISC_USHORT>(std::min<std::size_t>(v.s.size(), length));
                    std::memcpy(field, &n, 2);
                    std::memcpy(field + 2, v.s.data(), n);
                    break;
                }
                default: break;
            }
            ++k;
        }
    }

    // The call itself; only this part is faulted.
    void execute() {
        st.init();
        function->execute(&st, nullptr, in_buffer.data(), out_buffer.data());
    }

    Answer answer(const Fn& fn) {
        Answer a;
        if (st.getState() & IStatus::STATE_ERRORS) {
            const ISC_STATUS* e = st.getErrors();
            if (e[0] == isc_arg_gds && e[1] == isc_virmemexh) a.out_of_memory = true;
            else a.error = "code " + std::to_string(e[1]);
            return a;
        }
        CheckStatusWrapper q(Module::master()->getStatus());
        const unsigned char* field = out_buffer.data() + out->getOffset(&q, 0);
        a.null = *reinterpret_cast<const ISC_SHORT*>(out_buffer.data() + out->getNullOffset(&q, 0)) != 0;
        const unsigned type = out->getType(&q, 0);
        q.dispose();
        if (a.null) return a;
        switch (fn.row->result) {
            case 'i': a.text = printed<int>(field); break;
            case 'h': a.text = printed<short>(field); break;
            case 'd': a.text = printed<double>(field); break;
            case 't': {
                ISC_TIMESTAMP v;
                std::memcpy(&v, field, 8);
                a.text = std::to_string(v.timestamp_date) + "+" + std::to_string(v.timestamp_time);
                break;
            }
            case 'D':
            case 'T': a.text = printed<ISC_ULONG>(field); break;
            default:
                if (type == SQL_VARYING) {
                    ISC_USHORT n;
                    std::memcpy(&n, field, 2);
                    a.text.assign(reinterpret_cast<const char*>(field + 2), n);
                }
                break;
        }
        return a;
    }
};

// ------------------------------------------------------------ the sweep

// Whether `got`, the answer of a call with a fault, is one the call may give.
bool acceptable(const Fn& fn, const Answer& got, const Answer& full) {
    if (got.out_of_memory || !got.error.empty()) return false;  // the UDR sweep allows the first itself
    if (fn.row->blob_arg) return got.null || got.text.empty() || got == full;
    if (got.null) return true;
    return is_volatile(fn) || got == full;
}

bool same(const Fn& fn, const Answer& again, const Answer& full) {
    if (is_volatile(fn)) return again.null == full.null && again.error == full.error;
    return again == full;
}

// One faulted call and the call right after it, through `call` (which must
// arm the faults around the library's part only).
struct Trial {
    Answer faulted, again;
    bool fault_injected = false;
    long kept = 0;  // live heap blocks more after the faulted call than before
};

// The sweep over one function with one set of arguments; `call(n,
// persistent)` makes one call with allocation n failing (0: none) and
// returns its trial. `full` is the unfaulted answer the other front end
// gives.
// With `first_use`, the function's static state may be made during the
// sweep and is kept (as it is once per process); else no block the library
// allocated in a call may outlive it.
long faults_injected = 0;  // over the test, to show that the sweep is not empty

template <class Call>
void sweep(const Fn& fn, const std::vector<Value>& args, const Answer& full, Call call, const char* front,
           bool udr, bool first_use) {
    for (bool persistent : {false, true}) {
        for (long n = 1;; ++n) {
            ASSERT_LT(n, 100000) << fn.name() << ": no end to the allocations";
            Trial t = call(n, persistent);
            const std::string where = std::string(front) + " " + vxrel::describe(fn, args) + " with allocation " +
                                      std::to_string(n) + (persistent ? " and all after it" : "") + " failing";
            if (t.fault_injected) {
                ++faults_injected;
                const bool oom_error = udr && t.faulted.out_of_memory;
                EXPECT_TRUE(oom_error || acceptable(fn, t.faulted, full))
                    << where << " gave " << show(t.faulted) << "; unfaulted it gives " << show(full);
            }
            EXPECT_TRUE(same(fn, t.again, full))
                << where << ": the call right after gave " << show(t.again) << ", not " << show(full);
            if (!first_use && t.kept > 0) ADD_FAILURE() << where << " kept " << t.kept << " heap blocks";
            if (!t.fault_injected) break;
        }
    }
}

// The values each function is swept with: its example's; each text at its
// declared length and each blob of three whole segments; and each blob as a
// text with a long run of white space inside and at its end, alternating
// between two kinds, so that the white space held back fills its working
// area and goes on into the spill file.
std::vector<std::vector<Value>> argument_sets(const Fn& fn, bool with_blobs) {
    std::vector<std::vector<Value>> sets{vxrel::example_values(fn)};
    std::vector<Value> longest = sets[0];
    bool any = false;
    for (std::size_t j = 0; j < fn.params.size(); ++j) {
        if (fn.is_result_blob(j) || longest[j].null) continue;
        if (fn.params[j].kind == 's') {
            std::string s;
            while (s.size() < fn.params[j].length) s += longest[j].s.empty() ? "ab " : longest[j].s;
            s.resize(fn.params[j].length);
            longest[j].s = s;
            longest[j].label = "longest text";
            any = true;
        } else if (fn.params[j].kind == 'b' && with_blobs) {
            std::string seed = longest[j].blob.empty() ? "blob " : longest[j].blob[0];
            if (seed.empty()) seed = "blob ";
            std::string segment;
            while (segment.size() < 65535) segment += seed;
            segment.resize(65535);
            longest[j].blob.assign(3, segment);
            longest[j].label = "196605-byte blob";
            any = true;
        }
    }
    if (any) sets.push_back(longest);
    if (with_blobs && has_blobs(fn)) {
        std::vector<Value> white = sets[0];
        std::string run;
        for (int k = 0; k < 40000; ++k) run += " \t";
        const std::string text = "x" + run + "y" + run;
        for (std::size_t j = 0; j < fn.params.size(); ++j) {
            if (fn.params[j].kind != 'b' || fn.is_result_blob(j) || white[j].null) continue;
            white[j].blob.clear();
            for (std::size_t at = 0; at < text.size(); at += 65535) white[j].blob.push_back(text.substr(at, 65535));
            white[j].label = "blob of white runs";
        }
        sets.push_back(white);
    }
    return sets;
}

// The legacy entry points, called as the engine calls them (result buffers
// from the UDF support library's ib_util_malloc).
Trial legacy_trial(const Fn& fn, const std::vector<Value>& args, long n, bool persistent) {
    Trial t;
    const long before = vxoom::library_blocks();
    vxoom::fail_at(n, persistent);
    vxoom::pause();  // until the entry point runs
    t.faulted = legacy_call(fn, args);
    t.fault_injected = vxoom::failed();
    vxoom::stop();
    const long after = vxoom::library_blocks();
    t.kept = before < 0 || after < 0 ? 1 : after - before;
    t.again = legacy_call(fn, args);
    return t;
}

// The UDR module, each faulted call on a thread of its own, as the engine's
// threads come and go: the thread's first call also makes its block of the
// result pool, which must then fail in turn too.
Trial udr_trial(const Fn& fn, UdrFunction& u, const std::vector<Value>& args, long n, bool persistent) {
    Trial t;
    u.fill(fn, args);
    const long before = vxoom::library_blocks();
    std::thread([&] {
        vxoom::fail_at(n, persistent);
        u.execute();
        t.fault_injected = vxoom::failed();
        vxoom::stop();
    }).join();
    t.faulted = u.answer(fn);
    const long after = vxoom::library_blocks();
    t.kept = before < 0 || after < 0 ? 1 : after - before;
    u.fill(fn, args);
    u.execute();
    t.again = u.answer(fn);
    return t;
}

Answer udr_reference(const Fn& fn, UdrFunction& u, const std::vector<Value>& args) {
    u.fill(fn, args);
    u.execute();
    return u.answer(fn);
}

// Every function, those whose answer can be compared first: the first
// function to make a piece of static state (a zone table) meets the faults
// there, and a wrong answer built on it must show.
std::vector<const Fn*> sweep_order() {
    std::vector<const Fn*> order;
    for (bool changing : {false, true})
        for (const Fn& fn : vxrel::functions())
            if (is_volatile(fn) == changing) order.push_back(&fn);
    return order;
}

class OutOfMemory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A zone with summer time, so that a local time made from another
        // zone's table (UTC) shows.
        setenv("TZ", "Europe/Berlin", 1);
        vxrel::set_call_hooks({&vxoom::resume, &vxoom::pause});
        ASSERT_NE(module().factory("addday"), nullptr) << "libvexal_udr.so not loaded: " << dlerror();
        ASSERT_NE(reference_module().factory("addday"), nullptr) << "the copy of libvexal_udr.so not loaded";
        ASSERT_NE(reference_entry("addday"), nullptr) << "the copy of vexal.so not loaded";
    }
};

// The legacy front end: the library's first calls (its static state made
// under faults) are the swept ones.
TEST_F(OutOfMemory, EveryFunctionThroughTheLegacyEntryPoints) {
    for (const Fn* f : sweep_order()) {
        const Fn& fn = *f;
        for (const auto& args : argument_sets(fn, true)) {
            const Answer full = legacy_reference(fn, args);
            for (bool first_use : {true, false})
                sweep(fn, args, full, [&](long n, bool p) { return legacy_trial(fn, args, n, p); }, "legacy", false,
                      first_use);
        }
    }
    EXPECT_GT(faults_injected, 2000);
}

// The blob functions once more where no spill file can be made (TMPDIR
// names a folder that is not there): the white space held back then grows
// in memory, and that growth fails in turn too.
TEST_F(OutOfMemory, BlobFunctionsWithoutASpillFile) {
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
    setenv("TMPDIR", "/nonexistent-vexal-oom-folder", 1);
    for (const Fn* f : sweep_order()) {
        const Fn& fn = *f;
        if (!has_blobs(fn)) continue;
        const auto args = argument_sets(fn, true).back();  // the blob of white runs
        const Answer full = legacy_reference(fn, args);
        sweep(fn, args, full, [&](long n, bool p) { return legacy_trial(fn, args, n, p); }, "legacy", false, false);
    }
    if (before) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    EXPECT_GT(faults_injected, 50);
}

// The UDR front end: its glue, its result pool and its own copy of the
// library's static state.
// (The functions with blobs need the engine's blobs behind the glue; their
// library part is the same code the legacy sweep faults.)
TEST_F(OutOfMemory, EveryFunctionThroughTheUdrGlue) {
    std::size_t swept = 0;
    for (const Fn* f : sweep_order()) {
        const Fn& fn = *f;
        if (has_blobs(fn)) continue;
        UdrFunction u(module(), fn), ref(reference_module(), fn);
        ASSERT_TRUE(u.ready() && ref.ready()) << fn.name();
        for (const auto& args : argument_sets(fn, false)) {
            const Answer full = udr_reference(fn, ref, args);
            for (bool first_use : {true, false})
                sweep(fn, args, full, [&](long n, bool p) { return udr_trial(fn, u, args, n, p); }, "UDR", true,
                      first_use);
        }
        ++swept;
    }
    EXPECT_GT(swept, 400u);
    EXPECT_GT(faults_injected, 2000);
}

// The hooks work: an allocation the test fails is seen failing by the
// library's own allocation paths (malloc, new, mmap). The checks come after
// stop(): the test framework's own allocations are not to fail. (Through a
// pointer: the compiler may leave out a malloc whose block is unused.)
TEST(OutOfMemoryHooks, FailTheAllocationAsked) {
    void* (*volatile allocate)(std::size_t) = std::malloc;
    vxoom::fail_at(2, false);
    void* a = allocate(8);
    void* b = allocate(8);
    void* c = allocate(8);
    const bool failed = vxoom::failed();
    const long seen = vxoom::stop();
    EXPECT_TRUE(failed);
    EXPECT_EQ(seen, 3);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    std::free(a);
    std::free(c);

    bool threw = false;
    vxoom::fail_at(1, false);
    try {
        ::operator delete(::operator new(100));
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    vxoom::stop();
    EXPECT_TRUE(threw);

    vxoom::fail_at(1, false);
    void* map = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    vxoom::stop();
    EXPECT_EQ(map, MAP_FAILED);
}

}  // namespace
