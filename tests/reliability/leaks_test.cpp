// Every function called many times, each result released as the engine
// releases it: with the example's values and with each argument's hostile
// values (which take the error and cut-off paths). Two checks:
//  - a count of the live heap blocks (malloc and friends are wrapped below,
//    in builds without a sanitizer) must be the same after the repeated calls
//    as after the first round: a function may build a once-per-process cache
//    on its first call, never hold on to more;
//  - under the address sanitizer, LeakSanitizer checks at the exit of each
//    test's process that nothing was lost.
#include "dispatch.h"
#include "real_allocator.h"

#include <firebird/Interface.h>
#include <gtest/gtest.h>
#include <ibase.h>

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VX_COUNT_BLOCKS 0
#else
#define VX_COUNT_BLOCKS 1
#endif

namespace {
std::atomic<long> live_blocks{0};
}

#if VX_COUNT_BLOCKS
// glibc's own allocator under its internal names; every allocation of the
// process, operator new's included, passes through these wrappers.
extern "C" {
void* malloc(std::size_t n) {
    void* p = __libc_malloc(n);
    if (p) live_blocks.fetch_add(1, std::memory_order_relaxed);
    return p;
}
void* calloc(std::size_t n, std::size_t m) {
    void* p = __libc_calloc(n, m);
    if (p) live_blocks.fetch_add(1, std::memory_order_relaxed);
    return p;
}
void* realloc(void* old, std::size_t n) {
    void* p = __libc_realloc(old, n);
    if (!old && p) live_blocks.fetch_add(1, std::memory_order_relaxed);
    if (old && n == 0) live_blocks.fetch_sub(1, std::memory_order_relaxed);  // glibc frees
    return p;
}
void* memalign(std::size_t a, std::size_t n) {
    void* p = __libc_memalign(a, n);
    if (p) live_blocks.fetch_add(1, std::memory_order_relaxed);
    return p;
}
void* aligned_alloc(std::size_t a, std::size_t n) { return memalign(a, n); }
int posix_memalign(void** out, std::size_t a, std::size_t n) {
    void* p = memalign(a, n);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
void free(void* p) {
    if (p) live_blocks.fetch_sub(1, std::memory_order_relaxed);
    __libc_free(p);
}
}
#endif

namespace {

using vxrel::Fn;

void repeated_calls_hold_nothing(const Fn& fn) {
    std::vector<std::vector<vxrel::Value>> sets;
    sets.push_back(vxrel::example_values(fn));
    for (std::size_t j = 0; j < fn.params.size(); ++j) {
        if (fn.is_result_blob(j)) continue;
        for (vxrel::Value& v : vxrel::hostile_values(fn.params[j], true)) {
            sets.push_back(sets.front());
            sets.back()[j] = std::move(v);
        }
    }
    for (const auto& args : sets) vxrel::call(fn, args);  // first calls may fill caches
    const long before = live_blocks.load();
    for (int round = 0; round < 20; ++round)
        for (const auto& args : sets) vxrel::call(fn, args);
    for (int k = 0; k < 200; ++k) vxrel::call(fn, sets.front());
    EXPECT_EQ(live_blocks.load() - before, 0) << fn.name() << " keeps heap blocks from call to call";
}

// The UDR module as the engine's UDR plugin uses it: loaded, asked to
// register its functions, unloaded; a server does this again whenever the
// plugin is loaded anew. What a load takes must go with the unload.
class CountingPlugin final : public Firebird::IUdrPluginImpl<CountingPlugin, Firebird::CheckStatusWrapper> {
public:
    Firebird::IMaster* getMaster() override { return Firebird::fb_get_master_interface(); }
    void registerFunction(Firebird::CheckStatusWrapper*, const char*, Firebird::IUdrFunctionFactory*) override {
        ++functions;
    }
    void registerProcedure(Firebird::CheckStatusWrapper*, const char*, Firebird::IUdrProcedureFactory*) override {}
    void registerTrigger(Firebird::CheckStatusWrapper*, const char*, Firebird::IUdrTriggerFactory*) override {}
#if FB_API_VER >= 60
    // Firebird 6's plugin interface also registers aggregate functions.
    void registerAggregateFunction(Firebird::CheckStatusWrapper*, const char*,
                                   Firebird::IUdrAggregateFactory*) override {}
#endif
    std::size_t functions = 0;
};

TEST(Leaks, UdrModuleReloadedKeepsNothing) {
    using Entry = FB_BOOLEAN* (*)(Firebird::IStatus*, FB_BOOLEAN*, Firebird::IUdrPlugin*);
    const std::string path = std::string(VEXAL_BUILD_DIR) + "/libvexal_udr.so";
    Firebird::IStatus* status = Firebird::fb_get_master_interface()->getStatus();
    FB_BOOLEAN unloaded = FB_FALSE;
    auto cycle = [&] {
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        auto entry = reinterpret_cast<Entry>(dlsym(module, "firebird_udr_plugin"));
        ASSERT_NE(entry, nullptr);
        CountingPlugin plugin;
        ASSERT_NE(entry(status, &unloaded, &plugin), nullptr);
        EXPECT_EQ(plugin.functions, vxrel::functions().size());
        dlclose(module);
    };
    for (int k = 0; k < 2; ++k) cycle();  // the loader's own first-time allocations
    const long before = live_blocks.load();
    for (int k = 0; k < 5; ++k) cycle();
    EXPECT_EQ(live_blocks.load() - before, 0) << "each load of the UDR module keeps heap blocks";
    status->dispose();
}

TEST(LeakCounter, SeesALostBlock) {
    // The wrappers are live: a block kept shows in the count.
    if (!VX_COUNT_BLOCKS) GTEST_SKIP() << "the sanitizer's own leak checker is in charge";
    const long before = live_blocks.load();
    void* volatile p = std::malloc(16);
    EXPECT_EQ(live_blocks.load() - before, 1);
    std::free(p);
    EXPECT_EQ(live_blocks.load() - before, 0);
}

// One test over all functions: a leak report names the function either way
// (the message here, LeakSanitizer's allocation stack there).
TEST(Leaks, RepeatedCallsHoldNothing) {
    for (const Fn& fn : vxrel::functions()) repeated_calls_hold_nothing(fn);
}

}  // namespace
