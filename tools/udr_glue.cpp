#include "udr_glue.h"

#include "registry_table.h"

#include <cctype>
#include <fstream>
#include <iostream>
#include <string>

namespace vx::registry {
namespace {

// The longest VARCHAR the engine allows is 32765 bytes, for arguments and
// results alike (an argument's message field gets one byte more, for the
// terminating NUL the functions expect).
constexpr unsigned kMaxVarchar = 32765;

std::string udr_type(const SqlType& t) {
    switch (t.kind) {
        case 'i': return "INTEGER";
        case 'h': return "SMALLINT";
        case 'd': return "DOUBLE PRECISION";
        case 't': return "TIMESTAMP";
        case 'D': return "DATE";
        case 'T': return "TIME";
        // NONE: the blob's bytes as stored, whatever its character set, as
        // the legacy interface passes them.
        case 'b': return "BLOB SUB_TYPE TEXT CHARACTER SET NONE";
        default: {
            unsigned n = t.length < kMaxVarchar ? t.length : kMaxVarchar;
            return "VARCHAR(" + std::to_string(n) + ")" + (t.charset.empty() ? "" : " CHARACTER SET " + t.charset);
        }
    }
}

}  // namespace

int write_udr_glue(const std::filesystem::path& out) {
    int errors = 0;
    std::ofstream decl(out / "sql" / "declare_udr.sql");
    std::ofstream drop(out / "sql" / "drop_udr.sql");
    std::filesystem::create_directories(out / "generated");
    std::ofstream table(out / "generated" / "vexal_udr_table.inc");
    // For the database installer: name, SQL name, and the statement that
    // creates or alters the function, on one line.
    std::ofstream tsv(out / "sql" / "declarations_udr.tsv");
    decl << "-- vexal: declares every function of the library as a UDR of the module\n"
            "-- vexal_udr (" << functions().size() << " functions). Generated from the registry; do not edit.\n\n";
    drop << "-- vexal: removes every UDR function of the library.\n-- Generated from the registry; do not edit.\n\n";
    table << "// Generated from the registry; do not edit.\n"
             "// VX_UDR(name, argument kinds, result kind, declared text result length, blob result argument\n"
             "//        (1-based, 0: none), returns its argument)\n";
    std::string family;
    for (const Function& f : functions()) {
        auto args = split_sql_list(f.args);
        unsigned blob_arg = returns_arg(f.flags);
        std::string kinds, params;
        for (std::size_t i = 0; i < args.size(); ++i) {
            SqlType t = parse_sql_type(args[i]);
            if (!t.kind) {
                std::cerr << f.name << ": no UDR form for argument type " << args[i] << '\n';
                ++errors;
                continue;
            }
            kinds += t.kind;
            if (blob_arg && i + 1 == blob_arg) continue;  // the result, not a parameter
            if (!params.empty()) params += ", ";
            params += "p" + std::to_string(i + 1) + " " + udr_type(t);
        }
        SqlType r;
        if (blob_arg) {
            r.kind = 'b';
        } else if (r = parse_sql_type(f.result); !r.kind || r.kind == 'b') {
            std::cerr << f.name << ": no UDR form for result type " << f.result << '\n';
            ++errors;
            continue;
        }
        if (family != f.family) decl << "\n-- " << (family = f.family) << "\n\n";
        const std::string returns = udr_type(r), external = "EXTERNAL NAME 'vexal_udr!" + std::string(f.name) + "' ENGINE UDR";
        decl << "CREATE FUNCTION " << declared_name(f) << " (" << params << ")\n  RETURNS " << returns << "\n  " << external
             << ";\n\n";
        tsv << upper_case(f.name) << '\t' << declared_name(f) << "\tCREATE OR ALTER FUNCTION " << declared_name(f) << " (" << params
            << ") RETURNS " << returns << ' ' << external << '\n';
        drop << "DROP FUNCTION " << declared_name(f) << ";\n";
        table << "VX_UDR(" << f.name << ", \"" << kinds << "\", '" << r.kind << "', " << r.length << ", " << blob_arg
              << ", " << ((f.flags & VX_NO_FREE) ? 1 : 0) << ")\n";
    }
    decl << "COMMIT;\n";
    drop << "COMMIT;\n";
    return errors;
}

}  // namespace vx::registry
