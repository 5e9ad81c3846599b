// The compiled registry: every VX_FUNCTION, VX_WORKER and VX_DATA row of the
// families' .def files, for the generator and the tests.
#pragma once

#include "vexal/registry.h"

#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace vx::registry {

std::span<const Function> functions();
std::span<const Symbol> workers();
std::span<const Symbol> data_objects();

// Splits an SQL list at top-level commas (outside quotes and parentheses).
std::vector<std::string> split_sql_list(const std::string& list);

// A name that a bare call does not reach on every engine: on Firebird major
// versions from_major to to_major (0: every later one), only the quoted call
// "NAME"(...) reaches the library's function.
struct QuotedName {
    const char* name;
    int from_major;
    int to_major;
    const char* why;  // "a reserved word", ...
};
const std::vector<QuotedName>& quoted_names();
const QuotedName* quoted_name(const std::string& name);  // null for the others

// ASCII upper case, as the engine stores unquoted names.
std::string upper_case(std::string s);

// The name as the declarations write it: quoted, upper case ("ADDDAY"),
// which no keyword of any engine can take.
std::string declared_name(const Function& f);
// The declaration scripts grant what a first vexal-db install grants:
// EXECUTE on every function to PUBLIC, so that a database declared by hand
// lets other users call the functions as one declared by the installer does.
void write_public_grants(std::ostream& out);
// The name as a call writes it on Firebird major version `major`: quoted
// where a bare call does not reach the library there, else bare.
std::string call_name(const Function& f, int major);
// The call that works on every supported engine: quoted where any needs it.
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
