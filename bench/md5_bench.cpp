// MD5 throughput on 32 KiB inputs (the longest CSTRING argument), and, where
// OpenSSL is installed, the same for its digest with the ratio of the two,
// also on a text of one block (what encryptmd5 digests for a short column).
#include "vexal/md5.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#ifdef VEXAL_HAVE_OPENSSL
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#endif

namespace {

constexpr std::size_t kSize = 32 * 1024;

std::vector<unsigned char> input() {
    std::vector<unsigned char> v(kSize);
    for (std::size_t i = 0; i < kSize; ++i) v[i] = static_cast<unsigned char>(i * 131 + 7);
    return v;
}

void ours(const unsigned char* in, unsigned char* d) { md5(in, kSize, d); }

template <void (*Digest)(const unsigned char*, unsigned char*)>
void BM_Digest(benchmark::State& state) {
    auto in = input();
    unsigned char d[16];
    for (auto _ : state) {
        Digest(in.data(), d);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Digest<ours>)->Name("BM_Md5");

#ifdef VEXAL_HAVE_OPENSSL
void theirs(const unsigned char* in, unsigned char* d) { MD5(in, kSize, d); }
BENCHMARK(BM_Digest<theirs>)->Name("BM_OpenSslMd5");

// Both digests alternately on the same input; the counter is OpenSSL's time
// divided by ours (1.0: as fast, below 1: slower).
void BM_Md5VersusOpenSsl(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    auto in = input();
    unsigned char d[16];
    clock::duration t_ours{}, t_theirs{};
    for (auto _ : state) {
        auto t0 = clock::now();
        ours(in.data(), d);
        benchmark::DoNotOptimize(d);
        auto t1 = clock::now();
        theirs(in.data(), d);
        benchmark::DoNotOptimize(d);
        auto t2 = clock::now();
        t_ours += t1 - t0;
        t_theirs += t2 - t1;
    }
    if (t_ours.count() > 0)
        state.counters["openssl_time_over_vexal_time"] =
            static_cast<double>(t_theirs.count()) / static_cast<double>(t_ours.count());
}
BENCHMARK(BM_Md5VersusOpenSsl);

// The same on 23 bytes: one block, where the digest's time is the latency of
// its 64 dependent steps rather than throughput.
void BM_ShortMd5VersusOpenSsl(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    static constexpr unsigned char in[] = "  Hello World, row 4711";
    constexpr std::size_t n = sizeof in - 1;
    unsigned char d[16];
    clock::duration t_ours{}, t_theirs{};
    for (auto _ : state) {
        auto t0 = clock::now();
        for (int i = 0; i < 64; ++i) {
            md5(in, n, d);
            benchmark::DoNotOptimize(d);
        }
        auto t1 = clock::now();
        for (int i = 0; i < 64; ++i) {
            MD5(in, n, d);
            benchmark::DoNotOptimize(d);
        }
        auto t2 = clock::now();
        t_ours += t1 - t0;
        t_theirs += t2 - t1;
    }
    const double calls = static_cast<double>(state.iterations()) * 64;
    if (calls > 0) {
        state.counters["vexal_ns"] = static_cast<double>(std::chrono::nanoseconds(t_ours).count()) / calls;
        state.counters["openssl_ns"] = static_cast<double>(std::chrono::nanoseconds(t_theirs).count()) / calls;
    }
}
BENCHMARK(BM_ShortMd5VersusOpenSsl);
#endif

}  // namespace
