// Writes an isql script that calls every registry function with its
// documented example and prints one line per function, "NAME ok" when the
// result is the documented one (as the engine compares them: IS NOT
// DISTINCT FROM) and "NAME WRONG ..." with the result otherwise. It lets a
// system without this build's test programs (an older Debian, whose C
// library the tarball's modules are checked on) run the engine check with
// isql alone.
//   examples_sql > examples.sql
#include "registry_table.h"

#include <iostream>
#include <string>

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
    std::cout << "SELECT 'examples: ' || " << functions().size() << " FROM rdb$database;\n";
}
