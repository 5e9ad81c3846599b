// The hostile sweep through the engine: every declared function, generated
// from the registry, is called with SQL NULL in each argument and with the
// extremes of each argument's type as the engine passes them (the other
// arguments at their example's values), then with every argument at its
// extremes together. The test process is the engine: a crash ends it. An
// engine error is accepted only where the engine itself refuses (a result
// out of range, a character its set cannot hold, a text longer than the
// declared result); any other error fails the test.
#include "registry_table.h"
#include "engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vx::registry;

namespace {

struct SqlType {
    std::string base;     // INTEGER, CSTRING, BLOB, ...
    unsigned length = 0;  // of a CSTRING
    std::string charset;  // "" for the database's (UTF8)
};

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

SqlType parse(const std::string& decl) {
    SqlType t;
    std::string u = upper(decl);
    auto cs = u.find(" CHARACTER SET ");
    if (cs != std::string::npos) {
        t.charset = u.substr(cs + 15);
        u = u.substr(0, cs);
    }
    if (u.rfind("CSTRING(", 0) == 0) {
        t.base = "CSTRING";
        t.length = static_cast<unsigned>(std::stoul(u.substr(8)));
    } else if (u.rfind("BLOB", 0) == 0) {
        t.base = "BLOB";
    } else {
        t.base = u;
    }
    return t;
}

std::string cast_null(const SqlType& t) {
    if (t.base == "CSTRING") return "CAST(NULL AS VARCHAR(1))";
    if (t.base == "BLOB") return "CAST(NULL AS BLOB SUB_TYPE TEXT)";
    return "CAST(NULL AS " + t.base + ")";
}

// The bytes first..first+count-1 as a hexadecimal literal.
std::string hex_bytes(int first, int count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "x'";
    for (int c = first; c < first + count; ++c) s += digits[c >> 4], s += digits[c & 15];
    return s + "'";
}
std::string hex_high_bytes() { return hex_bytes(0x80, 128); }

// A text of n characters of `pattern` in character set cs (single-byte sets
// only: in UTF8 the engine's longest VARCHAR is 8191 characters).
std::string padded(const std::string& cs, unsigned n, const std::string& pattern) {
    if (cs.empty()) return "RPAD('', " + std::to_string(n) + ", '" + pattern + "')";
    std::string p = "CAST('" + pattern + "' AS VARCHAR(" + std::to_string(pattern.size()) + ") CHARACTER SET " + cs + ")";
    return "RPAD(CAST('' AS VARCHAR(1) CHARACTER SET " + cs + "), " + std::to_string(n) + ", " + p + ")";
}

// The hostile values of a type, as SQL expressions.
std::vector<std::string> hostile(const SqlType& t) {
    if (t.base == "INTEGER") return {"CAST(-2147483648 AS INTEGER)", "-1", "0", "2147483647"};
    if (t.base == "SMALLINT") return {"CAST(-32768 AS SMALLINT)", "CAST(-1 AS SMALLINT)", "CAST(0 AS SMALLINT)",
                                      "CAST(32767 AS SMALLINT)"};
    if (t.base == "DOUBLE PRECISION") {
        // Exact doubles as integers times powers of two: the engine's
        // decimal conversion is not exact at the ends of the range.
        const std::string max = "(CAST(9007199254740991 AS DOUBLE PRECISION) * POWER(2e0, 971))";
        return {"(-CAST(0 AS DOUBLE PRECISION))", max, "(-" + max + ")", "POWER(2e0, -1022)", "(-POWER(2e0, -1022))",
                "POWER(2e0, -1074)", "(-POWER(2e0, -1074))", "CAST(1e300 AS DOUBLE PRECISION)",
                "CAST(-1e300 AS DOUBLE PRECISION)", "CAST(4294967296.5 AS DOUBLE PRECISION)"};
    }
    if (t.base == "TIMESTAMP") return {"TIMESTAMP '0001-01-01 00:00:00'", "TIMESTAMP '9999-12-31 23:59:59.9999'"};
    if (t.base == "DATE") return {"DATE '0001-01-01'", "DATE '9999-12-31'"};
    if (t.base == "TIME") return {"TIME '00:00:00'", "TIME '23:59:59.9999'"};
    if (t.base == "BLOB") {
        std::string piece = "CAST(" + padded("ISO8859_1", 32765, "ab cd,9.") + " AS BLOB SUB_TYPE TEXT CHARACTER SET ISO8859_1)";
        return {"CAST('' AS BLOB SUB_TYPE TEXT)", piece + " || " + piece + " || " + piece,
                "CAST(_ISO8859_1 " + hex_high_bytes() + " AS BLOB SUB_TYPE TEXT CHARACTER SET ISO8859_1)",
                "CAST(" + hex_high_bytes() + " AS BLOB SUB_TYPE BINARY)"};
    }
    // CSTRING(n): the empty text, the longest the engine passes, and the
    // characters 0x80-0xFF of its character set.
    std::vector<std::string> v = {"''"};
    const std::string& cs = t.charset;
    unsigned n = std::min(t.length, cs.empty() ? 8191u : 32765u);
    v.push_back(padded(cs, n, "Ab1 ,.-9z"));
    v.push_back(padded(cs, n, "9"));
    // Format directives and quotes, for the functions that expand or escape
    // what they read.
    v.push_back(padded(cs, n, "%A%B%d%j%Y%%%n%x%c%-"));
    v.push_back(padded(cs, n, "''\"\\;|<&>"));
    // Letters that grow when cased (sharp s becomes "SS").
    if (cs != "ASCII") v.push_back(padded(cs, n, "\xC3\x9F"));
    // Bytes 0x80-0xFF, as many as the declared length holds (the highest
    // ones too when not all fit).
    std::vector<int> starts = {0x80};
    const int m = static_cast<int>(std::min(t.length, 128u));
    if (m < 128) starts.push_back(0x100 - m);
    for (int first : starts) {
        if (cs.empty()) {
            std::string high = "'";
            for (int c = first; c < first + m; ++c)
                high += static_cast<char>(0xC0 | (c >> 6)), high += static_cast<char>(0x80 | (c & 0x3F));
            v.push_back(high + "'");
        } else if (cs == "OCTETS" || cs == "NONE") {
            v.push_back(hex_bytes(first, m));
        } else if (cs != "ASCII") {
            v.push_back("_" + cs + " " + hex_bytes(first, m));
        }
    }
    if (cs.empty()) v.push_back("RPAD('', " + std::to_string(n) + ", '\xE2\x82\xAC\xC3\xBF')");  // 3 and 2 bytes each
    return v;
}

// Errors by which the engine refuses a value or a result, never a fault of
// the library.
bool engine_refusal(const std::string& message) {
    static const char* const known[] = {
        "Cannot transliterate character between character sets",
        "Malformed string",
        "string right truncation",
        "Floating point overflow in result from UDF",
        "Invalid floating point value returned by UDF",
        "Floating-point overflow",
        "value exceeds the range for valid timestamps",
        "value exceeds the range for valid dates",
        "Implementation limit exceeded",
        "numeric value is out of range",
        "Integer overflow",
    };
    for (const char* k : known)
        if (message.find(k) != std::string::npos) return true;
    return false;
}

struct Call {
    std::string sql;
    bool expect_null = false;
};

class Sweep : public ::testing::TestWithParam<const Function*> {};

TEST_P(Sweep, HostileArguments) {
    const Function& f = *GetParam();
    auto& db = vxtest::Database::shared();
    auto declared = split_sql_list(f.args);
    std::vector<SqlType> types;
    for (std::size_t j = 0; j < declared.size(); ++j)
        if (returns_arg(f.flags) != j + 1) types.push_back(parse(declared[j]));
    auto example = split_sql_list(f.example);
    ASSERT_EQ(types.size(), example.size()) << f.name;
    const SqlType result = returns_arg(f.flags) ? SqlType{"BLOB", 0, ""} : parse(f.result);
    const bool measured = result.base == "CSTRING" || result.base == "BLOB";

    std::vector<Call> calls;
    auto add = [&](const std::vector<std::string>& args, bool expect_null) {
        std::string c = sql_name(f) + "(";
        for (std::size_t j = 0; j < args.size(); ++j) c += (j ? ", " : "") + args[j];
        c += ")";
        // Texts and blobs are measured, not fetched: one row holds every call.
        calls.push_back({measured ? "OCTET_LENGTH(" + c + ")" : c, expect_null});
    };
    std::vector<std::vector<std::string>> lists;
    std::size_t longest = 0;
    for (std::size_t j = 0; j < types.size(); ++j) {
        auto args = example;
        args[j] = cast_null(types[j]);
        add(args, !(f.flags & VX_NULL_OK));
        lists.push_back(hostile(types[j]));
        longest = std::max(longest, lists.back().size());
        for (const std::string& v : lists.back()) {
            args[j] = v;
            add(args, false);
        }
    }
    if (types.size() > 1) {
        for (std::size_t k = 0; k < longest; ++k) {
            std::vector<std::string> args;
            for (auto& l : lists) args.push_back(l[k % l.size()]);
            add(args, false);
        }
    }
    if (calls.empty()) add({}, false);

    auto check_value = [&](const Call& c, const vxtest::Value& v) {
        if (c.expect_null) {
            EXPECT_EQ(v, std::nullopt) << c.sql;
        }
    };
    std::string select = "SELECT ";
    for (std::size_t k = 0; k < calls.size(); ++k) select += (k ? ", " : "") + calls[k].sql;
    select += " FROM rdb$database";
    std::string message;
    vxtest::Row row;
    try {
        row = db.row(select);
    } catch (const std::exception& e) {
        message = e.what();
    }
    if (message.empty()) {
        for (std::size_t k = 0; k < calls.size(); ++k) check_value(calls[k], row[k]);
        return;
    }
    // Some call was refused: find which, one by one.
    for (const Call& c : calls) {
        try {
            check_value(c, db.value(c.sql));
        } catch (const std::exception& e) {
            std::string m = e.what();
            if (std::getenv("VX_SWEEP_VERBOSE")) std::fprintf(stderr, "refused: %s\n", m.c_str());
            EXPECT_TRUE(engine_refusal(m)) << m;
        }
    }
}

std::vector<const Function*> all_functions() {
    std::vector<const Function*> v;
    for (const Function& f : functions()) v.push_back(&f);
    return v;
}

INSTANTIATE_TEST_SUITE_P(All, Sweep, ::testing::ValuesIn(all_functions()),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
