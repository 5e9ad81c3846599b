#include "registry_table.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vx::registry {
namespace {

#define VX_FUNCTION(name, result, args, flags, summary, example, expected) \
    Function{#name, result, args, flags, summary, example, expected, VX_CURRENT_FAMILY},
#define VX_WORKER(name)
#define VX_DATA(name)
const Function kFunctions[] = {
#include "vexal_registry_all.inc"
    Function{nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr}};
#undef VX_FUNCTION
#undef VX_WORKER
#undef VX_DATA

#define VX_FUNCTION(name, result, args, flags, summary, example, expected)
#define VX_WORKER(name) Symbol{#name, VX_CURRENT_FAMILY},
#define VX_DATA(name)
const Symbol kWorkers[] = {
#include "vexal_registry_all.inc"
    Symbol{nullptr, nullptr}};
#undef VX_WORKER
#undef VX_DATA
#define VX_WORKER(name)
#define VX_DATA(name) Symbol{#name, VX_CURRENT_FAMILY},
const Symbol kData[] = {
#include "vexal_registry_all.inc"
    Symbol{nullptr, nullptr}};
#undef VX_FUNCTION
#undef VX_WORKER
#undef VX_DATA

}  // namespace

std::span<const Function> functions() { return {kFunctions, std::size(kFunctions) - 1}; }
std::span<const Symbol> workers() { return {kWorkers, std::size(kWorkers) - 1}; }
std::span<const Symbol> data_objects() { return {kData, std::size(kData) - 1}; }

std::vector<std::string> split_sql_list(const std::string& list) {
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    bool quoted = false;
    auto flush = [&] {
        auto b = cur.find_first_not_of(" \t\n");
        auto e = cur.find_last_not_of(" \t\n");
        out.push_back(b == std::string::npos ? std::string() : cur.substr(b, e - b + 1));
        cur.clear();
    };
    for (char c : list) {
        if (quoted) {
            if (c == '\'') quoted = false;  // a doubled quote re-opens at once
        } else if (c == '\'') {
            quoted = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            flush();
            continue;
        }
        cur += c;
    }
    if (!cur.empty() || !out.empty()) flush();
    if (out.size() == 1 && out[0].empty()) out.clear();
    return out;
}

// The library's names that a bare (unquoted) call does not reach on some
// engine: on the Firebird major versions from..to (0: still so), and why. The
// functions are declared quoted in upper case on every engine, so that a
// new reserved word never stops a declaration; only calls differ. A test
// asks the engine the suite runs on which names these are.
const std::vector<QuotedName>& quoted_names() {
    static const std::vector<QuotedName> kNames = {
        {"month", 3, 0, "a reserved word"},
        {"year", 3, 0, "a reserved word"},
        {"hour", 3, 0, "a reserved word"},
        {"minute", 3, 0, "a reserved word"},
        {"second", 3, 0, "a reserved word"},
        {"lower", 3, 0, "a reserved word (bare, the built-in LOWER)"},
        {"upper", 3, 0, "a reserved word (bare, the built-in UPPER)"},
        {"character", 3, 0, "a reserved word"},
        // Not reserved, but the parser takes SPACE( for no function call.
        {"space", 3, 0, "a keyword the parser takes for no function call"},
        // May be declared bare, but a bare call is a syntax error (keywords
        // of EXTRACT).
        {"week", 3, 0, "a keyword of EXTRACT"},
        {"millisecond", 3, 0, "a keyword of EXTRACT"},
        {"quarter", 5, 0, "a reserved word"},
        {"ltrim", 6, 0, "a reserved word and a built-in function"},
        {"rtrim", 6, 0, "a reserved word and a built-in function"},
        // Declared functions of these names took precedence over the
        // built-ins up to Firebird 5; from 6 on the built-in wins.
        {"reverse", 6, 0, "a built-in function, which wins over the database's own"},
        {"replace", 6, 0, "a built-in function, which wins over the database's own"},
        {"pi", 6, 0, "a built-in function, which wins over the database's own"},
        // Reserved words, but up to Firebird 5 a bare call of a function the
        // database declares (quoted) reaches it.
        {"left", 6, 0, "a built-in function, which wins over the database's own"},
        {"right", 6, 0, "a built-in function, which wins over the database's own"},
    };
    return kNames;
}

const QuotedName* quoted_name(const std::string& name) {
    for (const QuotedName& q : quoted_names())
        if (name == q.name) return &q;
    return nullptr;
}

std::string upper_case(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string declared_name(const Function& f) { return "\"" + upper_case(f.name) + "\""; }

void write_public_grants(std::ostream& out) {
    out << "\n-- Every user may call the functions, as the engine's built-in functions.\n\n";
    for (const Function& f : functions()) out << "GRANT EXECUTE ON FUNCTION " << declared_name(f) << " TO PUBLIC;\n";
}

std::string call_name(const Function& f, int major) {
    const QuotedName* q = quoted_name(f.name);
    return q && major >= q->from_major && (!q->to_major || major <= q->to_major) ? declared_name(f)
                                                                                  : std::string(f.name);
}

std::string sql_name(const Function& f) { return quoted_name(f.name) ? declared_name(f) : std::string(f.name); }

SqlType parse_sql_type(const std::string& sql) {
    SqlType t;
    std::string u = upper_case(sql);
    const std::string marker = " CHARACTER SET ";
    auto cs = u.find(marker);
    if (cs != std::string::npos) {
        auto b = u.find_first_not_of(' ', cs + marker.size());
        auto e = u.find_last_not_of(' ');
        if (b != std::string::npos) t.charset = u.substr(b, e - b + 1);
        u = u.substr(0, cs);
    }
    t.base = u;
    if (u == "INTEGER") t.kind = 'i';
    else if (u == "SMALLINT") t.kind = 'h';
    else if (u == "DOUBLE PRECISION") t.kind = 'd';
    else if (u == "TIMESTAMP") t.kind = 't';
    else if (u == "DATE") t.kind = 'D';
    else if (u == "TIME") t.kind = 'T';
    else if (u.rfind("BLOB", 0) == 0) t.kind = 'b';
    else if (u.rfind("CSTRING(", 0) == 0 && u.back() == ')') {
        t.kind = 's';
        t.length = static_cast<unsigned>(std::strtoul(u.c_str() + 8, nullptr, 10));
    }
    return t;
}

}  // namespace vx::registry
