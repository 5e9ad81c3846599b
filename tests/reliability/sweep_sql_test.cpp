// The hostile sweep through the engine: every declared function, generated
// from the registry, is called with SQL NULL in each argument and with the
// extremes of each argument's type as the engine passes them (the other
// arguments at their example's values), then with every argument at its
// extremes together. The test process is the engine: a crash ends it. An
// engine error is accepted only where the engine itself refuses (an
// infinite or NaN result, a character its set cannot hold, a text longer
// than the declared result); any other error fails the test, a timestamp
// outside the engine's days among them (such results are SQL NULL).
#include "registry_table.h"
#include "engine.h"
#include "sql_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vx::registry;

namespace {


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
    if (t.kind == 'b') {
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
        "Cannot transliterate character between character sets",  // a character the set lacks
        "string right truncation",                                 // longer than the declared result
        "Floating point overflow in result from UDF",              // an infinite result
        "Invalid floating point value returned by UDF",            // a NaN result
    };
    for (const char* k : known)
        if (message.find(k) != std::string::npos) return true;
    return false;
}

struct Call {
    std::string sql;  // the bare call
    bool expect_null = false;
};

struct Plan {
    std::vector<Call> calls;
    bool measured = false;  // a text or blob result
    bool blob = false;      // a blob result
};

