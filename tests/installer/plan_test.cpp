// The installer's decisions from catalogue lines alone: which privileges a
// function keeps or gets, what the plan writes, how names are quoted and
// how the JSON report escapes text.
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue.h"
#include "plan.h"
#include "report.h"

namespace vexal_db {
namespace {

// A library of two functions, ADDDAY and ADDWEEK, declared the legacy way.
Share library() {
  Share s;
  s.version = "2.0.0";
  for (const char* n : {"ADDDAY", "ADDWEEK"}) {
    std::string name = n, lower = shown(n);
    s.functions.push_back({name, "\"" + name + "\"",
                           "DECLARE EXTERNAL FUNCTION \"" + name + "\" TIMESTAMP NULL RETURNS TIMESTAMP FREE_IT ENTRY_POINT '" + lower +
                               "' MODULE_NAME 'vexal'",
                           {"A|" + name + "|0|-1|35|0|8|0|0|0", "A|" + name + "|1|5|35|0|8|0|0|0", "F|" + name + "|" + lower + "|vexal|0|"}});
    s.legacy_forms[name] = s.functions.back().lines;
    s.udr_forms[name] = {"A|" + name + "|0|0|35|0|8|0|0|0", "A|" + name + "|1|0|35|0|8|0|0|0",
                         "F|" + name + "|vexal_udr!" + lower + "||0|UDR|1"};
  }
  index_forms(s);
  return s;
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

TEST(Snapshot, OwnersOwnPrivilegeIsNoGrantAndGranteesKeepEveryCharacter) {
  Snapshot snap = parse_snapshot({"F|ADDDAY|addday|vexal|0|", "O|ADDDAY|SYSDBA", "P|ADDDAY|8|1|SYSDBA", "P|ADDDAY|8|0|PUBLIC",
                                  "P|ADDDAY|13|0|a|b role", "P|ADDDAY|5|1|P_DUE", "P|GONE|8|0|APP", "S|3", "E|5.0.4"});
  const Declared& d = snap.functions.at("ADDDAY");
  EXPECT_EQ(d.grants, (std::set<std::string>{"8|0|PUBLIC", "13|0|a|b role", "5|1|P_DUE"}));
  EXPECT_EQ(d.front, "legacy");
  EXPECT_EQ(snap.functions.count("GONE"), 0u);
  EXPECT_EQ(snap.engine_major(), 5);
  EXPECT_TRUE(std::is_sorted(snap.raw.begin(), snap.raw.end()));
}

TEST(Plan, FirstInstallGrantsWhatItIsToldAndRecordsTheVersion) {
  Share s = library();
  std::vector<Row> rows = compare(s, parse_snapshot({"S|3"}));
  PlanInput in;
  in.marker = "declared by vexal 2.0.0";
  in.new_grants = {grant_key({8, 0, "PUBLIC"})};
  Plan p = make_plan(in, rows);
  EXPECT_TRUE(p.refusals.empty());
  EXPECT_EQ(p.changes, 2u);
  EXPECT_TRUE(has(p.statements, "GRANT EXECUTE ON FUNCTION \"ADDDAY\" TO PUBLIC"));
  EXPECT_TRUE(has(p.statements, "COMMENT ON EXTERNAL FUNCTION \"ADDWEEK\" IS 'declared by vexal 2.0.0'"));
  EXPECT_EQ(p.grants_after.at("ADDWEEK"), in.new_grants);
}

TEST(Plan, ADroppedFunctionGetsBackExactlyItsOwnPrivileges) {
  Share s = library();
  // ADDDAY declared with another entry point, granted to a user of a
  // quoted name, a role and a procedure (with the grant option); ADDWEEK as
  // this version declares it, recorded by another version.
  Snapshot snap = parse_snapshot({"A|ADDDAY|0|-1|35|0|8|0|0|0", "A|ADDDAY|1|5|35|0|8|0|0|0", "F|ADDDAY|addweek|vexal|0|",
                                  "P|ADDDAY|8|0|app \"x\"", "P|ADDDAY|13|0|CLERKS", "P|ADDDAY|5|1|P_DUE",
                                  "A|ADDWEEK|0|-1|35|0|8|0|0|0", "A|ADDWEEK|1|5|35|0|8|0|0|0", "F|ADDWEEK|addweek|vexal|0|",
                                  "M|ADDWEEK|declared by vexal 1.0.0", "S|3"});
  PlanInput in;
  in.marker = "declared by vexal 2.0.0";
  in.new_grants = {grant_key({8, 0, "PUBLIC"})};  // (for new functions only)
  Plan p = make_plan(in, compare(s, snap));
  ASSERT_TRUE(p.refusals.empty());
  const std::vector<std::string> want = {
      "DROP EXTERNAL FUNCTION \"ADDDAY\"", s.functions[0].declaration,
      "GRANT EXECUTE ON FUNCTION \"ADDDAY\" TO ROLE \"CLERKS\"",
      "GRANT EXECUTE ON FUNCTION \"ADDDAY\" TO PROCEDURE \"P_DUE\" WITH GRANT OPTION", "GRANT EXECUTE ON FUNCTION \"ADDDAY\" TO USER \"app \"\"x\"\"\"",
      "COMMENT ON EXTERNAL FUNCTION \"ADDDAY\" IS 'declared by vexal 2.0.0'",
      "COMMENT ON EXTERNAL FUNCTION \"ADDWEEK\" IS 'declared by vexal 2.0.0'"};
  EXPECT_EQ(p.statements, want);
  EXPECT_EQ(p.grants_after.at("ADDDAY"), snap.functions.at("ADDDAY").grants);
  EXPECT_TRUE(p.grants_after.at("ADDWEEK").empty());

  // Through the UDR front end the same function is altered in place: its
  // privileges stay without a GRANT.
  in.udr = true;
  Plan u = make_plan(in, compare(s, snap));
  EXPECT_TRUE(std::none_of(u.statements.begin(), u.statements.end(), [](const std::string& x) { return x.rfind("GRANT", 0) == 0; }));
  EXPECT_EQ(u.grants_after.at("ADDDAY"), snap.functions.at("ADDDAY").grants);
}

TEST(Plan, DialectOneRefusesAGrantItCannotWriteAgain) {
  Share s = library();
  Snapshot snap = parse_snapshot({"A|ADDDAY|0|-1|35|0|8|0|0|0", "A|ADDDAY|1|5|35|0|8|0|0|0", "F|ADDDAY|addweek|vexal|0|",
                                  "P|ADDDAY|8|0|app", "P|ADDDAY|8|0|CLERK", "S|1"});
  unquote_names(s);
  PlanInput in;
  in.dialect = 1;
  in.marker = "declared by vexal 2.0.0";
  Plan p = make_plan(in, compare(s, snap));
  ASSERT_EQ(p.refusals.size(), 1u);
  EXPECT_NE(p.refusals[0].find("USER \"app\""), std::string::npos) << p.refusals[0];
  EXPECT_TRUE(has(p.statements, "GRANT EXECUTE ON FUNCTION ADDDAY TO USER CLERK"));
}

// Which declarations of a library name are the library's, whatever version
// or text length declared them, and what the others are said to be.
TEST(Ownership, OnlyTheLibrarysModuleAndEntryPointsMakeAFunctionItsOwn) {
  Share s = library();
  struct Case {
    std::vector<std::string> lines;
    bool library;
    const char* what;  // a part of what it is said to be
    bool looks_like;
  } cases[] = {
      {{"F|ADDDAY|addday|vexal|0||0"}, true, "", false},
      {{"F|ADDDAY|addweek|vexal|0||0"}, true, "", false},  // another of its entry points: an older version's
      {{"F|ADDDAY|vexal_udr!addday||0|UDR|1", "A|ADDDAY|1|0|37|0|1020|0|4|255"}, true, "", false},  // another text length
      {{"F|ADDDAY|myaddday|mylib|0||0"}, false, "legacy function of the module 'mylib' (entry point 'myaddday')", false},
      {{"F|ADDDAY|addday|mylib|0||0", "A|ADDDAY|0|-1|35|0|8|0|0|0", "A|ADDDAY|1|5|35|0|8|0|0|0"}, false, "'mylib'", true},
      {{"F|ADDDAY|addday|mylib|0||0", "A|ADDDAY|0|-1|35|0|8|0|0|0"}, false, "'mylib'", false},  // other arguments
      {{"F|ADDDAY|||0||0"}, false, "a PSQL function", false},
      {{"F|ADDDAY|other!addday||0|UDR|0", "A|ADDDAY|0|0|35|0|8|0|0|0", "A|ADDDAY|1|0|35|0|8|0|0|0"}, false, "UDR of another module", true},
      {{"F|ADDDAY|other!x||0|UDR|0"}, false, "'other!x'", false},
      // A hand edit: the library's module, an entry point it does not have.
      {{"F|ADDDAY|mine|vexal|0||0"}, false, "which vexal does not have", false},
      {{"F|ADDDAY|vexal_udr!mine||0|UDR|0"}, false, "which vexal_udr does not have", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = c.lines;
    Snapshot snap = parse_snapshot(lines);
    std::string what;
    bool like = false;
    const bool mine = library_declaration(s, "ADDDAY", snap.functions.at("ADDDAY"), &what, &like);
    EXPECT_EQ(mine, c.library) << lines[0];
    EXPECT_NE(what.find(c.what), std::string::npos) << lines[0] << ": " << what;
    EXPECT_EQ(like, c.looks_like) << lines[0];
  }
}

TEST(Ownership, InstallAndUninstallLeaveAnothersFunctionAndItsGrantsAlone) {
  Share s = library();
  // ADDDAY is a PSQL function of the user's, used by a view and granted to
  // CLERK: no function of the library is declared yet.
  Snapshot snap = parse_snapshot({"F|ADDDAY|||0||0", "A|ADDDAY|0|0|35|0|8|0|0|0", "A|ADDDAY|1|0|35|0|8|0|0|0", "D|ADDDAY|V_OWN", "P|ADDDAY|8|0|CLERK", "S|3"});
  PlanInput in;
  in.marker = "declared by vexal 2.0.0";
  in.database = "db";
  in.new_grants = {grant_key({8, 0, "PUBLIC"})};
  std::vector<Row> rows = compare(s, snap);
  EXPECT_EQ(rows[0].state, State::foreign);
  Plan p = make_plan(in, rows);
  EXPECT_TRUE(p.refusals.empty());
  EXPECT_TRUE(std::none_of(p.statements.begin(), p.statements.end(),
                           [](const std::string& x) { return x.find("\"ADDDAY\"") != std::string::npos; }));
  EXPECT_EQ(p.changes, 1u);
  EXPECT_EQ(p.grants_after.count("ADDDAY"), 0u);
  ASSERT_EQ(p.left.size(), 1u);
  EXPECT_EQ(p.left[0], "addday: a PSQL function, used by V_OWN");
  std::vector<std::string> notes = foreign_notes(in, p);
  EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const std::string& l) { return l.find("--adopt install db") != std::string::npos; }));
  in.install = false;
  Plan u = make_plan(in, rows);
  EXPECT_TRUE(u.statements.empty());
  EXPECT_TRUE(u.refusals.empty());  // (its view is no reason to refuse: it is not removed)

