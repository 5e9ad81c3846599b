// The compiled registry: every VX_FUNCTION, VX_WORKER and VX_DATA row of the
// families' .def files, for the generator and the tests.
#pragma once

#include "vexal/registry.h"

#include <span>
#include <string>
#include <vector>

namespace vx::registry {

std::span<const Function> functions();
std::span<const Symbol> workers();
std::span<const Symbol> data_objects();

// Splits an SQL list at top-level commas (outside quotes and parentheses).
std::vector<std::string> split_sql_list(const std::string& list);

// Words that Firebird 3 reserves: such a name is declared and called quoted.
bool is_reserved_word(const std::string& name);

// The name as it must be written in SQL ("LOWER" for lower, else as is).
std::string sql_name(const Function& f);

}  // namespace vx::registry
