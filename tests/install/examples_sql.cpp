// Writes an isql script of the registry's engine checks, for a system
// without this build's test programs (an older Debian, whose C library the
// tarball's modules are checked on), which runs it with isql alone. One
// line per check, "LABEL ok" or "LABEL WRONG ...":
//   - every function with its documented example gives the documented
//     result (as the engine compares them: IS NOT DISTINCT FROM), labelled
//     by the function's name;
//   - SQL NULL in each argument in turn (the others the example's) gives
//     SQL NULL, unless the function gives NULL a meaning of its own, where
//     the call must just work: labelled NAME#ARGUMENT.
//   examples_sql > examples.sql
#include "registry_table.h"
#include "sql_types.h"

#include <iostream>
#include <string>
#include <vector>

using namespace vx::registry;

int main() {
    std::cout << "SET HEADING OFF;\nSET LIST OFF;\n";
    for (const Function& f : functions()) {
        std::string call = sql_name(f) + "(" + f.example + ")";
        std::string label = "'" + std::string(f.name) + "'";
        if (*f.expected == '\0') {
            // A result that varies from call to call: the call must work.
            std::cout << "SELECT " << label << " || IIF(v IS NULL, ' ok', ' ok') FROM (SELECT " << call
                      << " AS v FROM rdb$database);\n";
            continue;
        }
        std::cout << "SELECT " << label << " || IIF(v IS NOT DISTINCT FROM (" << f.expected
                  << "), ' ok', ' WRONG ' || COALESCE(CAST(v AS VARCHAR(200)), 'NULL')) FROM (SELECT " << call
                  << " AS v FROM rdb$database);\n";
    }
    for (const Function& f : functions()) {
        // The SQL call's arguments: the declared ones less the blob that
        // carries a blob result.
        auto declared = split_sql_list(f.args);
        std::vector<std::string> args;
        for (std::size_t j = 0; j < declared.size(); ++j)
            if (returns_arg(f.flags) != j + 1) args.push_back(declared[j]);
        auto example = split_sql_list(f.example);
        for (std::size_t i = 0; i < args.size() && args.size() == example.size(); ++i) {
            std::string call = sql_name(f) + "(";
            for (std::size_t j = 0; j < args.size(); ++j) {
                if (j) call += ", ";
                call += j == i ? vxtest::cast_null(parse_sql_type(args[j])) : example[j];
            }
            call += ")";
            std::string label = "'" + std::string(f.name) + "#" + std::to_string(i + 1) + "'";
            if (f.flags & VX_NULL_OK)
                std::cout << "SELECT " << label << " || IIF(v IS NULL, ' ok', ' ok') FROM (SELECT " << call
                          << " AS v FROM rdb$database);\n";
            else
                std::cout << "SELECT " << label << " || IIF(v IS NULL, ' ok', ' WRONG not NULL') FROM (SELECT "
                          << call << " AS v FROM rdb$database);\n";
        }
    }
    std::cout << "SELECT 'examples: ' || " << functions().size() << " FROM rdb$database;\n";
}