  // Taken over through the UDR front end: altered in place, its privileges
  // and its view stay.
  in.install = true;
  in.udr = true;
  Share su = library();
  for (Wanted& w : su.functions) w.lines = su.udr_forms[w.name], w.declaration = "CREATE OR ALTER FUNCTION \"" + w.name + "\"";
  std::vector<Row> adopted = compare(su, snap, true);
  EXPECT_TRUE(adopted[0].adopted);
  Plan a = make_plan(in, adopted);
  EXPECT_TRUE(has(a.statements, "CREATE OR ALTER FUNCTION \"ADDDAY\""));
  EXPECT_EQ(a.grants_after.at("ADDDAY"), snap.functions.at("ADDDAY").grants);
  EXPECT_EQ(a.adopted.size(), 1u);
}

TEST(Status, WhatDiffersIsNamed) {
  Share s = library();
  Wanted w{"LOWER", "\"LOWER\"", "", {"A|LOWER|0|0|37|0|131060|0|4|32765", "A|LOWER|1|0|37|0|131060|0|4|32765", "F|LOWER|vexal_udr!lower||0|UDR|1"}};
  struct Case {
    std::vector<std::string> lines;
    const char* what;
  } cases[] = {
      {{"A|LOWER|0|0|37|0|1020|0|4|255", "A|LOWER|1|0|37|0|1020|0|4|255", "F|LOWER|vexal_udr!lower||0|UDR|1"}, "text length 255 instead of 32765"},
      {{"A|LOWER|0|0|37|0|131060|0|4|32765", "A|LOWER|1|0|37|0|131060|0|4|32765", "F|LOWER|vexal_udr!lower||0|UDR|0"}, "not DETERMINISTIC"},
      {{"A|LOWER|0|0|37|0|131060|0|4|32765", "A|LOWER|1|0|37|0|131060|0|4|32765", "F|LOWER|vexal_udr!upper||0|UDR|1"},
       "entry point vexal_udr!upper instead of vexal_udr!lower"},
      {{"A|LOWER|0|0|37|0|131060|0|4|32765", "F|LOWER|vexal_udr!lower||0|UDR|1"}, "the arguments or result"},
      {{"A|LOWER|0|-1|40|0|8|0|0|0", "F|LOWER|lower|vexal|0||0"}, "declared legacy instead of UDR, not DETERMINISTIC"},
  };
  for (const Case& c : cases) {
    Snapshot snap = parse_snapshot(c.lines);
    EXPECT_EQ(difference(w, snap.functions.at("LOWER")), c.what);
  }
  (void)s;
}

TEST(Share, ShortTextsInTheStatementAndInTheCatalogueForm) {
  Share s;
  s.functions.push_back({"LOWER", "\"LOWER\"", "CREATE OR ALTER FUNCTION \"LOWER\" (p1 VARCHAR(32765) CHARACTER SET UTF8, p2 VARCHAR(16)) RETURNS VARCHAR(32765)",
                         {"A|LOWER|0|0|37|0|131060|0|4|32765", "A|LOWER|2|0|37|0|64|0|4|16"}});
  shorten(s, 255);
  EXPECT_EQ(s.functions[0].declaration, "CREATE OR ALTER FUNCTION \"LOWER\" (p1 VARCHAR(255) CHARACTER SET UTF8, p2 VARCHAR(16)) RETURNS VARCHAR(255)");
  EXPECT_EQ(s.functions[0].lines, (std::vector<std::string>{"A|LOWER|0|0|37|0|1020|0|4|255", "A|LOWER|2|0|37|0|64|0|4|16"}));
}

TEST(Report, JsonEscapesEveryControlCharacterAndTheOkFlagFollowsTheCounts) {
  EXPECT_EQ(json_string("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
  StatusReport r;
  r.total = 2;
  r.functions["identical"] = {"addday", "addweek"};
  EXPECT_TRUE(r.ok());
  r.other_version = {"addday"};
  EXPECT_FALSE(r.ok());
  EXPECT_NE(json(r).find("\"other_version\": [\"addday\"]"), std::string::npos) << json(r);
}

}  // namespace
}  // namespace vexal_db
