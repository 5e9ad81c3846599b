// Every registry function through the engine: its documented example gives
// the documented result, and SQL NULL in any one argument gives SQL NULL
// (unless the function gives NULL a meaning of its own), with no crash.
#include "registry_table.h"
#include "engine.h"
#include "sql_types.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

using namespace vx::registry;

namespace {

class RegistryExample : public ::testing::TestWithParam<const Function*> {};

TEST_P(RegistryExample, ExampleGivesItsResult) {
    const Function& f = *GetParam();
    auto& db = vxtest::Database::shared();
    std::string call = sql_name(f) + "(" + f.example + ")";
    if (*f.expected == '\0') {
        EXPECT_NO_THROW(db.value(call)) << call;
        return;
    }
    vxtest::Row r;
    ASSERT_NO_THROW(r = db.row("SELECT v, (" + std::string(f.expected) + "), v IS NOT DISTINCT FROM (" +
                               f.expected + ") FROM (SELECT " + call + " AS v FROM rdb$database)"))
        << call;
    EXPECT_EQ(r[2], std::optional<std::string>("TRUE"))
        << call << " gave " << r[0].value_or("NULL") << ", expected " << r[1].value_or("NULL");
}

TEST_P(RegistryExample, NullInEachArgument) {
    const Function& f = *GetParam();
    auto& db = vxtest::Database::shared();
    // The SQL call's arguments: the declared ones without the blob that
    // carries a blob result.
    auto declared = split_sql_list(f.args);
    std::vector<std::string> args;
    for (std::size_t j = 0; j < declared.size(); ++j)
        if (returns_arg(f.flags) != j + 1) args.push_back(declared[j]);
    auto example = split_sql_list(f.example);
    ASSERT_EQ(args.size(), example.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string call = sql_name(f) + "(";
        for (std::size_t j = 0; j < args.size(); ++j) {
            if (j) call += ", ";
            call += j == i ? vxtest::cast_null(parse_sql_type(args[j])) : example[j];
        }
        call += ")";
        vxtest::Value v;
        ASSERT_NO_THROW(v = db.value(call)) << call;
        if (!(f.flags & VX_NULL_OK)) {
            EXPECT_EQ(v, std::nullopt) << call;
        }
    }
}

std::vector<const Function*> all_functions() {
    std::vector<const Function*> v;
    for (const Function& f : functions()) v.push_back(&f);
    return v;
}

INSTANTIATE_TEST_SUITE_P(All, RegistryExample, ::testing::ValuesIn(all_functions()),
                         [](const auto& info) { return std::string(info.param->name); });

TEST(Declarations, ApplyThroughIsql) {
    // The script a user runs with isql must apply as it stands.
    std::string dir = vxtest::build_dir() + "/testdb";
    std::filesystem::create_directories(dir);  // this test may run first
    std::string db = dir + "/isql-" + std::to_string(getpid()) + ".fdb";
    std::string script = dir + "/isql-" + std::to_string(getpid()) + ".sql";
    {
        std::ofstream out(script);
        out << "SET BAIL ON;\nCREATE DATABASE '" << db << "' DEFAULT CHARACTER SET UTF8;\n"
            << "INPUT '" << vxtest::declare_sql() << "';\n"
            << "SELECT addday(TIMESTAMP '1999-12-31 23:00:00', 1) AS r FROM rdb$database;\n"
            << "DROP DATABASE;\n";
    }
    vxtest::use_private_root();
    std::string cmd = "'" + vxtest::isql() + "' -q -ch UTF8 -i '" + script + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::string output;
    char buf[4096];
    while (p && fgets(buf, sizeof buf, p.get())) output += buf;
    int rc = pclose(p.release());
    std::remove(script.c_str());
    std::remove(db.c_str());
    EXPECT_EQ(rc, 0) << output;
    EXPECT_NE(output.find("2000-01-01 23:00:00"), std::string::npos) << output;
    EXPECT_EQ(output.find("Statement failed"), std::string::npos) << output;
}

}  // namespace

namespace {

// The suite runs once per front end; make sure each run really declared the
// functions the way it says.
TEST(Declarations, FrontEndUnderTest) {
    auto& db = vxtest::Database::shared();
    std::string total = std::to_string(vx::registry::functions().size());
    std::string udr = *db.value("(SELECT COUNT(*) FROM rdb$functions WHERE rdb$engine_name = 'UDR')");
    std::string legacy = *db.value("(SELECT COUNT(*) FROM rdb$functions WHERE rdb$legacy_flag = 1)");
    EXPECT_EQ(udr, vxtest::udr_front_end() ? total : "0");
    EXPECT_EQ(legacy, vxtest::udr_front_end() ? "0" : total);
}

}  // namespace

namespace {

// The engine's DETERMINISTIC flag of every function is the registry's: set
// through UDR for each function whose result depends only on its arguments
// and the server's settings, never for the others; the legacy interface has
// no such flag.
TEST(Declarations, DeterministicFlagIsTheRegistrys) {
    auto& db = vxtest::Database::shared();
    std::map<std::string, std::string> flag;
    for (const auto& r : db.rows("SELECT TRIM(rdb$function_name), COALESCE(rdb$deterministic_flag, 0) FROM rdb$functions "
                                 "WHERE COALESCE(rdb$system_flag, 0) = 0"))
        flag[*r[0]] = *r[1];
    for (const Function& f : functions()) {
        bool pure = !(f.flags & VX_VOLATILE);
        EXPECT_EQ(flag[upper_case(f.name)], vxtest::udr_front_end() && pure ? "1" : "0") << f.name;
    }
}

// A function of the other kind gives a value of its own for each row of one
// statement: the engine does not reuse one call's result.
TEST(Declarations, VolatileFunctionsGiveANewValuePerRow) {
    // Arguments that leave room for many values; UUIDs must all differ,
    // random numbers must not all be equal.
    static const std::map<std::string, std::string> kArgs = {
        {"intrandom", "0, 1000000000"}, {"getrandom", "1000000000"}, {"doublerandom", "0, 1000000"}};
    auto& db = vxtest::Database::shared();
    int checked = 0;
    for (const Function& f : functions()) {
        if (!(f.flags & VX_VOLATILE)) continue;
        std::string name = f.name;
        // Its value (the zone's current offset to UTC) changes only when the
        // clock crosses a change of offset, so no statement can show it.
        if (name == "tzvalue_to_utc") continue;
        auto a = kArgs.find(name);
        ASSERT_TRUE(a != kArgs.end() || split_sql_list(f.args).empty()) << name << ": give it arguments here";
        std::string call = sql_name(f) + "(" + (a == kArgs.end() ? "" : a->second) + ")";
        auto r = db.row("WITH RECURSIVE r(n) AS (SELECT 1 FROM rdb$database UNION ALL SELECT n + 1 FROM r WHERE n < 1000) "
                        "SELECT COUNT(DISTINCT v), COUNT(*) FROM (SELECT " + call + " AS v FROM r)");
        EXPECT_EQ(r[1], "1000") << call;
        if (name.rfind("uuid", 0) == 0) {
            EXPECT_EQ(r[0], "1000") << call;
        } else {
            EXPECT_NE(r[0], "1") << call;
        }
        ++checked;
    }
    EXPECT_GE(checked, 10);
}

}  // namespace
