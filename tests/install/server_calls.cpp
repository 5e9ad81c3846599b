// Writes an isql script that calls every registry function with its
// documented example and prints one line per call: "ok name" when the
// result is the documented one (or, for a function whose result cannot be
// predicted, when the call succeeds), "BAD name" otherwise. The server test
// runs it over TCP from several connections at once.
//   server_calls > calls.sql
#include "registry_table.h"

#include <iostream>
#include <string>

int main() {
    using namespace vx::registry;
    std::cout << "SET HEADING OFF;\nSET BAIL ON;\n";
    for (const Function& f : functions()) {
        const std::string call = sql_name(f) + "(" + f.example + ")";
        const std::string name = f.name;
        if (*f.expected == '\0') {
            // Only called: the CASE makes the engine evaluate it.
            std::cout << "SELECT CASE WHEN " << call << " IS NULL THEN 'ok " << name << "' ELSE 'ok " << name
                      << "' END FROM rdb$database;\n";
        } else {
            std::cout << "SELECT CASE WHEN v IS NOT DISTINCT FROM (" << f.expected << ") THEN 'ok " << name
                      << "' ELSE 'BAD " << name << "' END FROM (SELECT " << call << " AS v FROM rdb$database);\n";
        }
    }
    return 0;
}
