// Generates, from the registry, everything that must agree with it:
//   sql/declare.sql   one DECLARE EXTERNAL FUNCTION per SQL function
//   sql/drop.sql      one DROP EXTERNAL FUNCTION per SQL function
//   vexal.map         the linker's version script: exactly the exported names
//   doc/functions.md  the function reference
// Usage: vexal_gen OUTPUT_DIR
#include "registry_table.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>

using namespace vx::registry;
namespace fs = std::filesystem;

namespace {

bool is_blob(const std::string& type) { return type.rfind("BLOB", 0) == 0; }

std::string declaration(const Function& f) {
    std::string s = "DECLARE EXTERNAL FUNCTION " + sql_name(f);
    auto args = split_sql_list(f.args);
    for (std::size_t i = 0; i < args.size(); ++i) {
        s += i ? ",\n  " : "\n  ";
        s += args[i];
        // NULL makes the engine pass SQL NULL as a null pointer; blobs always
        // arrive as a callback record whose handle is null for SQL NULL.
        if (!is_blob(args[i])) s += " NULL";
    }
    s += "\n  RETURNS ";
    if (unsigned n = returns_arg(f.flags)) {
        s += "PARAMETER " + std::to_string(n);
    } else {
        s += f.result;
        if (!(f.flags & VX_NO_FREE)) s += " FREE_IT";
    }
    s += "\n  ENTRY_POINT '" + std::string(f.name) + "' MODULE_NAME 'vexal';\n";
    return s;
}

int check(std::map<std::string, int>& seen) {
    int errors = 0;
    for (const Function& f : functions()) {
        if (seen[f.name]++) {
            std::cerr << "duplicate registry entry: " << f.name << '\n';
            ++errors;
        }
        unsigned n = returns_arg(f.flags);
        if (n && n > split_sql_list(f.args).size()) {
            std::cerr << f.name << ": RETURNS PARAMETER " << n << " beyond its arguments\n";
            ++errors;
        }
        // A blob result travels in an argument the SQL call does not write.
        auto ex = split_sql_list(f.example);
        std::size_t call_args = split_sql_list(f.args).size() - (n ? 1 : 0);
        if (ex.size() != call_args) {
            std::cerr << f.name << ": example has " << ex.size() << " arguments, the SQL call " << call_args << '\n';
            ++errors;
        }
    }
    return errors;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vexal_gen OUTPUT_DIR\n";
        return 2;
    }
    fs::path out = argv[1];
    fs::create_directories(out / "sql");
    fs::create_directories(out / "doc");

    std::map<std::string, int> seen;
    if (int e = check(seen)) {
        std::cerr << e << " registry error(s)\n";
        return 1;
    }

    {
        std::ofstream d(out / "sql" / "declare.sql");
        d << "-- vexal: declares every function of the library (" << functions().size()
          << " functions).\n-- Generated from the registry; do not edit.\n\n";
        std::string family;
        for (const Function& f : functions()) {
            if (family != f.family) d << "\n-- " << (family = f.family) << "\n\n";
            d << declaration(f) << '\n';
        }
        d << "COMMIT;\n";
    }
    {
        std::ofstream d(out / "sql" / "drop.sql");
        d << "-- vexal: removes every function of the library.\n-- Generated from the registry; do not edit.\n\n";
        for (const Function& f : functions()) d << "DROP EXTERNAL FUNCTION " << sql_name(f) << ";\n";
        d << "COMMIT;\n";
    }
    {
        std::ofstream m(out / "vexal.map");
        m << "/* Generated from the registry: the library exports exactly these names. */\n{\n  global:\n";
        for (const Function& f : functions()) m << "    " << f.name << ";\n";
        for (const Symbol& s : workers()) m << "    " << s.name << ";\n";
        for (const Symbol& s : data_objects()) m << "    " << s.name << ";\n";
        m << "  local:\n    *;\n};\n";
    }
    {
        std::ofstream r(out / "doc" / "functions.md");
        r << "# vexal function reference\n\nGenerated from the registry. " << functions().size()
          << " SQL functions. Every argument accepts SQL NULL; unless a description says otherwise, "
             "a NULL argument gives NULL.\n";
        std::string family;
        for (const Function& f : functions()) {
            if (family != f.family) {
                r << "\n## " << (family = f.family) << "\n\n| function | arguments | result | description | example |\n|---|---|---|---|---|\n";
            }
            std::string example = sql_name(f) + "(" + f.example + ")";
            std::string expected = *f.expected ? f.expected : "(varies)";
            std::string result = returns_arg(f.flags) ? std::string("BLOB") : std::string(f.result);
            r << "| `" << sql_name(f) << "` | " << (*f.args ? f.args : "none") << " | " << result << " | "
              << f.summary << " | `" << example << "` → `" << expected << "` |\n";
        }
    }
    return 0;
}
