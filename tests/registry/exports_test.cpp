// The library exports exactly the registry's functions, workers and data
// objects, and every SQL function of the registry is defined in it.
#include "registry_table.h"
#include "engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

using namespace vx::registry;

namespace {

std::set<std::string> dynamic_symbols(char kind_filter, const std::string& module = "vexal.so",
                                      const char* which = "--defined-only") {
    std::string cmd = std::string("nm -D ") + which + " " + vxtest::build_dir() + "/" + module;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::set<std::string> out;
    char line[4096];
    while (p && fgets(line, sizeof line, p.get())) {
        // "address kind name", or "kind name" for an undefined symbol
        char first[64], second[2048], third[2048];
        const int n = std::sscanf(line, "%63s %2047s %2047s", first, second, third);
        if (n < 2) continue;
        const char kind = n == 3 ? second[0] : first[0];
        const char* name = n == 3 ? third : second;
        if (kind_filter == 0 || kind == kind_filter) out.insert(name);
    }
    return out;
}

}  // namespace

TEST(Exports, LibraryAndRegistryAgree) {
    std::set<std::string> expected;
    for (const Function& f : functions()) expected.insert(f.name);
    for (const Symbol& s : workers()) expected.insert(s.name);
    for (const Symbol& s : data_objects()) expected.insert(s.name);

    std::set<std::string> exported = dynamic_symbols(0);
    // Stops here when nm gave nothing, since otherwise each registry name would be reported as
    // missing.
    ASSERT_FALSE(exported.empty()) << "cannot read the symbols of vexal.so";
    for (const auto& name : expected) EXPECT_TRUE(exported.count(name)) << name << " is in the registry but not exported";
    for (const auto& name : exported) EXPECT_TRUE(expected.count(name)) << name << " is exported but not in the registry";
}

TEST(Exports, FunctionsAreCodeAndDataAreData) {
    auto code = dynamic_symbols('T');
    for (const Function& f : functions()) EXPECT_TRUE(code.count(f.name)) << f.name << " is not a function";
    for (const Symbol& s : workers()) EXPECT_TRUE(code.count(s.name)) << s.name << " is not a function";
    // nm marks global read-only data R and writable initialized data D; either is accepted, so the
    // two sets are merged.
    auto data = dynamic_symbols('R');
    auto data2 = dynamic_symbols('D');
    data.insert(data2.begin(), data2.end());
    for (const Symbol& s : data_objects()) EXPECT_TRUE(data.count(s.name)) << s.name << " is not a data object";
}

// The UDR module shows the engine its plugin entry and nothing else (the
// library code inside it is its own, hidden copy).
TEST(Exports, UdrModuleExportsOnlyItsEntry) {
    EXPECT_EQ(dynamic_symbols(0, "libvexal_udr.so"), std::set<std::string>{"firebird_udr_plugin"});
}

// Neither module gives a thread-local object a destructor: the C library
// registers one with an allocation on the object's first use in each
// thread, and stops the whole server when that allocation fails. Per-thread
// memory is released through keys of the threads library instead.
TEST(Exports, NoThreadLocalDestructors) {
    for (const char* module : {"vexal.so", "libvexal_udr.so"}) {
        auto undefined = dynamic_symbols(0, module, "--undefined-only");
        ASSERT_FALSE(undefined.empty()) << "cannot read the symbols of " << module;
        for (const auto& name : undefined)
            EXPECT_EQ(name.rfind("__cxa_thread_atexit", 0), std::string::npos) << module << " needs " << name;
    }
}

TEST(Registry, SqlListSplitting) {
    // An empty list has no elements, not one empty element.
    EXPECT_EQ(split_sql_list(""), std::vector<std::string>{});
    EXPECT_EQ(split_sql_list("TIMESTAMP '2001-01-31', 1"),
              (std::vector<std::string>{"TIMESTAMP '2001-01-31'", "1"}));
    // Commas inside quotes or parentheses do not split, and the doubled quote in 'it''s, x' does
    // not end the literal, so three elements come back with their quotes intact.
    EXPECT_EQ(split_sql_list("'a,b', f(1, 2), 'it''s, x'"),
              (std::vector<std::string>{"'a,b'", "f(1, 2)", "'it''s, x'"}));
}
