// Calendar arithmetic: the cost of addday must not grow with the amount (the
// normaliser leaves days outside a month to the encoder instead of walking
// month by month). Compare the per-call times of the two amounts.
#include <benchmark/benchmark.h>
#include <ibase.h>

#include <cstdlib>
#include <ctime>

extern "C" ISC_TIMESTAMP* addday(const ISC_TIMESTAMP*, const int*);

static void BM_addday(benchmark::State& state) {
    std::tm tm{};
    tm.tm_year = 100;
    tm.tm_mday = 15;
    tm.tm_hour = 12;
    ISC_TIMESTAMP start{};
    isc_encode_date(&tm, reinterpret_cast<ISC_QUAD*>(&start));
    const int days = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ISC_TIMESTAMP* r = addday(&start, &days);
        benchmark::DoNotOptimize(r);
        std::free(r);
    }
}
BENCHMARK(BM_addday)->Arg(1)->Arg(-1)->Arg(365)->Arg(24855)->Arg(-24855);
