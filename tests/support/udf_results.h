// Reading the result buffers of entry points in in-process tests: each
// helper takes the buffer, releases it as the engine would (ib_util_malloc's
// blocks come from malloc) and returns the value, or nullopt for SQL NULL.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace vxtest {

template <class T>
std::optional<T> take(T* p) {
    if (p == nullptr) return std::nullopt;
    T v = *p;
    std::free(p);
    return v;
}

inline std::optional<std::string> take_text(char* p) {
    if (p == nullptr) return std::nullopt;
    std::string s(p);
    std::free(p);
    return s;
}
inline std::optional<std::string> take(char* p) { return take_text(p); }

}  // namespace vxtest
