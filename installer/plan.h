// What install and uninstall change in a database: the statements of one
// transaction, the privileges every function must have afterwards, and the
// refusals that keep anything from changing.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue.h"

namespace vexal_db {

struct PlanInput {
  bool install = true;  // else uninstall
  bool udr = false;
  int dialect = 3;
  std::string marker;        // "declared by vexal V"
  std::string database;      // as given, for the advice
  std::string option_text;   // " --udr" or "" (and " --text-length N"), for the advice
  // The privileges a function new to the database gets.
  std::set<std::string> new_grants;
};

struct Plan {
  std::vector<std::string> statements;
  std::vector<std::string> refusals;  // message lines; nothing may change when there are any
  std::map<std::string, std::set<std::string>> grants_after;  // function -> its privileges afterwards
  std::set<std::string> touched;   // functions the plan declares, alters or records
  std::string in_use;              // altered in place though used: "lower (used by V)"
  size_t changes = 0;
  // Functions of library names that are not the library's: left alone
  // ("addday: a PSQL function, used by V"), or taken over (--adopt).
  std::vector<std::string> left, adopted;
  std::vector<std::string> looks_like;  // of those left, the library's function from another module
  std::vector<std::string> ungranted;   // declared anew with no EXECUTE privilege for anyone
};

Plan make_plan(const PlanInput& in, const std::vector<Row>& rows);

// The statement that drops a function as it is declared: DROP EXTERNAL
// FUNCTION for a legacy one, DROP FUNCTION for a UDR or PSQL function.
std::string drop_statement(const Declared& d, const std::string& sql_name);

// The lines that tell what a run left alone (or took over), and how to go on.
std::vector<std::string> foreign_notes(const PlanInput& in, const Plan& plan);

// The clause a GRANT names a grantee with (PUBLIC, USER "APP", ROLE ...);
// empty when dialect 1 cannot write the name.
std::string grantee_clause(const Grant& g, int dialect);
// "PUBLIC", "USER APP", "ROLE CLERK": how status names a grantee.
std::string grantee_text(const Grant& g);
// A name written as SQL writes an identifier: in double quotes, any quote
// inside doubled.
std::string quoted(const std::string& name);

}  // namespace vexal_db
