// Random numbers.
//
// The four functions draw from one generator with the algorithm and range of
// the platform's rand (glibc's additive generator with its 128-byte state,
// values 0 to 2^31 - 1), kept privately behind a mutex: the server calls from
// several threads at once, and rand's own state is neither guarded nor ours
// (other code in the process would share and disturb it).
//
// Each function seeds the generator on its own first call, with the current
// time plus the process id, and only once per process even when first calls
// come from several threads together: the seeded marks are read and set
// under the same mutex as the draws.
#include "vexal/math_functions.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <unistd.h>

namespace {

enum Drawer { kIntRandom, kGetRandom, kDoubleRandom, kFRand, kDrawers };

constexpr vx::extended kScale = vx::extended(1.0) / 2147483648.0;  // 2^-31

class Generator {
public:
    Generator() noexcept { initstate_r(1, state_, sizeof state_, &data_); }

    int draw(Drawer who) noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!seeded_[who]) {
            seeded_[who] = true;
            unsigned seed = static_cast<unsigned>(std::time(nullptr)) + static_cast<unsigned>(getpid());
            srandom_r(seed, &data_);
        }
        int32_t r = 0;
        random_r(&data_, &r);
        return r;
    }

private:
    std::mutex mutex_;
    random_data data_{};
    char state_[128] = {};
    bool seeded_[kDrawers] = {};
};

int draw(Drawer who) noexcept {
    static Generator generator;  // constructed once, safely under concurrent first calls
    return generator.draw(who);
}

}  // namespace

// low + trunc(span * r * 2^-31), span = high - low + 1 wrapping in 32 bits.
// The product is exact in extended precision and below 2^31 in magnitude.
// With high < low the span is negative and the values lie from high + 2 to low.
VX_EXPORT int* intrandom(const int* low, const int* high) {
    if (vx::any_null(low, high)) return nullptr;
    int span = vx::wrap_add(vx::wrap_sub(*high, *low), 1);
    vx::extended offset = vx::ext_trunc(vx::extended(span) * draw(kIntRandom) * kScale);
    return vx::int_result(vx::wrap_add(*low, static_cast<int>(offset)));
}

// 0 to n inclusive. n + 1 is formed in floating point, so n = 2147483647
// draws from the whole range instead of wrapping to negative values.
VX_EXPORT int* getrandom(const int* n) {
    if (vx::any_null(n)) return nullptr;
    vx::extended v = vx::ext_trunc((vx::extended(*n) + 1.0) * draw(kGetRandom) * kScale);
    return vx::int_result(static_cast<int>(v));
}

// From low up to, not including, high + 1 (low + span with the span as in
// intrandom). Near large bounds the sum can round to the excluded end itself;
// it is kept just inside.
VX_EXPORT double* doublerandom(const int* low, const int* high) {
    if (vx::any_null(low, high)) return nullptr;
    int span = vx::wrap_add(vx::wrap_sub(*high, *low), 1);
    vx::extended end = vx::extended(*low) + span;
    double v = static_cast<double>(vx::extended(*low) + vx::extended(span) * draw(kDoubleRandom) * kScale);
    if (span > 0 && v >= end) v = std::nextafter(static_cast<double>(end), -HUGE_VAL);
    if (span < 0 && v <= end) v = std::nextafter(static_cast<double>(end), HUGE_VAL);
    return vx::double_result(v);
}

// From 0 to 1, both ends included.
VX_EXPORT double* f_rand() { return vx::double_result(static_cast<double>(vx::extended(draw(kFRand)) / 2147483647.0)); }
