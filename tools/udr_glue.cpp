#include "udr_glue.h"

#include "registry_table.h"

#include <cctype>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>

namespace vx::registry {
namespace {

// The longest VARCHAR the engine allows is 32765 bytes, for arguments and
// results alike.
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

// The engine's numbers of the character sets the declarations name; a text
// without one takes the database's (kAsDeclared in the table).
constexpr unsigned kAsDeclared = 0xFFFF;
unsigned charset_id(const std::string& name) {
    static const std::pair<const char*, unsigned> ids[] = {
        {"NONE", 0}, {"OCTETS", 1}, {"ASCII", 2}, {"UNICODE_FSS", 3}, {"UTF8", 4},
        {"ISO8859_1", 21}, {"WIN1250", 51}, {"WIN1251", 52}, {"WIN1252", 53},
    };
    if (name.empty()) return kAsDeclared;
    for (const auto& [n, id] : ids)
        if (name == n) return id;
    return ~0u;  // unknown: reported by the caller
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
    decl << "-- vexal: declares every function of the library as a UDR of the module vexal_udr, and grants\n"
            "-- EXECUTE on each to PUBLIC, as a first vexal-db --udr install does (" << functions().size()
         << " functions).\n-- Generated from the registry; do not edit.\n"
            "-- Needs a database of SQL dialect 3; in a dialect 1 database, vexal-db --udr install\n"
            "-- declares what that dialect allows.\n\n";
    drop << "-- vexal: removes every UDR function of the library.\n-- Generated from the registry; do not edit.\n\n";
    table << "// Generated from the registry; do not edit.\n"
             "// VX_UDR(name, argument kinds, result kind, declared text result length, blob result argument\n"
             "//        (1-based, 0: none), returns its argument)\n"
             "// VX_UDR_SIGNATURE(name, \"its UDR signature\", then for each argument and the result: text length\n"
             "//        in characters (0: not a text), character set (" << kAsDeclared << ": the declaration's))\n";
    std::string signatures;
    std::string family;
    for (const Function& f : functions()) {
        auto args = split_sql_list(f.args);
        unsigned blob_arg = returns_arg(f.flags);
        std::string kinds, params, types, fields;
        auto field = [&](const SqlType& t) {
            unsigned cs = t.kind == 'b' ? 0 : charset_id(t.charset);
            if (cs == ~0u) {
                std::cerr << f.name << ": no character set number for " << t.charset << '\n';
                ++errors;
            }
            unsigned n = t.kind == 's' ? (t.length < kMaxVarchar ? t.length : kMaxVarchar) : 0;
            fields += ", " + std::to_string(n) + ", " + std::to_string(t.kind == 's' || t.kind == 'b' ? cs : 0);
        };
        for (std::size_t i = 0; i < args.size(); ++i) {
            SqlType t = parse_sql_type(args[i]);
            if (!t.kind) {
                std::cerr << f.name << ": no UDR form for argument type " << args[i] << '\n';
                ++errors;
                continue;
            }
            kinds += t.kind;
            field(t);
            if (blob_arg && i + 1 == blob_arg) continue;  // the result, not a parameter
            if (!params.empty()) params += ", ";
            params += "p" + std::to_string(i + 1) + " " + udr_type(t);
            types += (types.empty() ? "" : ", ") + udr_type(t);
        }
        SqlType r;
        if (blob_arg) {
            r.kind = 'b';
        } else if (r = parse_sql_type(f.result); !r.kind || r.kind == 'b') {
            std::cerr << f.name << ": no UDR form for result type " << f.result << '\n';
            ++errors;
            continue;
        }
        field(r);
        if (family != f.family) decl << "\n-- " << (family = f.family) << "\n\n";
        // DETERMINISTIC lets the engine evaluate a call once for a statement
        // where its arguments allow (Firebird 3 to 5: no arguments; 6 also
        // constant ones). Never for a function whose result also depends on
        // the clock, randomness or saved state: each row must get its own.
        const std::string returns = udr_type(r), deterministic = (f.flags & VX_VOLATILE) ? "" : " DETERMINISTIC",
                          external = "EXTERNAL NAME 'vexal_udr!" + std::string(f.name) + "' ENGINE UDR";
        decl << "CREATE FUNCTION " << declared_name(f) << " (" << params << ")\n  RETURNS " << returns << deterministic << "\n  " << external
             << ";\n\n";
        tsv << upper_case(f.name) << '\t' << declared_name(f) << "\tCREATE OR ALTER FUNCTION " << declared_name(f) << " (" << params
            << ") RETURNS " << returns << deterministic << ' ' << external << '\n';
        drop << "DROP FUNCTION " << declared_name(f) << ";\n";
        table << "VX_UDR(" << f.name << ", \"" << kinds << "\", '" << r.kind << "', " << r.length << ", " << blob_arg
              << ", " << ((f.flags & VX_NO_FREE) ? 1 : 0) << ")\n";
        signatures += "VX_UDR_SIGNATURE(" + std::string(f.name) + ", \"(" + types + ") RETURNS " + returns + "\"" + fields +
                      ")\n";
    }
    table << "#ifdef VX_UDR_SIGNATURE\n" << signatures << "#endif\n";
    write_public_grants(decl);
    decl << "COMMIT;\n";
    drop << "COMMIT;\n";
    return errors;
}

}  // namespace vx::registry
