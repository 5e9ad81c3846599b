// Helpers of the string tests: results taken back (and freed, as the engine
// does) and integer arguments passed by reference.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace strtest {

// A text result, or nullopt for SQL NULL.
inline std::optional<std::string> take(char* p) {
    if (p == nullptr) return std::nullopt;
    std::string s(p);
    std::free(p);  // ib_util_malloc is malloc
    return s;
}

// An integer or small integer result.
template <class T>
std::optional<int> take(T* p) {
    if (p == nullptr) return std::nullopt;
    int v = *p;
    std::free(p);
    return v;
}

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
