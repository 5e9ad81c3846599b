// What the software model of extended precision costs, against the x87
// hardware path on x86: per operation (vx::x87_extended against long
// double) and per call of the functions that compute in extended precision
// (vexal_soft.so, the library with the model forced, against vexal.so).
// Both sides run interleaved in the same loop, batch by batch, so that the
// reported ratio (counter "ratio", model / hardware) is measured side by
// side and does not move with the machine's load; the nanoseconds are each
// side's per call.
//
//   extended_bench                              every operation and function
//   extended_bench --benchmark_filter=call/     the functions only
#include "invoke.h"
#include "vexal/extended.h"

#include <benchmark/benchmark.h>
#include <ibase.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 256;

// Runs hardware() and model() a batch at a time, alternately, and reports
// each side's time per call and their ratio.
template <class H, class M>
void side_by_side(benchmark::State& state, H hardware, M model) {
    double th = 0, tm = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) hardware(i);
        auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) model(i);
        auto t2 = Clock::now();
        th += std::chrono::duration<double, std::nano>(t1 - t0).count();
        tm += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations()) * kBatch;
    state.counters["hw_ns"] = th / n;
    state.counters["model_ns"] = tm / n;
    state.counters["ratio"] = th > 0 ? tm / th : 0;
}

// ------------------------------------------------------------ operations

struct Operands {
    std::vector<long double> x, y;
    std::vector<vx::x87_extended> a, b;
    std::vector<double> d;
    Operands() {
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> u(-1e6, 1e6);
        for (int i = 0; i < kBatch; ++i) {
            const double p = u(rng), q = u(rng);
            x.push_back(static_cast<long double>(p) / 3);
            y.push_back(static_cast<long double>(q) / 7);
            a.push_back(vx::x87_extended(p) / 3);
            b.push_back(vx::x87_extended(q) / 7);
            d.push_back(p);
        }
    }
};
const Operands& operands() {
    static const Operands o;
    return o;
}

#define VX_OP_BENCH(name, hw_expr, model_expr)                                  \
    void op_##name(benchmark::State& state) {                                  \
        const Operands& o = operands();                                        \
        side_by_side(                                                          \
            state,                                                             \
            [&o](int i) {                                                      \
                const long double x = o.x[i], y = o.y[i];                      \
                (void)y;                                                       \
                benchmark::DoNotOptimize(hw_expr);                             \
            },                                                                 \
            [&o](int i) {                                                      \
                const vx::x87_extended a = o.a[i], b = o.b[i];                 \
                (void)b;                                                       \
                benchmark::DoNotOptimize(model_expr);                          \
            });                                                                \
    }                                                                          \
    BENCHMARK(op_##name)->Name("op/" #name);

VX_OP_BENCH(add, x + y, a + b)
VX_OP_BENCH(mul, x * y, a * b)
VX_OP_BENCH(div, x / y, a / b)
VX_OP_BENCH(sqrt, sqrtl(x < 0 ? -x : x), vx::x87_extended::sqrt(a < 0 ? -a : a))
VX_OP_BENCH(floor, floorl(x), vx::x87_extended::floor(a))
VX_OP_BENCH(to_double, static_cast<double>(x), static_cast<double>(a))
VX_OP_BENCH(from_double, static_cast<long double>(static_cast<double>(i)), vx::x87_extended(static_cast<double>(i)))
#undef VX_OP_BENCH

// ------------------------------------------------------------- functions

struct Modules {
    void* hardware = dlopen(VEXAL_BUILD_DIR "/vexal.so", RTLD_NOW | RTLD_LOCAL);
    void* soft = dlopen(VEXAL_BUILD_DIR "/vexal_soft.so", RTLD_NOW | RTLD_LOCAL);
};
const Modules& modules() {
    static const Modules m;
    return m;
}

// One function of the library on one argument list, through both modules.
void call(benchmark::State& state, const char* name, std::vector<void*> args) {
    const Modules& m = modules();
    auto h = reinterpret_cast<vexal_udr::Entry>(m.hardware ? dlsym(m.hardware, name) : nullptr);
    auto s = reinterpret_cast<vexal_udr::Entry>(m.soft ? dlsym(m.soft, name) : nullptr);
    if (!h || !s) {
        state.SkipWithError("vexal.so or vexal_soft.so not built");
        return;
    }
    const auto invoke = vexal_udr::kInvokers[args.size()];
    side_by_side(
        state, [&](int) { std::free(invoke(h, args.data())); }, [&](int) { std::free(invoke(s, args.data())); });
}

double d_1005 = 1.005, d_2675 = 2.675, d_2 = 2.0, d_half = 0.5, d_100 = 100.0, d_day = 36525.4999, d_hours = 7.75,
       d_pct = 118.0;
int i_2 = 2;
ISC_TIMESTAMP ts_a{51544, 452967891}, ts_b{51603, 299999};
char unit_h[] = "h";

void register_calls() {
    struct Case {
        const char* name;
        std::vector<void*> args;
    };
    const Case cases[] = {
        {"zahlrunden", {&d_1005, &i_2}},   {"roundtoeven", {&d_2675, &i_2}},
        {"f_round", {&d_2675}},            {"prozente", {&d_pct, &d_100}},
        {"f_sqrt", {&d_2}},                {"arsinh", {&d_half}},
        {"sin_deg", {&d_2675}},            {"in2m", {&d_100}},
        {"ft2m", {&d_2675}},               {"doubletodate", {&d_day}},
        {"dectime2time", {&d_hours}},      {"time2dectime", {&ts_a}},
        {"indminutesbetween", {&ts_a, &ts_b}}, {"zeitdifferenz", {&ts_a, &ts_b, unit_h}},
    };
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark((std::string("call/") + c.name).c_str(),
                                     [c](benchmark::State& state) { call(state, c.name, c.args); });
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_calls();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