// The hostile calls of a function: NULL and each hostile value in each
// argument in turn (the others at the example's values), then all arguments
// at their extremes together.
Plan hostile_calls(const Function& f) {
    Plan plan;
    auto declared = split_sql_list(f.args);
    std::vector<SqlType> types;
    for (std::size_t j = 0; j < declared.size(); ++j)
        if (returns_arg(f.flags) != j + 1) types.push_back(parse_sql_type(declared[j]));
    auto example = split_sql_list(f.example);
    if (types.size() != example.size()) {
        ADD_FAILURE() << f.name << ": the example does not fit the arguments";
        return plan;
    }
    const SqlType result = returns_arg(f.flags) ? SqlType{'b', "BLOB", 0, ""} : parse_sql_type(f.result);
    plan.blob = result.kind == 'b';
    plan.measured = result.kind == 's' || plan.blob;

    auto add = [&](const std::vector<std::string>& args, bool expect_null) {
        std::string c = sql_name(f) + "(";
        for (std::size_t j = 0; j < args.size(); ++j) c += (j ? ", " : "") + args[j];
        plan.calls.push_back({c + ")", expect_null});
    };
    std::vector<std::vector<std::string>> lists;
    std::size_t longest = 0;
    for (std::size_t j = 0; j < types.size(); ++j) {
        auto args = example;
        args[j] = vxtest::cast_null(types[j]);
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
    if (plan.calls.empty()) add({}, false);
    return plan;
}

// What a call gave: its value (texts and blobs as their length and a hash
// of their text, so that one row holds every call) or the engine's error.
struct Result {
    bool failed = false;
    std::string error;
    vxtest::Row values;  // one or two columns
};

// Runs the calls in one SELECT; when the engine refuses it, call by call.
std::vector<Result> run(vxtest::Database& db, const Plan& plan, bool hashed) {
    auto columns = [&](const Call& c) {
        if (!plan.measured) return c.sql;
        std::string cols = "OCTET_LENGTH(" + c.sql + ")";
        // The UDR front end cuts a text at the engine's longest VARCHAR
        // (32765 bytes), the legacy one at 32767: compare what both hold.
        // Blobs whole (the engine's LEFT fails on a blob segment longer than
        // its longest VARCHAR), as binary so that the same bytes agree
        // whatever the declared sub-type.
        if (hashed && plan.blob)
            cols += ", HASH(CAST(" + c.sql + " AS BLOB SUB_TYPE BINARY))";
        else if (hashed)
            cols += ", HASH(LEFT(" + c.sql + ", 32765))";
        return cols;
    };
    const std::size_t width = plan.measured && hashed ? 2 : 1;
    std::vector<Result> out(plan.calls.size());
    std::string select = "SELECT ";
    for (std::size_t k = 0; k < plan.calls.size(); ++k) select += (k ? ", " : "") + columns(plan.calls[k]);
    try {
        vxtest::Row row = db.row(select + " FROM rdb$database");
        for (std::size_t k = 0; k < out.size(); ++k)
            out[k].values.assign(row.begin() + static_cast<long>(k * width), row.begin() + static_cast<long>((k + 1) * width));
        return out;
    } catch (const std::exception&) {
    }
    for (std::size_t k = 0; k < out.size(); ++k) {
        try {
            out[k].values = db.row("SELECT " + columns(plan.calls[k]) + " FROM rdb$database");
        } catch (const std::exception& e) {
            out[k].failed = true;
            out[k].error = e.what();
        }
    }
    return out;
}

class Sweep : public ::testing::TestWithParam<const Function*> {};

TEST_P(Sweep, HostileArguments) {
    const Function& f = *GetParam();
    Plan plan = hostile_calls(f);
    std::vector<Result> results = run(vxtest::Database::shared(), plan, false);
    for (std::size_t k = 0; k < results.size(); ++k) {
        const Result& r = results[k];
        if (r.failed) {
            if (std::getenv("VX_SWEEP_VERBOSE")) std::fprintf(stderr, "refused: %s\n", r.error.c_str());
            EXPECT_TRUE(engine_refusal(r.error)) << r.error;
        } else if (plan.calls[k].expect_null) {
            EXPECT_EQ(r.values.at(0), std::nullopt) << plan.calls[k].sql;
        }
    }
}

// The two front ends run the same code; through the engine they must agree
// on every hostile call as well: the same value, the same NULL, a refusal
// in both. (Run once, in the legacy suite: it declares both itself.)
class FrontEnds : public ::testing::TestWithParam<const Function*> {
protected:
    struct Pair {
        vxtest::Database legacy, udr;
        static vxtest::Options bare() {
            vxtest::Options o;
            o.declare = false;
            return o;
        }
        Pair() : legacy(bare()), udr(bare()) {
            legacy.execute_script(vxtest::build_dir() + "/sql/declare.sql");
            udr.execute_script(vxtest::build_dir() + "/sql/declare_udr.sql");
        }
    };
    static Pair& pair() {
        static Pair p;
        return p;
    }
};

TEST_P(FrontEnds, AgreeOnHostileCalls) {
    const Function& f = *GetParam();
    if (f.flags & VX_VOLATILE) GTEST_SKIP() << "varies from call to call";
    Plan plan = hostile_calls(f);
    std::vector<Result> a = run(pair().legacy, plan, true);
    std::vector<Result> b = run(pair().udr, plan, true);
    for (std::size_t k = 0; k < a.size(); ++k) {
        const std::string& call = plan.calls[k].sql;
        ASSERT_EQ(a[k].failed, b[k].failed) << call << "\n legacy: " << a[k].error << "\n udr: " << b[k].error;
        if (a[k].failed) continue;
        if (plan.measured && a[k].values[0] && b[k].values[0] && *a[k].values[0] != *b[k].values[0]) {
            // Only a text longer than the longest VARCHAR may differ, by the cut.
            EXPECT_TRUE(std::stoul(*a[k].values[0]) > 32765 && *b[k].values[0] == "32765")
                << call << ": " << *a[k].values[0] << " bytes against " << *b[k].values[0];
            EXPECT_EQ(a[k].values[1], b[k].values[1]) << call;
            continue;
        }
        EXPECT_EQ(a[k].values, b[k].values) << call;
    }
}

std::vector<const Function*> all_functions() {
    std::vector<const Function*> v;
    for (const Function& f : functions()) v.push_back(&f);
    return v;
}

INSTANTIATE_TEST_SUITE_P(All, Sweep, ::testing::ValuesIn(all_functions()),
                         [](const auto& info) { return std::string(info.param->name); });
// Only the legacy run compares (the UDR run would repeat the same work).
std::vector<const Function*> compared_functions() {
    return vxtest::udr_front_end() ? std::vector<const Function*>{} : all_functions();
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FrontEnds);
INSTANTIATE_TEST_SUITE_P(All, FrontEnds, ::testing::ValuesIn(compared_functions()),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace

namespace {

// A blob passes as the bytes it holds, in and out, through either front end:
// a binary blob that is not UTF-8 and a text blob of another character set
// are not transliterated or refused on the way.
TEST(Blobs, PassAsTheirBytes) {
    struct Case {
        const char* expression;
        const char* expected;
    };
    const Case cases[] = {
        {"blobsize(CAST(x'80FF00C3' AS BLOB SUB_TYPE BINARY))", "4"},
        {"blobsize(CAST(_ISO8859_1 x'E9E9' AS BLOB SUB_TYPE TEXT CHARACTER SET ISO8859_1))", "2"},
        {"OCTET_LENGTH(strblob(CAST(x'80FF' AS VARCHAR(2) CHARACTER SET NONE)))", "2"},
        // The two blobs joined by CR LF.
        {"OCTET_LENGTH(blobcat(CAST(x'80' AS BLOB SUB_TYPE BINARY), CAST(x'FF' AS BLOB SUB_TYPE BINARY)))", "4"},
    };
    auto& db = vxtest::Database::shared();
    for (const Case& c : cases) EXPECT_EQ(db.value(c.expression), c.expected) << c.expression;
}

}  // namespace
