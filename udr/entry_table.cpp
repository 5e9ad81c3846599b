// The dispatch table of the UDR front end. The entry points are declared
// here by name only: the front end calls each through a pointer of the shape
// the engine's legacy interface uses (n pointer arguments, a pointer result),
// which is how every one of them is defined. This file includes no other
// header, so that no library name can meet a platform declaration.
#include "udr_table.h"

#define VX_UDR(name, kinds, result, length, blob_arg, returns_argument) extern "C" void name();
#include "vexal_udr_table.inc"
#undef VX_UDR

namespace vexal_udr {
namespace {

#define VX_UDR(name, kinds, result, length, blob_arg, returns_argument)
#define VX_UDR_SIGNATURE(name, signature, ...)                       \
    constexpr const char* signature_##name = signature;              \
    constexpr unsigned short fields_##name[] = {__VA_ARGS__};
#include "vexal_udr_table.inc"
#undef VX_UDR_SIGNATURE
#undef VX_UDR

const Row kRows[] = {
#define VX_UDR(name, kinds, result, length, blob_arg, returns_argument) \
    Row{#name, &name, kinds, result, length, blob_arg, returns_argument != 0, signature_##name, fields_##name},
#include "vexal_udr_table.inc"
#undef VX_UDR
    Row{nullptr, nullptr, nullptr, 0, 0, 0, false, nullptr, nullptr},
};

}  // namespace

const Row* rows(unsigned* count) noexcept {
    *count = static_cast<unsigned>(sizeof kRows / sizeof kRows[0] - 1);
    return kRows;
}

}  // namespace vexal_udr
