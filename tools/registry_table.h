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

// ASCII upper case, as the engine stores unquoted names.
std::string upper_case(std::string s);

// The name as it must be written in SQL ("LOWER" for lower, else as is).
std::string sql_name(const Function& f);

// An argument or result type of a registry row, taken apart.
struct SqlType {
    char kind = 0;        // i INTEGER, h SMALLINT, d DOUBLE PRECISION, t TIMESTAMP, D DATE,
                          // T TIME, s CSTRING(n), b BLOB; 0 for any other type
    std::string base;     // upper case, without the character set: "CSTRING(255)", "INTEGER"
    unsigned length = 0;  // n of a CSTRING(n)
    std::string charset;  // upper case ("ISO8859_1"); empty for the database's own
};
SqlType parse_sql_type(const std::string& sql);

}  // namespace vx::registry
