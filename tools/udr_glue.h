// The UDR front end's generated pieces: its declaration scripts and the
// table from which the module dispatches every call to the library's own
// entry points.
#pragma once

#include <filesystem>

namespace vx::registry {

// Writes sql/declare_udr.sql, sql/drop_udr.sql, sql/declarations_udr.tsv and
// generated/vexal_udr_table.inc
// under `out`; returns the number of errors (types it cannot map).
int write_udr_glue(const std::filesystem::path& out);

}  // namespace vx::registry
