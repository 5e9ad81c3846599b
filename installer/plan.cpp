/*
 * Works out, without touching the database, which SQL statements turn the compared rows into what
 * install or uninstall asks for. make_plan takes one row per library function and either adds its
 * statements, adds refusal lines, or leaves it alone. It goes on after a refusal so that one run
 * reports every obstacle, which means statements may stand beside refusals and the caller has to
 * look at the refusals first. The statements depend on their order and must run as listed.
 * foreign_notes later words the lists of functions left alone or taken over, and the grantee
 * helpers serve both the SQL and the messages.
 */
#include "plan.h"

namespace vexal_db {

// The name a"b comes back as "a""b", so a quote inside a name cannot end the identifier early.
std::string quoted(const std::string& name) {
  std::string q = "\"";
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

namespace {
// Maps a grant's numeric grantee type to its SQL keyword. An unlisted type gives a null pointer,
// which callers must test before building a string from it.
const char* grantee_kind(int type) {
  switch (type) {
    case 8: return "USER";
    case 13: return "ROLE";
    case 5: return "PROCEDURE";
    case 15: return "FUNCTION";
    case 18: return "PACKAGE";
    case 2: return "TRIGGER";
    case 1: return "VIEW";
    case 0: return "TABLE";
  }
  return nullptr;
}

// True only for names that read the same with and without quotes: APP_USERS passes, while App
// fails because unquoted it would be read as APP.
bool plain_identifier(const std::string& s) {
  if (s.empty() || !(s[0] >= 'A' && s[0] <= 'Z')) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$')) return false;
  return true;
}


// The shape of a function's arguments and result: positions and field types
// for a UDR, their number for a legacy declaration (whose types the
// catalogue writes otherwise). Text lengths may change under objects that
// use a function.
std::string shape(const std::vector<std::string>& lines, bool udr) {
  std::string s;
  size_t n = 0;
  for (const std::string& l : lines) {
    if (l[0] != 'A') continue;
    ++n;
    if (!udr) continue;
    // A|name|position|mechanism|type|...
    size_t p1 = l.find('|', 2), p2 = l.find('|', p1 + 1), p3 = l.find('|', p2 + 1), p4 = l.find('|', p3 + 1);
    // A line that starts A|X|1|0|T| adds 1:T; to the shape. The name and the mechanism are passed
    // over, so renaming a parameter does not count as a change.
    s += l.substr(p1 + 1, p2 - p1 - 1) + ":" + l.substr(p3 + 1, p4 - p3 - 1) + ";";
  }
  return udr ? s : std::to_string(n);
}

std::string join(const std::vector<std::string>& v, const char* sep) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : sep) + x;
  return s;
}
}  // namespace

// Goes by how the function is declared now, not by the front end asked for: a module without an
// engine means legacy. A PSQL function being replaced by a legacy one is therefore dropped with
// DROP FUNCTION.
std::string drop_statement(const Declared& d, const std::string& sql_name) {
  return (d.engine.empty() && !d.module.empty() ? "DROP EXTERNAL FUNCTION " : "DROP FUNCTION ") + sql_name;
}

std::vector<std::string> foreign_notes(const PlanInput& in, const Plan& plan) {
  std::vector<std::string> out;
  const std::string udr = in.udr ? " --udr" : "";
  if (!plan.adopted.empty()) {
    out.push_back("vexal-db: took over " + plural(plan.adopted.size(), "function") +
                  " of the library's names that were not the library's (their privileges and what uses them stay):");
    for (const std::string& l : plan.adopted) out.push_back("  " + l);
  }
  if (plan.left.empty()) return out;
  const std::string what = in.install ? "install" : "uninstall";
  out.push_back("vexal-db: " + plural(plan.left.size(), "function") + " of the library's names " +
                (plan.left.size() == 1 ? "is" : "are") + " not the library's; " + what +
                " left " + (plan.left.size() == 1 ? "it" : "them") + " as " + (plan.left.size() == 1 ? "it is" : "they are") +
                ", with " + (plan.left.size() == 1 ? "its" : "their") + " privileges and what uses " +
                (plan.left.size() == 1 ? "it" : "them") + ":");
  for (const std::string& l : plan.left) out.push_back("  " + l);
  // The advice below is about declaring the library's own functions, so an uninstall ends with the
  // list.
  if (!in.install) return out;
  out.push_back("  To declare the library's own: rename or drop each of them (and what uses it), then run vexal-db" + udr +
                " install " + in.database + " again;");
  out.push_back("  to replace them by the library's, keeping their privileges and what uses them: vexal-db" + udr +
                " --adopt install " + in.database);
  for (const std::string& n : plan.looks_like)
    out.push_back("  " + n + " looks like the library's own function declared from another module: --adopt takes it over");
  return out;
}

