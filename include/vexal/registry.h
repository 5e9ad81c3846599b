// The registry: one entry per SQL function, the single source of truth from
// which the declaration scripts, the reference documentation, the linker's
// export list and the engine tests are generated.
//
// Each family keeps its entries in a `.def` file beside its sources, written
// as X-macro rows:
//
//   VX_FUNCTION(name, result, args, flags, summary, example, expected)
//     name      SQL name and entry point (identical)
//     result    SQL result type, e.g. "TIMESTAMP", "CSTRING(255) CHARACTER SET ISO8859_1";
//               for a blob result "BLOB" with flags VX_RETURNS_ARG(n)
//     args      comma-separated SQL argument types ("" for none); every argument is
//               declared with NULL so that SQL NULL arrives as a null pointer
//     flags     VX_FREE_IT (the usual case), VX_NO_FREE (returns its argument),
//               VX_RETURNS_ARG(n) (blob written through argument n, 1-based), plus
//               VX_NULL_OK (gives a value for some NULL argument) and
//               VX_VOLATILE (the result depends on more than the arguments and the
//               server process's settings: on the clock, randomness or saved state;
//               UDR declarations say DETERMINISTIC for every function without it)
//     summary   one line for the reference
//     example   the SQL argument list of a call, e.g. "TIMESTAMP '2000-02-29 10:00:00', 1"
//               (for a blob result, without the argument that carries it)
//     expected  an SQL expression equal to the example's result ("NULL" for SQL NULL);
//               "" when the result cannot be predicted (then it is only called)
//
//   VX_WORKER(name)   an exported worker that is not an SQL function
//   VX_DATA(name)     an exported data object
#pragma once

#include <cstdint>

namespace vx::registry {

enum : std::uint32_t {
    VX_FREE_IT = 0,
    VX_NO_FREE = 1u << 0,
    VX_NULL_OK = 1u << 1,
    VX_VOLATILE = 1u << 2,
};
constexpr std::uint32_t VX_RETURNS_ARG(unsigned n) { return (n & 0xffu) << 8; }
constexpr unsigned returns_arg(std::uint32_t flags) { return (flags >> 8) & 0xffu; }

struct Function {
    const char* name;
    const char* result;
    const char* args;
    std::uint32_t flags;
    const char* summary;
    const char* example;
    const char* expected;
    const char* family;  // the .def file's family name
};

struct Symbol {
    const char* name;
    const char* family;
};

}  // namespace vx::registry
