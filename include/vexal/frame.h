// The calling frame every SQL entry point of vexal follows.
//
// The engine passes each argument by reference (a null pointer is SQL NULL,
// because every argument is declared with the NULL keyword), and takes back a
// pointer to a result buffer of UDF_RESULT_SIZE bytes from ib_util_malloc,
// which it releases itself (FREE_IT). Returning a null pointer yields SQL NULL.
//
// A typical entry point is therefore a few lines:
//
//     VX_EXPORT int* ageinyears(const ISC_TIMESTAMP* a, const ISC_TIMESTAMP* b) {
//         if (vx::any_null(a, b)) return nullptr;
//         return vx::int_result(intern_ageinyears(a, b));
//     }
//
// Text results are always cut at kMaxText bytes (32767) plus the terminating
// NUL: a text result can never be written past its buffer, whatever the input.
// Cutting (rather than returning SQL NULL) is the library-wide choice for
// over-long texts, so that the engine sees the longest prefix that fits.
#pragma once

#include <ibase.h>
#include <ib_util.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Entry points, exported workers and exported data carry this; everything else
// in the library is hidden (compiled with -fvisibility=hidden and linked with
// a version script generated from the registry).
#define VX_EXPORT extern "C" __attribute__((visibility("default")))

namespace vx {

inline constexpr std::size_t UDF_RESULT_SIZE = 32768;
inline constexpr std::size_t kMaxText = UDF_RESULT_SIZE - 1;

// ---------------------------------------------------------------- null tests

template <class... P>
constexpr bool any_null(const P*... p) noexcept {
    return ((p == nullptr) || ...);
}

// ----------------------------------------------------------- result buffers

inline void* result_buffer() noexcept {
    return ib_util_malloc(static_cast<long>(UDF_RESULT_SIZE));
}

template <class T>
inline T* typed_result(T value) noexcept {
    static_assert(sizeof(T) <= UDF_RESULT_SIZE);
    void* p = result_buffer();
    if (p == nullptr) return nullptr;
    std::memcpy(p, &value, sizeof value);
    return static_cast<T*>(p);
}

inline int* int_result(int v) noexcept { return typed_result<int>(v); }
inline ISC_SHORT* short_result(ISC_SHORT v) noexcept { return typed_result<ISC_SHORT>(v); }
inline double* double_result(double v) noexcept { return typed_result<double>(v); }
inline ISC_TIMESTAMP* timestamp_result(ISC_TIMESTAMP v) noexcept { return typed_result<ISC_TIMESTAMP>(v); }
inline ISC_DATE* date_result(ISC_DATE v) noexcept { return typed_result<ISC_DATE>(v); }
inline ISC_TIME* time_result(ISC_TIME v) noexcept { return typed_result<ISC_TIME>(v); }

// A text result: copies at most kMaxText bytes and terminates.
inline char* text_result(const char* s, std::size_t n) noexcept {
    char* p = static_cast<char*>(result_buffer());
    if (p == nullptr) return nullptr;
    if (n > kMaxText) n = kMaxText;
    if (n) std::memcpy(p, s, n);
    p[n] = '\0';
    return p;
}
inline char* text_result(std::string_view s) noexcept { return text_result(s.data(), s.size()); }
inline char* text_result(const char* s) noexcept { return text_result(s, std::strlen(s)); }

// Builds a text inside a fixed-capacity area (a result buffer, or a working
// array of the caller's). Appends beyond the capacity are dropped, so the
// area is never overrun; `cut()` tells whether anything was dropped.
class TextBuilder {
public:
    TextBuilder(char* area, std::size_t capacity_with_nul) noexcept
        : p_(area), cap_(capacity_with_nul ? capacity_with_nul - 1 : 0) {
        if (capacity_with_nul) p_[0] = '\0';
    }
    void append(const char* s, std::size_t n) noexcept {
        std::size_t room = cap_ - len_;
        if (n > room) { n = room; cut_ = true; }
        if (n) std::memcpy(p_ + len_, s, n);
        len_ += n;
        p_[len_] = '\0';
    }
    void append(std::string_view s) noexcept { append(s.data(), s.size()); }
    void append(const char* s) noexcept { append(s, std::strlen(s)); }
    void push(char c) noexcept { append(&c, 1); }
    std::size_t size() const noexcept { return len_; }
    std::size_t capacity() const noexcept { return cap_; }
    bool cut() const noexcept { return cut_; }
    char* data() const noexcept { return p_; }

private:
    char* p_;
    std::size_t cap_;
    std::size_t len_ = 0;
    bool cut_ = false;
};

namespace detail {
// The one-byte stand-in a TextResult writes to when no buffer could be had;
// a base of its own so that it exists before the builder uses it.
struct TextResultStandIn {
    char stand_in[1] = {0};
};
}  // namespace detail

// A result buffer wrapped in a TextBuilder: allocate, check ok(), append,
// return data().
class TextResult : private detail::TextResultStandIn, public TextBuilder {
public:
    TextResult() noexcept : TextResult(static_cast<char*>(result_buffer())) {}
    // False when no buffer could be had: data() then points at a one-byte
    // stand-in inside this object and must not be returned.
    bool ok() const noexcept { return !failed_; }

private:
    explicit TextResult(char* p) noexcept
        : TextResultStandIn(), TextBuilder(p ? p : stand_in, p ? UDF_RESULT_SIZE : 1), failed_(p == nullptr) {}
    bool failed_;
};

// ---------------------------------------------- the null and threshold variants

// The threshold rule: a switch is on only when it equals 1. The lower bound
// wins when both apply.
constexpr int apply_threshold(int value, int lower, int lower_on, int upper, int upper_on) noexcept {
    if (lower_on == 1 && value < lower) return lower;
    if (upper_on == 1 && value > upper) return upper;
    return value;
}

// The null rule: a negative value becomes SQL NULL (no allocation).
inline int* int_result_unless_negative(int v) noexcept { return v < 0 ? nullptr : int_result(v); }

// ------------------------------------------- deliberate 32-bit wrap-around
// The original arithmetic is 32-bit signed and wraps silently; these keep the
// same bits without undefined behaviour.

constexpr int wrap_add(int a, int b) noexcept {
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr int wrap_sub(int a, int b) noexcept {
    return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr int wrap_mul(int a, int b) noexcept {
    return static_cast<int>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
constexpr int wrap_neg(int a) noexcept { return static_cast<int>(0u - static_cast<std::uint32_t>(a)); }

}  // namespace vx
