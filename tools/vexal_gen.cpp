// Generates, from the registry, everything that must agree with it:
//   sql/declare.sql   one DECLARE EXTERNAL FUNCTION per SQL function
//   sql/drop.sql      one DROP EXTERNAL FUNCTION per SQL function
//   sql/declarations.tsv  name, SQL name and declaration per line, for the installer
//   vexal.map         the linker's version script: exactly the exported names
//   doc/functions.md  the function reference
//   sql/declare_udr.sql, sql/drop_udr.sql, generated/vexal_udr_table.inc
//                     the UDR front end's declarations and dispatch table
// Usage: vexal_gen OUTPUT_DIR
#include "registry_table.h"
#include "udr_glue.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <ostream>
#include <set>
#include <cctype>
#include <string>

using namespace vx::registry;
namespace fs = std::filesystem;

namespace {

bool is_blob(const std::string& type) { return type.rfind("BLOB", 0) == 0; }

std::string declaration(const Function& f) {
    std::string s = "DECLARE EXTERNAL FUNCTION " + declared_name(f);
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

// The anchor GitHub-style renderers give a heading: lower case, spaces to '-'.
std::string anchor(const std::string& heading) {
    std::string a;
    for (char c : heading) a += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a;
}

std::string signature(const Function& f) {
    std::string s = sql_name(f) + "(";
    auto args = split_sql_list(f.args);
    unsigned n = returns_arg(f.flags);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (n && i + 1 == n) continue;  // the blob result's carrier is not written in a call
        if (s.back() != '(') s += ", ";
        s += args[i];
    }
    return s + ") RETURNS " + (n ? std::string("BLOB") : std::string(f.result));
}

std::string escape_cell(std::string s) {
    std::string o;
    for (char c : s) {
        if (c == '|') o += "\\|";
        else o += c;
    }
    return o;
}

// The call form of each name that a bare call does not reach on some
// engine, per engine version.
void write_quoted_names(std::ostream& r) {
    static const int kMajors[] = {3, 4, 5, 6};
    r << "\n## Names called quoted\n\nThese names are reserved words, keywords or built-in functions on some "
         "supported engine. There only the quoted call reaches the library; a bare call is a syntax error or calls "
         "the engine's built-in function of that name. The quoted form works on every engine.\n\n| function |";
    for (int m : kMajors) r << " Firebird " << m << " |";
    r << " why |\n|---|";
    for (std::size_t i = 0; i < std::size(kMajors); ++i) r << "---|";
    r << "---|\n";
    for (const Function& f : functions()) {
        const QuotedName* q = quoted_name(f.name);
        if (!q) continue;
        r << "| `" << f.name << "` |";
        for (int m : kMajors) {
            r << " `" << call_name(f, m) << "(...)`";
            // A bare call that still parses reaches the engine's own function.
            if (call_name(f, m) != f.name && std::string(q->why).find("built-in") != std::string::npos)
                r << " (bare `" << f.name << "(...)` is the built-in)";
            r << " |";
        }
        r << " Firebird " << q->from_major;
        if (q->to_major) r << " to " << q->to_major;
        else r << " on";
        r << ": " << q->why << " |\n";
    }
}

// The reference: every function with its SQL signature, its NULL behaviour
// and an example whose result the engine tests check.
void write_reference(std::ostream& r) {
    std::map<std::string, int> counts;
    for (const Function& f : functions()) ++counts[f.family];
    r << "# vexal function reference\n\n"
         "Generated from the library's registry; do not edit. "
      << functions().size()
      << " SQL functions. Each example is run through the Firebird engine by the test suite, which checks the "
         "result shown.\n\nUnless the NULL column says otherwise, SQL NULL in any argument gives NULL. Every "
         "function is declared with its name quoted in upper case (`\"ADDDAY\"`), which no engine's keywords can "
         "take; a bare call (`addday(...)`) reaches it unless the name is a reserved word or a built-in there. Names "
         "written in double quotes below must be called quoted on at least one engine: see "
         "[Names called quoted](#names-called-quoted).\n\n"
         "The signatures are those of the legacy declarations (`sql/declare.sql`). Through the UDR front end "
         "(`sql/declare_udr.sql`, module `vexal_udr`) the same functions take and return `VARCHAR(n)` in the "
         "same character sets instead of `CSTRING(n)` (at most 32765 bytes) and `BLOB SUB_TYPE TEXT CHARACTER SET NONE` for "
         "blobs, with the same results.\n\nThe deterministic column says whether a function's result depends only on its "
         "arguments and on the server process's settings (its time zone, its locale), which do not change within a "
         "statement (yes), or also on the clock, randomness or saved state (no: UUID generators, random numbers, the "
         "current time zone offset). The UDR declarations say `DETERMINISTIC` for the first kind, which lets the engine "
         "evaluate a call once for a statement where its arguments allow; legacy declarations have no such clause.\n\n"
         "## Contents\n\n- [Names called quoted](#names-called-quoted)\n";
    for (const auto& [family, n] : counts) r << "- [" << family << "](#" << anchor(family) << ") (" << n << ")\n";
    write_quoted_names(r);
    std::string family;
    for (const Function& f : functions()) {
        if (family != f.family) {
            r << "\n## " << (family = f.family)
              << "\n\n| function | SQL signature | NULL | deterministic | description | example | result |\n"
                 "|---|---|---|---|---|---|---|\n";
        }
        std::string example = "SELECT " + sql_name(f) + "(" + f.example + ") FROM rdb$database";
        std::string expected = *f.expected ? f.expected : "(varies from call to call)";
        std::string nulls = (f.flags & VX_NULL_OK) ? "accepts NULL (see description)" : "NULL gives NULL";
        const char* deterministic = (f.flags & VX_VOLATILE) ? "no" : "yes";
        r << "| `" << sql_name(f) << "` | `" << escape_cell(signature(f)) << "` | " << nulls << " | " << deterministic << " | "
          << escape_cell(f.summary) << " | `" << escape_cell(example) << "` | `" << escape_cell(expected) << "` |\n";
    }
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
          << " functions) as legacy external functions of the module vexal, and\n"
             "-- grants EXECUTE on each to PUBLIC, as a first vexal-db install does.\n"
             "-- Generated from the registry; do not edit.\n--\n"
             "-- Needs a database of SQL dialect 3; in a dialect 1 database, vexal-db install\n"
             "-- declares what that dialect allows.\n--\n"
             "-- Not for Firebird 6: its legacy external-function interface is broken in the\n"
             "-- engine itself. Calling these functions there fails (\"Data type unknown\") or\n"
             "-- crashes the server process. Use the UDR declarations (declare_udr.sql, or\n"
             "-- vexal-db --udr install DATABASE) on Firebird 6; vexal-db --udr install also\n"
             "-- converts existing legacy declarations in place.\n\n";
        std::string family;
        for (const Function& f : functions()) {
            if (family != f.family) d << "\n-- " << (family = f.family) << "\n\n";
            d << declaration(f) << '\n';
        }
        write_public_grants(d);
        d << "COMMIT;\n";
    }
    {
        std::ofstream d(out / "sql" / "drop.sql");
        d << "-- vexal: removes every function of the library.\n-- Generated from the registry; do not edit.\n\n";
        for (const Function& f : functions()) d << "DROP EXTERNAL FUNCTION " << declared_name(f) << ";\n";
        d << "COMMIT;\n";
    }
    {
        // One line per function for the database installer: name, the name
        // as written in SQL, and the declaration on one line.
        std::ofstream t(out / "sql" / "declarations.tsv");
        for (const Function& f : functions()) {
            std::string d = declaration(f);
            for (char& c : d)
                if (c == '\n') c = ' ';
            while (!d.empty() && (d.back() == ' ' || d.back() == ';')) d.pop_back();
            t << upper_case(f.name) << '\t' << declared_name(f) << '\t' << d << '\n';
        }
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
        write_reference(r);
    }
    if (int e = write_udr_glue(out)) {
        std::cerr << e << " registry error(s) for the UDR front end\n";
        return 1;
    }
    return 0;
}
