// Calls an entry point of the library through a pointer of the shape the
// engine's legacy interface uses: n pointer arguments, a pointer result,
// which is how every entry point is defined. Shared by the UDR front end and
// the in-process benchmark, which both dispatch from a table.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

namespace vexal_udr {

using Entry = void (*)();  // as in udr_table.h, which includes no header
using Invoker = void* (*)(Entry, void* const*);

constexpr unsigned kMaxArgs = 16;

namespace detail {

template <std::size_t... I>
void* invoke(Entry entry, void* const* a, std::index_sequence<I...>) {
    using Fn = void* (*)(decltype((void)I, static_cast<void*>(nullptr))...);
    return reinterpret_cast<Fn>(entry)(a[I]...);
}

template <std::size_t... N>
constexpr std::array<Invoker, sizeof...(N)> make_invokers(std::index_sequence<N...>) {
    return {[](Entry e, void* const* a) { return invoke(e, a, std::make_index_sequence<N>{}); }...};
}

}  // namespace detail

// kInvokers[n] calls an entry point of n arguments.
inline constexpr auto kInvokers = detail::make_invokers(std::make_index_sequence<kMaxArgs + 1>{});

}  // namespace vexal_udr
