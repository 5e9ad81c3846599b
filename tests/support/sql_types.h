// SQL written from the registry's types, for the engine tests.
#pragma once

#include "registry_table.h"

#include <string>

namespace vxtest {

// A NULL of a declared argument type. A bare NULL has no type; the type
// without its character set fits, and a NULL text needs no length:
// VARCHAR(1) also fits a CSTRING(32767) argument, which no VARCHAR of its own
// length would (at most 32765 bytes).
inline std::string cast_null(const vx::registry::SqlType& t) {
    if (t.kind == 's') return "CAST(NULL AS VARCHAR(1))";
    if (t.kind == 'b') return "CAST(NULL AS BLOB SUB_TYPE TEXT)";
    return "CAST(NULL AS " + t.base + ")";
}

}  // namespace vxtest