std::string grantee_clause(const Grant& g, int dialect) {
  // PUBLIC is a keyword here; with USER in front or in quotes it would name a single user.
  if (g.type == 8 && g.grantee == "PUBLIC") return "PUBLIC";
  const char* kind = grantee_kind(g.type);
  if (kind == nullptr) return "";
  // Quotes would make the name a string in dialect 1, so only a plain name can be written: APP
  // gives USER APP, and App gives an empty clause, which grant_all turns into a refusal.
  if (dialect == 1) return plain_identifier(g.grantee) ? std::string(kind) + " " + g.grantee : "";
  return std::string(kind) + " " + quoted(g.grantee);
}

// Unlike grantee_clause this has text for every grant, because it is for messages: an unlisted
// type 99 shows as "type 99" before the name.
std::string grantee_text(const Grant& g) {
  if (g.type == 8 && g.grantee == "PUBLIC") return "PUBLIC";
  const char* kind = grantee_kind(g.type);
  std::string name = plain_identifier(g.grantee) ? g.grantee : quoted(g.grantee);
  return (kind != nullptr ? std::string(kind) : "type " + std::to_string(g.type)) + " " + name +
         (g.option != 0 ? " (with grant option)" : "");
}

Plan make_plan(const PlanInput& in, const std::vector<Row>& rows) {
  Plan plan;
  auto refuse = [&plan](const std::string& line) { plan.refusals.push_back(line); };
  auto redo_advice = [&](const std::string& objects, const std::string& options) {
    refuse("  To go on: drop " + objects + ", run vexal-db" + options + " install again, then create " + objects + " again");
  };
  const std::string kind = in.udr ? "FUNCTION" : "EXTERNAL FUNCTION";
  // Privileges given back after a function is dropped and declared again,
  // in the same transaction.
  auto grant_all = [&](const Wanted& w, const std::set<std::string>& grants) {
    // An empty set adds nothing. A grant that cannot be written is refused instead of skipped,
    // since skipping it would silently take a privilege away. WITH GRANT OPTION is carried over
    // for those who had it.
    for (const std::string& key : grants) {
      Grant g = parse_grant_key(key);
      std::string to = grantee_clause(g, in.dialect);
      if (to.empty()) {
        refuse("vexal-db: " + shown(w.name) + " may be executed by " + grantee_text(g) +
               ", a grant that vexal-db cannot write again in this database; nothing was declared");
        continue;
      }
      plan.statements.push_back("GRANT EXECUTE ON FUNCTION " + w.sql_name + " TO " + to +
                                (g.option != 0 ? " WITH GRANT OPTION" : ""));
    }
  };
  for (const Row& r : rows) {
    const Wanted& w = *r.want;
    const std::string name = shown(w.name);
    // r.have is null for a function the database lacks, so these copies fall back to empty values.
    // Code below that dereferences r.have must first have ruled that case out.
    const std::string deps = r.have != nullptr ? join(r.have->used_by, ", ") : "";
    const std::string front = r.have != nullptr ? r.have->front : "";
    const std::string desc = r.have != nullptr ? r.have->description : "";
    const std::set<std::string> had = r.have != nullptr ? r.have->grants : std::set<std::string>{};
    // Left out of statements, touched and grants_after alike, so nothing is done to the function
    // and no privileges are expected of it.
    if (r.state == State::foreign) {
      plan.left.push_back(name + ": " + r.foreign + (deps.empty() ? "" : ", used by " + deps));
      if (r.looks_like) plan.looks_like.push_back(name);
      continue;
    }
    if (r.adopted) plan.adopted.push_back(name + ": was " + r.foreign + (deps.empty() ? "" : ", used by " + deps));
    // Comes before the test for excluded functions, so uninstall drops one that is declared even
    // if this dialect would not accept it today.
    if (!in.install) {
      if (r.have == nullptr) continue;
      if (!deps.empty()) {
        refuse("vexal-db: " + name + " is used by " + deps + ": a function in use cannot be removed.");
        refuse("  To go on: drop " + deps + " first (or keep the library), then run vexal-db" + std::string(in.udr ? " --udr" : "") +
               " uninstall again");
      }
      plan.statements.push_back(drop_statement(*r.have, w.sql_name));
      plan.touched.insert(w.name);
      ++plan.changes;
      continue;
    }
    if (r.state == State::excluded) continue;
    // Set before the skips below, so a function that needs no statement still has its expected
    // privileges on record: those it has now, or new_grants if it is new.
    plan.grants_after[w.name] = r.have != nullptr ? had : in.new_grants;
    if (r.state == State::identical) {
      // Only the record of the version that declared it, where the
      // description is the installer's own; an empty one (the declarations
      // applied by hand) is left as it is.
      if (desc == in.marker || desc.rfind("declared by vexal ", 0) != 0) continue;
    } else if (in.udr && !deps.empty() && r.state == State::differs &&
               shape(r.have->lines, front == "UDR") != shape(w.lines, front == "UDR")) {
      // The engine alters a used UDR whatever its arguments become, and the
      // objects that call it with the old ones then fail to load.
      refuse("vexal-db: " + name + " is used by " + deps +
             ": its arguments or result differ from this version's, and the objects that use it would no longer load.");
      redo_advice(deps, " --udr");
      continue;
    } else if (in.udr) {
      // Created, or altered in place (a legacy declaration too, into a UDR of
      // the same arguments): the objects that use it follow, and its
      // privileges stay.
      plan.statements.push_back(w.declaration);
      // Only a new function needs grants here. One that is altered keeps its own, and granting
      // new_grants to it would widen who may execute it.
      if (r.state == State::missing) grant_all(w, in.new_grants);
      if (r.state == State::missing && in.new_grants.empty()) plan.ungranted.push_back(name);
      if (!deps.empty()) plan.in_use += (plan.in_use.empty() ? "" : ", ") + name + " (used by " + deps + ")";
    } else if (r.state == State::missing) {
      plan.statements.push_back(w.declaration);
      grant_all(w, in.new_grants);
      if (in.new_grants.empty()) plan.ungranted.push_back(name);
    } else if (deps.empty()) {
      // The order is fixed: the old declaration must go before the name can be declared again, and
      // its privileges go with it, so they are granted from the copy in had once the new function
      // exists.
      plan.statements.push_back(drop_statement(*r.have, w.sql_name));
      plan.statements.push_back(w.declaration);
      grant_all(w, had);
    } else if (front == "UDR" || r.have->module.empty()) {
      // Reached only for a function in use when the legacy front end is wanted. It cannot be
      // dropped, and ALTER EXTERNAL FUNCTION applies only to a legacy one, so both cases end in a
      // refusal.
      if (front == "UDR") {
        refuse("vexal-db: " + name + " is used by " + deps +
               " and is declared as a UDR: a function in use cannot move from the UDR front end back to the legacy one.");
        redo_advice(deps, r.adopted ? " --adopt" : "");
        refuse("  (or keep the UDR declarations and upgrade them with: vexal-db --udr install " + in.database + ")");
      } else {
        refuse("vexal-db: " + name + " is used by " + deps + " and is not a legacy function: a function in use cannot become one.");
        redo_advice(deps, " --adopt");
        refuse("  (or take it over as a UDR, altered in place: vexal-db --udr --adopt install " + in.database + ")");
      }
      continue;
    } else if (argument_lines(r.have->lines) == argument_lines(w.lines)) {
      // Same arguments and result: the engine allows altering a used
      // function's entry point and module in place.
      plan.statements.push_back("ALTER EXTERNAL FUNCTION " + w.sql_name + " ENTRY_POINT '" + entry_point(w.lines) +
                                "' MODULE_NAME 'vexal'");
    } else {
      // The test above compares the argument lines whole, which is stricter than shape: for a
      // legacy function shape sees only their number, and a changed type would pass.
      refuse("vexal-db: " + name + " is used by " + deps +
             ": its arguments or result differ from this version's, and a legacy function in use can change only its entry point in place.");
      redo_advice(deps, "");
      refuse("  (or move to the UDR front end, which alters functions in use in place: vexal-db --udr install " + in.database + ")");
      continue;
    }
    // Follows the declaration because dropping a function discards its comment. The next install
    // reads this text back as the description to tell which version declared the function.
    plan.statements.push_back("COMMENT ON " + kind + " " + w.sql_name + " IS '" + in.marker + "'");
    plan.touched.insert(w.name);
    // Counts functions, not statements: a drop, a declaration, two grants and a comment for one
    // function add 1.
    ++plan.changes;
  }
  return plan;
}

}  // namespace vexal_db
