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

bool is_reserved_word(const std::string& name) {
    // Besides the reserved words: "space" is not reserved, but the parser
    // takes SPACE( for no function call ("Token unknown"); WEEK and
    // MILLISECOND may be declared bare, but a bare call of them is a syntax
    // error (they are keywords of EXTRACT). Only the quoted names reach the
    // library.
    static const char* const kWords[] = {"month", "year",      "hour", "minute", "second", "lower",
                                         "upper", "character", "left", "right",  "space",  "week",
                                         "millisecond"};
    return std::any_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return name == w; });
}

std::string upper_case(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string sql_name(const Function& f) {
    std::string n = f.name;
    if (!is_reserved_word(n)) return n;
    return "\"" + upper_case(n) + "\"";
}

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
