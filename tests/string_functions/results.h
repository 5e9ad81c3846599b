// Helpers of the string tests: results taken back (and freed, as the engine
// does) and integer arguments passed by reference.
#pragma once

#include "udf_results.h"

namespace strtest {

// Results taken back as the engine takes them.
using vxtest::take;

// An INTEGER argument by reference; a ring of slots keeps several alive
// within one call.
inline const int* I(int v) {
    static thread_local int slots[8];
    static thread_local int next = 0;
    int* p = &slots[next++ % 8];
    *p = v;
    return p;
}

}  // namespace strtest
