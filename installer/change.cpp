#include "change.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <set>
#include <thread>

#include "credentials.h"
#include "plan.h"
#include "probes.h"
#include "remedies.h"
#include "signals.h"

namespace vexal_db {
namespace {

// The grants a function new to the database gets: on a first install
// those of --grant (PUBLIC by default); later, those every function of the
// library already declared shares, unless --grant names others.
// Only the library's own functions count: those of its names that are not
bool new_grants(const Options& o, Connection& c, const std::vector<Row>& rows, std::set<std::string>& out) {
  auto library = [](const Row& r) { return r.have != nullptr && r.state != State::foreign && !r.adopted; };
  bool first = std::none_of(rows.begin(), rows.end(), library);
  if (o.grant_none) return true;
  if (o.grants.empty()) {
    if (first) {
      out.insert(grant_key(Grant{8, 0, "PUBLIC"}));
      return true;
    }
    bool any = false;
    for (const Row& r : rows) {
      if (!library(r)) continue;
      if (!any) {
        out = r.have->grants;
        any = true;
      } else {
        std::set<std::string> both;
        std::set_intersection(out.begin(), out.end(), r.have->grants.begin(), r.have->grants.end(),
                              std::inserter(both, both.begin()));
        out = both;
      }
    }
    return true;
  }
  // A name given is a role where the database has a role of that name, else
  // a user, who must be one of the security database's where vexal-db can
  // read it (an administrator sees every user there, others only
  // themselves): a name of nobody would give no one access, silently.
  std::set<std::string> roles, users;
  EngineError err;
  bool users_known = false;
  {  // (in the change's transaction)
    std::vector<std::string> v;
    c.query("SELECT CAST(TRIM(RDB$ROLE_NAME) AS VARCHAR(64)) FROM RDB$ROLES", v, err);
    roles.insert(v.begin(), v.end());
    v.clear();
    EngineError ignored;
    if (c.query("SELECT CAST(TRIM(SEC$USER_NAME) AS VARCHAR(64)) FROM SEC$USERS", v, ignored)) {
      users.insert(v.begin(), v.end());
      users_known = users.size() > 1 || g_shown_user == "SYSDBA";
    }
  }
  bool ok = true;
  for (const std::string& name : o.grants) {
    if (name == "PUBLIC") {
      out.insert(grant_key(Grant{8, 0, "PUBLIC"}));
      continue;
    }
    const bool role = roles.count(name) != 0;
    if (!role && users_known && !users.count(name) && !o.grant_unknown) {
      std::cerr << "vexal-db: --grant " << name << " names no role of this database and no user of its server's security "
                << "database: check the name, or add --grant-unknown where it is meant (a user still to be created, or of "
                << "another security database)" << std::endl;
      ok = false;
    }
    out.insert(grant_key(Grant{role ? 13 : 8, 0, name}));
  }
  return ok;
}

enum class Outcome { as_before, as_asked, other };

// Whether the database holds what the plan asked: every function declared
// and recorded as asked (or gone), those not the library's as they were.
// The privileges are not compared: the plan's GRANTs are in the same
// transaction as its declarations, so they are there when those are, and
// another session may grant or revoke as soon as the commit is done.
Outcome judge(const Options& o, const Share& share, const Snapshot& before, const Snapshot& after, const Plan& plan,
              const std::vector<Row>& planned, const std::string& marker) {
  if (after.raw == before.raw) return Outcome::as_before;
  std::vector<Row> now = compare(share, after);
  for (size_t i = 0; i < now.size(); ++i) {
    const Row& r = now[i];
    const Row& p = planned[i];
    if (p.state == State::foreign) {
      if (r.state != State::foreign || r.have->lines != p.have->lines) return Outcome::other;
      continue;
    }
    if (o.action == "uninstall") {
      if (r.have != nullptr) return Outcome::other;
      continue;
    }
    if (p.state == State::excluded) continue;
    if (r.state != State::identical) return Outcome::other;
    if (plan.touched.count(r.want->name) && r.have->description != marker) return Outcome::other;
  }
  return Outcome::as_asked;
}

std::string holdings(const Share& share, const Snapshot& snap) {
  std::vector<Row> now = compare(share, snap);
  size_t n[4] = {0, 0, 0, 0};
  for (const Row& r : now)
    ++n[r.state == State::identical ? 0 : r.state == State::differs ? 1 : r.state == State::foreign ? 3 : 2];
  return "identical " + std::to_string(n[0]) + ", differs " + std::to_string(n[1]) + ", missing " + std::to_string(n[2]) +
         (n[3] != 0 ? ", not the library's " + std::to_string(n[3]) : std::string()) + " (of " + std::to_string(now.size()) + ")";
}

bool network_failed(const EngineError& e) {
  return e.has(code::network_error) || e.has(code::net_read_err) || e.has(code::net_write_err) || e.has(code::conn_lost);
}

// Reads the catalogue again on a connection of its own (the first one may
// have been cancelled or cut), with the same credentials; while the network
// fails it tries again, for 20 s at most. With `gone` (the first
// connection's id, when it was cut during the commit), it reads only once
// the server has ended that connection: until then the server may still be
// committing (a commit of many declarations takes a while), and the
// catalogue would show the old state. False when it cannot be read.
bool reread(const Context& cx, const Share& share, Snapshot& snap, EngineError& err, const std::string& gone = "") {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    err = EngineError{};
    {
      Connection c(g_client);
      std::string user;
      if (c.attach(cx.db, g_user, g_has_password ? &g_password : nullptr, err)) {
        bool old_one_there = false;
        if (!gone.empty() && c.begin(true, err)) {
          std::vector<std::string> n;
          EngineError ignored;
          old_one_there = c.query("SELECT CAST(COUNT(*) AS VARCHAR(8)) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + gone, n, ignored) &&
                          !n.empty() && n[0] != "0";
          c.rollback();
        }
        if (!old_one_there && read_snapshot(c, share, snap, user, err)) return true;
        if (old_one_there) {
          err = EngineError{};
          err.lines.push_back("the server is still at work on the connection that was cut");
          if (std::chrono::steady_clock::now() >= deadline) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(250));
          continue;
        }
      }
    }
    if (!network_failed(err) || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

// Tests hold a run at a named point ("read": the change's transaction has
// read the catalogue; "commit": every statement ran, the commit is next):
// with VEXAL_DB_TEST_PAUSE=DIR, where the test made DIR/POINT, vexal-db
// makes DIR/POINT.reached and waits until the test removes DIR/POINT (60 s
// at most, or a signal).
void test_pause(const char* point) {
  const std::string dir = env("VEXAL_DB_TEST_PAUSE");
  if (dir.empty()) return;
  const std::string file = dir + "/" + point;
  if (access(file.c_str(), F_OK) != 0) return;
  FILE* f = std::fopen((file + ".reached").c_str(), "w");
  if (f == nullptr) return;
  std::fclose(f);
  for (int i = 0; i < 600 && access(file.c_str(), F_OK) == 0 && g_signal == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// "nothing was changed" after a rollback only where the catalogue, read
// again, says so. The engine can lose rows in a rollback itself (a
// function's owner privilege, when a running DROP is cancelled: vexal-db
// stops a change only between statements, but the server may cancel):
// each row lost is named with its remedy.
void rollback_report(const Context& cx, const Share& share, const Snapshot& before, const std::string& how) {
  Snapshot after;
  EngineError rerr;
  if (!reread(cx, share, after, rerr)) {
    std::cerr << "vexal-db: " << how << "the change was rolled back, but the catalogue cannot be read again to check it: "
              << rerr.first() << "; vexal-db status " << cx.db << " tells" << std::endl;
    return;
  }
  std::vector<std::string> lost, gained;
  std::set_difference(before.raw.begin(), before.raw.end(), after.raw.begin(), after.raw.end(), std::back_inserter(lost));
  std::set_difference(after.raw.begin(), after.raw.end(), before.raw.begin(), before.raw.end(), std::back_inserter(gained));
  // A rollback undoes what this run did and adds nothing; what the engine
  // can lose in it is a function's owner privilege. Any other difference is
  // another transaction's, committed since this run read the catalogue.
  std::vector<std::string> engine_lost, others;
  for (const std::string& l : lost) {
    const size_t p = l.find('|', 2);
    const std::string fn = l.rfind("P|", 0) == 0 && p != std::string::npos ? l.substr(2, p - 2) : "";
    const Grant g = parse_grant_key(p != std::string::npos ? l.substr(p + 1) : "");
    auto it = before.functions.find(fn);
    if (it != before.functions.end() && g.type == 8 && g.grantee == it->second.owner) engine_lost.push_back(l);
    else others.push_back("-" + l);
  }
  for (const std::string& l : gained) others.push_back("+" + l);
  if (engine_lost.empty()) {
    std::cerr << "vexal-db: " << how << "nothing was changed" << std::endl;
    if (!others.empty()) {
      std::cerr << "  (since this run read the catalogue, another transaction changed it:";
      for (const std::string& l : others) std::cerr << " " << l;
      std::cerr << "): run vexal-db again\n";
    }
    return;
  }
  std::cerr << "vexal-db: " << how << "the change was rolled back, but the engine lost in the rollback:\n";
  for (const std::string& l : engine_lost) {
    const size_t p = l.find('|', 2);
    const std::string fn = l.substr(2, p - 2);
    const Grant g = parse_grant_key(l.substr(p + 1));
    std::cerr << "  " << shown(fn) << ": its owner's own EXECUTE privilege (" << grantee_text(g) << ")\n"
              << "    restore it, connected as SYSDBA: GRANT EXECUTE ON FUNCTION " << quoted(fn) << " TO " << grantee_clause(g, 3)
              << " WITH GRANT OPTION\n";
  }
  std::cerr << "  vexal-db status " << cx.db << " tells what it holds now" << std::endl;
}

// What a statement's or the commit's failure means: privileges, a UDR
// module a server cannot load, another transaction in the way.
void failure_notes(const EngineError& err) {
  if (!privilege_note(err) && err.mentions("UDR module not loaded"))
    std::cerr << "vexal-db: a server cannot load vexal_udr (the engine names the path above; with synchronous "
                 "replication it may be a replica's server): install the package there, then run vexal-db --udr install again\n";
  if (err.has(code::update_conflict) || err.has(code::deadlock) || err.has(code::lock_conflict) || err.has(code::lock_timeout))
    std::cerr << "vexal-db: another transaction changed these functions (or their privileges) since this run read them, "
                 "or holds them: run vexal-db again\n";
}
}  // namespace

int run_change(const Context& cx, Connection& c, const Share& share, const std::vector<Row>& probed, const std::string& marker) {
  const Options& o = cx.opt;
  const bool install = o.action == "install";
  const std::string at = cx.opt.databases.size() > 1 ? cx.db + ": " : "";
  auto stopped = [&](int sig) {
    std::cerr << "vexal-db: " << at << "stopped by " << signal_name(sig) << "; nothing was changed" << std::endl;
    return 128 + sig;
  };
  // The plan is made from the catalogue as the change's own transaction
  // sees it: nothing committed by others between reading and changing can
  // be undone by it.
  EngineError err;
  Snapshot before;
  std::string user;
  if (!c.begin(false, err) || !read_catalogue(c, share, before, user, err)) {
    c.rollback();
    if (g_signal != 0) return stopped(g_signal);
    std::cerr << "vexal-db: " << cx.db << ": " << err.first() << "\n";
    if (!privilege_note(err) && err.has(code::read_only_database))
      std::cerr << "vexal-db: " << cx.db << " is read-only: make it writable (gfix -mode read_write) first\n";
    std::cerr << "vexal-db: " << at << "the change could not start; nothing was changed" << std::endl;
    return 1;
  }
  // (its id tells, after a cut, when the server is done with it)
  std::vector<std::string> id;
  EngineError ignored;
  c.query("SELECT CAST(CURRENT_CONNECTION AS VARCHAR(20)) FROM RDB$DATABASE", id, ignored);
  const std::string attachment = id.empty() ? "" : id[0];
  std::vector<Row> rows = compare(share, before, o.adopt && install);
  for (size_t i = 0; i < rows.size() && i < probed.size(); ++i)
    if (probed[i].state == State::excluded && (rows[i].state == State::differs || rows[i].state == State::missing)) {
      rows[i].state = State::excluded;
      rows[i].excluded_reason = probed[i].excluded_reason;
    }
  test_pause("read");
  PlanInput in;
  in.install = install;
  in.udr = o.udr;
  in.dialect = before.dialect;
  in.marker = marker;
  in.database = cx.db;
  const bool grants_known = !install || new_grants(o, c, rows, in.new_grants);
  Plan plan = make_plan(in, rows);
  for (const std::string& l : plan.refusals) std::cerr << l << "\n";
  if (!plan.refusals.empty() || !grants_known) {
    c.rollback();
    std::cerr << "vexal-db: " << at << "nothing was changed" << std::endl;
    return 1;
  }
  const std::vector<std::string> notes = foreign_notes(in, plan);
  auto print_notes = [&] {
    for (const std::string& l : notes) std::cerr << l << "\n";
    if (!plan.ungranted.empty() && !o.grant_none) {
      std::string names;
      for (size_t i = 0; i < plan.ungranted.size() && i < 5; ++i) names += (i ? ", " : "") + plan.ungranted[i];
      if (plan.ungranted.size() > 5) names += ", ...";
      std::cerr << "vexal-db: " << plural(plan.ungranted.size(), "function") << " new to the database ("
                << names << ") " << (plan.ungranted.size() == 1 ? "gets" : "get")
                << " no EXECUTE privilege, since the library's functions share none: only the owner and administrators may "
                << "call " << (plan.ungranted.size() == 1 ? "it" : "them") << "; grant it by hand, or run install with --grant NAME\n";
    }
  };
  // Functions of library names left as another's: the library is not whole.
  const int incomplete = install && !plan.left.empty() ? 1 : 0;
  size_t excluded = std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.state == State::excluded; });
  if (o.dry_run && plan.changes != 0) {
    c.rollback();
    std::cout << "SET AUTODDL OFF;\nSET BAIL ON;\n";
    for (const std::string& s : plan.statements) std::cout << s << ";\n";
    std::cout << "COMMIT;" << std::endl;
    print_notes();
    std::cerr << "vexal-db: dry run: " << o.action << " would change " << plural(plan.changes, "function")
              << "; nothing was changed" << std::endl;
    dialect1_note(rows);
    return incomplete;
  }
  std::string done;
  if (plan.changes == 0) {
    c.rollback();
  } else {
    std::string failed;
    g_changing = true;
    for (size_t i = 0; failed.empty() && i < plan.statements.size() && g_signal == 0; ++i)
      if (!c.execute(plan.statements[i], err)) failed = plan.statements[i];
    if (!failed.empty() || g_signal != 0) {
      c.rollback();
      g_changing = false;
      const int sig = g_signal;
      if (sig != 0) {
        rollback_report(cx, share, before, at + "stopped by " + signal_name(sig) + "; ");
        return 128 + sig;
      }
      std::cerr << "vexal-db: this statement failed: " << failed.substr(0, 200) << (failed.size() > 200 ? " ..." : "") << "\n";
      print_engine_error(err);
      failure_notes(err);
      rollback_report(cx, share, before, at + "a step failed; ");
      if (!plan.in_use.empty())
        std::cerr << "  Altered in place were " << plan.in_use << ". Where the engine's message names one of those objects,\n"
                  << "  drop it, run vexal-db" << (o.udr ? " --udr" : "") << " install again, then create it again.\n";
      return 1;
    }
    test_pause("commit");
    if (g_signal != 0) {  // (come while the last statement ran)
      c.rollback();
      g_changing = false;
      rollback_report(cx, share, before, at + "stopped by " + signal_name(g_signal) + "; ");
      return 128 + g_signal;
    }
    const bool committed = c.commit(err);
    if (!committed) c.rollback();
    g_changing = false;
    if (!committed && !network_failed(err)) {
      // The engine refused the commit: it did not happen, and the
      // catalogue read again shows what others may have changed meanwhile.
      print_engine_error(err);
      failure_notes(err);
      rollback_report(cx, share, before, at + "the commit failed; ");
      return g_signal != 0 ? 128 + g_signal : 1;
    }
    // Whatever the commit said, what the database now holds decides.
    Snapshot after;
    EngineError rerr;
    if (!reread(cx, share, after, rerr, !committed && network_failed(err) ? attachment : "")) {
      if (committed)
        std::cerr << "vexal-db: " << at << "the change was committed, but the catalogue cannot be read again to check what it holds: ";
      else
        std::cerr << "vexal-db: " << at << "the outcome is unknown: the commit was cut off (" << err.first()
                  << "), and the catalogue cannot be read again to see whether it went through: ";
      std::cerr << rerr.first() << "; vexal-db status " << cx.db << " tells" << std::endl;
      return g_signal != 0 ? 128 + g_signal : 3;
    }
    Outcome out = judge(o, share, before, after, plan, rows, marker);
    const int sig = g_signal;
    if (out == Outcome::as_before) {
      if (sig != 0) return stopped(sig);
      if (!committed) print_engine_error(err);
      std::cerr << "vexal-db: " << at << (committed ? "the engine reported the change as committed, but " : "the commit failed; ")
                << "nothing was changed" << std::endl;
      return 1;
    }
    if (out == Outcome::other) {
      std::cerr << "vexal-db: " << (sig != 0 ? std::string("stopped by ") + signal_name(sig) + "; " : std::string())
                << cx.db << " now holds: " << holdings(share, after) << "; vexal-db" << (o.udr ? " --udr" : "") << " "
                << o.action << " " << cx.db << " completes it" << std::endl;
      return sig != 0 ? 128 + sig : 1;
    }
    if (!committed) std::cerr << "vexal-db: " << at << "the connection was lost during the commit (" << err.first()
                              << "), but the change went through: read again on a new connection\n";
    if (sig != 0) {
      print_notes();
      std::cerr << "vexal-db: " << at << "stopped by " << signal_name(sig) << " after the change was committed: " << o.action
                << " done (" << plural(plan.changes, "function") << ")" << std::endl;
      return 128 + sig;
    }
    if (excluded != 0) {
      print_notes();
      std::cerr << "vexal-db: " << o.action << " declared " << plural(plan.changes, "function") << ", but not all of the library:\n";
      dialect1_note(rows);
      return 1;
    }
    done = "vexal-db: " + at + o.action + " done (" + plural(plan.changes, "function") + ")";
  }
  print_notes();
  if (excluded != 0) {
    // (what this dialect allows is all declared: a rerun has nothing to do)
    std::cerr << "vexal-db: " << at << "nothing to do" << std::endl;
    dialect1_note(rows);
    return 1;
  }
  // "nothing to do" and "done" only where status would say the library is
  // callable: declared the legacy way, the functions are of use only where
  // the server loads the module; as UDRs, where it loads vexal_udr.
  if (install) {
    Snapshot now;
    EngineError rerr;
    std::string u;
    if (read_snapshot(c, share, now, u, rerr)) {
      std::vector<Row> nrows = compare(share, now);
      EngineError why;
      Uncallable un = probe_calls(c, now, nrows, o.udr, why);
      if (un != Uncallable::no) {
        if (plan.changes == 0) std::cerr << "vexal-db: " << at << "the functions are declared, but the server cannot call them:\n";
        else std::cerr << "vexal-db: " << at << plural(plan.changes, "function") << " declared, but the server cannot call them:\n";
        uncallable_advice(un, now, cx.db, why);
        return 1;
      }
    }
  }
  if (incomplete != 0) {
    std::cerr << "vexal-db: " << at << (done.empty() ? "nothing else to do" : done.substr(10) ) << "; the library is incomplete: "
              << plural(plan.left.size(), "function") << " of its names " << (plan.left.size() == 1 ? "is" : "are") << " another's (above)"
              << std::endl;
    return 1;
  }
  std::cerr << (done.empty() ? "vexal-db: " + at + "nothing to do" : done) << std::endl;
  return 0;
}

}  // namespace vexal_db
