/*
 * Compares a database's declarations with the wanted ones and prints the result. The rows, already
 * given their states, are first gathered into a StatusReport; a trial call then tells whether the
 * server can run the functions, and only after that is the report printed, since its verdict
 * depends on the answer. Findings go to standard output as JSON, as one line or as a full listing;
 * the advice that follows the listing goes to standard error. The value returned is 0 when the
 * report is ok and 1 otherwise.
 */
#include "status.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <set>

#include "credentials.h"
#include "plan.h"
#include "probes.h"
#include "remedies.h"
#include "report.h"

namespace vexal_db {

namespace {
// Fills the report from the rows alone. The call probe has not run yet, so callable keeps its
// default of true until print_status corrects it.
StatusReport status_report(const Context& cx, const Snapshot& snap, const std::vector<Row>& rows, const std::string& marker) {
  StatusReport r;
  r.database = cx.db;
  r.engine_version = snap.engine_version;
  r.dialect = snap.dialect;
  r.compared = cx.opt.udr ? "UDR" : "legacy";
  r.this_version = cx.base.version;
  r.replica = snap.replica_mode == 1;
  r.total = rows.size();
  std::set<std::string> fronts, versions;
  std::map<std::string, size_t> who;
  // Counts how many functions share exactly the same set of grants, to find the usual set below.
  std::map<std::set<std::string>, size_t> sets;
  if (cx.opt.udr) r.text_length = declared_text_length(rows);
  for (const Row& row : rows) {
    r.functions[state_name(row.state)].push_back(shown(row.want->name));
    if (row.state == State::foreign) r.foreign.emplace_back(shown(row.want->name), row.foreign);
    if (row.state == State::differs) r.differences.emplace_back(shown(row.want->name), difference(*row.want, *row.have));
    // What follows describes the library's own declarations, so functions that are missing or
    // foreign are left out of the fronts, versions and privileges.
    if (row.have == nullptr || row.state == State::foreign) continue;
    if (!row.have->owner_privilege && !row.have->owner.empty())
      r.owner_privilege_lost.emplace_back(shown(row.want->name), row.have->owner);
    fronts.insert(row.have->front);
    const std::string& d = row.have->description;
    // The prefix is 18 characters long, so substr(18) leaves the version alone; a description that
    // starts otherwise records no version.
    if (d.rfind("declared by vexal ", 0) == 0) {
      versions.insert(d.substr(18));
      // Just identical functions are listed here: one that differs is already a problem under its
      // own state and would be counted twice in the summary.
      if (row.state == State::identical && d != marker) r.other_version.push_back(shown(row.want->name));
    }
    if (row.have->front != r.compared) r.wrong_front.push_back(row.have->front);
    for (const std::string& g : row.have->grants) ++who[grantee_text(parse_grant_key(g))];
    ++sets[row.have->grants];
  }
  // One front gives its own name, two give "mixed", and none gives the empty string that JSON
  // shows as null.
  r.front_end = fronts.empty() ? "" : fronts.size() > 1 ? "mixed" : *fronts.begin();
  r.declared_by.assign(versions.begin(), versions.end());
  for (const auto& [g, n] : who) r.execute.emplace_back(g, n);
  // The grantee with the most functions comes first; equal counts go by name, so the order is the
  // same from run to run.
  std::sort(r.execute.begin(), r.execute.end(), [](const auto& a, const auto& b) { return a.second > b.second || (a.second == b.second && a.first < b.first); });
  // The privileges most of the functions have; those that differ are named.
  const std::set<std::string>* common = nullptr;
  size_t best = 0;
  // The comparison is strict, so on a tie the first set in map order wins. common points into
  // sets, which must not change from here on.
  for (const auto& [s, n] : sets)
    if (n > best) best = n, common = &s;
  for (const Row& row : rows) {
    // If 100 functions are granted to PUBLIC and 2 to nobody, the 2 are listed, with "owner and
    // administrators only" in place of the empty list.
    if (row.have == nullptr || row.state == State::foreign || common == nullptr || row.have->grants == *common) continue;
    std::string list;
    for (const std::string& g : row.have->grants) list += (list.empty() ? "" : ", ") + grantee_text(parse_grant_key(g));
    r.execute_differs.emplace_back(shown(row.want->name), list.empty() ? "owner and administrators only" : list);
  }
  return r;
}

// Which front end the library's functions are declared with, when it is
// not the one compared, and which version of vexal declared them, when
// another.
void front_and_version_notes(const Context& cx, const std::vector<Row>& rows, const std::string& marker) {
  // Each counter counts the front that is not compared, so at most one of them is above zero in a
  // run.
  size_t udr = 0, legacy = 0;
  std::map<std::string, size_t> other;
  for (const Row& r : rows) {
    if (r.have == nullptr || r.state == State::foreign) continue;
    if (r.have->front == "UDR" && !cx.opt.udr) ++udr;
    if (r.have->front == "legacy" && cx.opt.udr) ++legacy;
    const std::string& d = r.have->description;
    // Unlike other_version in the report, this counts functions that differ as well, as install
    // upgrades them too.
    if (d.rfind("declared by vexal ", 0) == 0 && d != marker) ++other[d.substr(18)];
  }
  auto n_of = [](size_t n, const char* verb_one, const char* verb_many) {
    return std::to_string(n) + " of the library's functions " + (n == 1 ? verb_one : verb_many);
  };
  if (udr != 0)
    std::cerr << "vexal-db: " << n_of(udr, "is", "are") << " UDR declarations: compare them with vexal-db --udr status " << cx.db << "\n";
  if (legacy != 0)
    std::cerr << "vexal-db: " << n_of(legacy, "is", "are") << " legacy declarations: compare them with vexal-db status " << cx.db
              << " (without --udr); vexal-db --udr install moves them to UDR\n";
  for (const auto& [v, n] : other)
    std::cerr << "vexal-db: " << n_of(n, "was", "were") << " declared by vexal " << v << " (this is vexal " << cx.base.version
              << "); vexal-db" << (cx.opt.udr ? " --udr" : "") << " install upgrades " << (n == 1 ? "it" : "them") << "\n";
}

}  // namespace

int print_status(const Context& cx, Connection& c, const Snapshot& snap, const std::vector<Row>& rows, const std::string& marker) {
  StatusReport r = status_report(cx, snap, rows, marker);
  EngineError why;
  // The probe runs in a transaction of its own on c. The engine's words land in why, which the
  // advice at the end may quote.
  Uncallable u = probe_calls(c, snap, rows, cx.opt.udr, why);
  if (u != Uncallable::no) {
    r.callable = false;
    r.not_callable_reason = uncallable_reason(u, cx.db);
  }
  // JSON and the quiet form print nothing else, so a program that reads the output gets a single
  // line.
  if (cx.opt.json) {
    std::cout << json(r) << std::endl;
  } else if (cx.opt.quiet) {
    std::cout << r.summary() << std::endl;
  } else {
    // Kept in a variable because the loop below holds a pointer to its text.
    const std::string foreign = state_name(State::foreign);
    for (const char* s : {"identical", "differs", "missing", "excluded", foreign.c_str()}) {
      if (std::strcmp(s, "excluded") == 0 && snap.dialect != 1) continue;
      if (s == foreign && r.foreign.empty()) continue;
      std::printf("%-9s %zu\n", s, r.count(s));
      if (std::strcmp(s, "differs") == 0) {
        for (const auto& [n, what] : r.differences) std::printf("  %s: %s\n", n.c_str(), what.c_str());
      } else if (s == foreign) {
        for (const auto& [n, what] : r.foreign) std::printf("  %s: %s\n", n.c_str(), what.c_str());
      } else if (std::strcmp(s, "identical") != 0 && r.functions.count(s) != 0) {
        for (const std::string& n : r.functions.at(s)) std::printf("  %s\n", n.c_str());
      }
    }
    std::string priv;
    for (const auto& [g, n] : r.execute) priv += (priv.empty() ? "" : ", ") + g + " (" + std::to_string(n) + ")";
    std::printf("EXECUTE: %s\n", priv.empty() ? "owner and administrators only" : priv.c_str());
    for (const auto& [f, g] : r.execute_differs) std::printf("  %s: %s\n", f.c_str(), g.c_str());
    // Goes through the rows again, under the same condition as in status_report, because the GRANT
    // needs the names quoted as SQL, while the report holds them as shown to people.
    for (const Row& row : rows)
      if (row.have != nullptr && row.state != State::foreign && !row.have->owner_privilege && !row.have->owner.empty())
        std::printf("  %s: its owner %s has lost its own EXECUTE privilege; restore it, as SYSDBA, with GRANT EXECUTE ON FUNCTION %s TO USER %s WITH GRANT OPTION\n",
                    shown(row.want->name).c_str(), row.have->owner.c_str(), quoted(row.want->name).c_str(), quoted(row.have->owner).c_str());
    // The listing may still be buffered while standard error is not: without the flush the notes
    // could appear before it.
    std::fflush(stdout);
    dialect1_note(rows);
    front_and_version_notes(cx, rows, marker);
    if (!r.foreign.empty())
      std::cerr << "vexal-db: " << plural(r.foreign.size(), "function") << " of the library's names "
                << (r.foreign.size() == 1 ? "is" : "are") << " not the library's (install and uninstall leave "
                << (r.foreign.size() == 1 ? "it" : "them") << " alone): rename or drop "
                << (r.foreign.size() == 1 ? "it" : "them") << " before installing, or take "
                << (r.foreign.size() == 1 ? "it" : "them") << " over with vexal-db" << (cx.opt.udr ? " --udr" : "")
                << " --adopt install " << cx.db << "\n";
    if (r.replica)
      std::cerr << "vexal-db: " << cx.db << " is a read-only replica: its functions come from the primary, where install "
                << "and uninstall run\n";
    uncallable_advice(u, snap, cx.db, why);
    // The summary comes last, after the notes, so the verdict ends the output.
    std::cout << r.summary() << std::endl;
  }
  return r.ok() ? 0 : 1;
}

}  // namespace vexal_db
