// Which of the library's names a bare call reaches, asked of the engine the
// suite runs on, against the registry's list (which the reference prints):
// a new reserved word or built-in function of an engine makes this fail
// until the list says so.
//
// Each name is declared as a stub, a PSQL function with the library's
// parameters that returns a marker, so the probe needs neither module nor
// front end (and so cannot take the engine down). A bare call that reaches
// the stub gives the marker; one that is a syntax error or reaches a
// built-in does not.
#include "registry_table.h"
#include "engine.h"
#include "sql_types.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

using namespace vx::registry;

namespace {

int engine_major(vxtest::Database& db) {
    std::string v = db.value("rdb$get_context('SYSTEM', 'ENGINE_VERSION')").value_or("0");
    return std::stoi(v);
}

TEST(Keywords, QuotedNamesAreThoseTheEngineNeeds) {
    // The probe does not depend on the front end; the UDR run is the one
    // every engine has.
    if (!vxtest::udr_front_end()) GTEST_SKIP() << "run with the UDR front end";
    vxtest::Options o;
    o.declare = false;
    vxtest::Database db(o);
    const int major = engine_major(db);
    ASSERT_GE(major, 3);

    // The stubs, from the UDR declarations (name, quoted name, statement).
    std::ifstream tsv(vxtest::build_dir() + "/sql/declarations_udr.tsv");
    ASSERT_TRUE(tsv) << "no declarations_udr.tsv";
    std::map<std::string, std::string> stubs;
    for (std::string line; std::getline(tsv, line);) {
        auto tab = line.find('\t'), tab2 = line.find('\t', tab + 1);
        std::string stmt = line.substr(tab2 + 1);
        auto returns = stmt.find(") RETURNS ");
        ASSERT_NE(returns, std::string::npos) << line;
        stubs[line.substr(0, tab)] = stmt.substr(0, returns) + ") RETURNS VARCHAR(10) AS BEGIN RETURN 'vexal-stub'; END";
    }

    std::set<std::string> bare_fails, listed;
    for (const Function& f : functions()) {
        const std::string upper = upper_case(f.name);
        ASSERT_TRUE(stubs.count(upper)) << f.name;
        ASSERT_NO_THROW(db.execute(stubs[upper])) << stubs[upper];
        std::string args;
        auto declared = split_sql_list(f.args);
        for (std::size_t j = 0; j < declared.size(); ++j) {
            if (returns_arg(f.flags) == j + 1) continue;
            args += (args.empty() ? "" : ", ") + vxtest::cast_null(parse_sql_type(declared[j]));
        }
        // The quoted call always reaches the database's own function.
        EXPECT_EQ(db.value(declared_name(f) + "(" + args + ")"), std::optional<std::string>("vexal-stub")) << f.name;
        std::string call = "SELECT " + std::string(f.name) + "(" + args + ") FROM rdb$database";
        std::string message;
        bool reaches = false;
        try {
            reaches = db.row(call).at(0) == std::optional<std::string>("vexal-stub");
        } catch (const std::exception&) {
        }
        if (!reaches) bare_fails.insert(f.name);
        if (call_name(f, major) != f.name) listed.insert(f.name);
    }
    for (const std::string& n : bare_fails)
        EXPECT_TRUE(listed.count(n)) << "on Firebird " << major << " a bare " << n
                                     << "(...) does not reach the library, but the registry's list of quoted names "
                                        "(tools/registry_table.cpp) does not say so";
    for (const std::string& n : listed)
        EXPECT_TRUE(bare_fails.count(n)) << "the registry says " << n << " is called quoted on Firebird " << major
                                         << ", but a bare call reaches the library there";
}

}  // namespace
