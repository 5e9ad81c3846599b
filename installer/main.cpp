// vexal-db: declares the vexal library in existing Firebird databases,
// reports how they declare it, and removes it. `vexal-db --help` prints the
// whole usage (the same text as the manual page vexal-db(1)); the notes
// here are on how it works.
//
// It talks to the engine through Firebird's client library (the engine's
// own, which the vexal-db script finds and names in VEXAL_FBCLIENT), so it
// sees each statement's outcome and the commit's, and writes no temporary
// files. The catalogue form of the functions a database declares
// (catalogue.sql) is compared with the form this version's declarations
// take there (signatures*.txt, recorded at build time). Every change runs
// in one transaction, statement by statement, and is committed only when
// every statement succeeded; afterwards the catalogue is read again, and
// "done" is said only when it holds what was asked. A signal (HUP, INT,
// TERM) cancels the running statement and rolls back; if it came while
// the commit was under way, the catalogue is read again and what it holds
// is reported. Killed outright, vexal-db takes its connection with it,
// and the engine discards the open transaction.
//
// Functions that views, procedures or triggers use cannot be dropped; an
// upgrade alters such a function in place, and refuses (changing nothing)
// when its arguments or result would change. Where a function is dropped
// and declared again, the same transaction gives back exactly the EXECUTE
// privileges it had; a function new to the database gets those the
// library's other functions all share, or on a first install those of
// --grant (PUBLIC by default, as the engine's built-in functions are).
//
// In a dialect 1 database a double-quoted name is a string and some of the
// library's names are reserved words: names are written unquoted there, and
// the engine itself is asked (each declaration tried in a transaction that
// is rolled back) which declarations the dialect allows.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "catalogue.h"
#include "change.h"
#include "client.h"
#include "credentials.h"
#include "options.h"
#include "probes.h"
#include "remedies.h"
#include "report.h"
#include "session.h"
#include "signals.h"
#include "status.h"

namespace vexal_db {
namespace {

int run_database(const Options& o, const Share& base, const std::string& db) {
  Context cx{o, base, db};
  Connection c(g_client);
  g_connection = &c;
  struct Reset {
    ~Reset() { g_connection = nullptr; }
  } reset;
  EngineError err;
  auto failed = [&](const std::string& what) {
    if (o.json)
      std::cout << "{\"database\": " << json_string(db) << ", \"error\": " << json_string(err.first()) << ", \"ok\": false}" << std::endl;
    // The engine's first line, with the system's reason (its last line)
    // where it gives one.
    std::string said = err.first();
    if (err.lines.size() > 1 && !err.os_errors.empty()) said += " (" + err.lines.back().substr(err.lines.back()[0] == '-') + ")";
    std::cerr << "vexal-db: " << db << ": " << said << "\n"
              << "vexal-db: " << what << db << ": " << connection_remedy(err, db) << std::endl;
    return 2;
  };
  auto stopped = [&] {
    std::cerr << "vexal-db: " << (o.databases.size() > 1 ? db + ": " : std::string()) << "stopped by " << signal_name(g_signal)
              << "; nothing was changed" << std::endl;
    return 128 + g_signal;
  };
  if (!c.attach(db, g_user, g_has_password ? &g_password : nullptr, err))
    return g_signal != 0 ? stopped() : failed("cannot read the catalogue of ");
  Snapshot before;
  std::string current_user;
  if (!read_snapshot(c, base, before, current_user, err))
    return g_signal != 0 ? stopped() : failed("cannot read the catalogue of ");
  g_shown_user = current_user.empty() ? g_user : current_user;
  Share share = base;
  shorten(share, o.text_length);
  if (before.dialect == 1) unquote_names(share);
  std::vector<Row> rows = compare(share, before);
  const std::string marker = "declared by vexal " + base.version;
  const bool replica = before.replica_mode == 1;
  if (replica && o.action != "status") {
    std::cerr << "vexal-db: " << db << " is a read-only replica: run vexal-db " << o.action << " on the primary" << std::endl;
    return 1;
  }
  if (before.dialect == 1 && o.action != "uninstall" && !replica) probe_dialect1(c, o.udr, rows);
  if (g_signal != 0) return stopped();
  if (o.action == "install" && !o.udr && before.engine_major() >= 6) {
    std::cerr << "vexal-db: this engine (Firebird " << before.engine_major()
              << ") cannot run legacy external functions (calls fail or crash the server); declare them as UDRs: vexal-db --udr install "
              << db << std::endl;
    return 1;
  }
  if (o.action == "status") return print_status(cx, c, before, rows, marker);
  return run_change(cx, c, share, rows, marker);
}

}  // namespace
}  // namespace vexal_db

int main(int argc, char** argv) {
  using namespace vexal_db;
  start_signal_thread();
  Options o = parse(argc, argv);
  std::string share_dir = !o.share.empty() ? o.share : env("VEXAL_SHARE");
  if (o.version) {
    FILE* f = std::fopen((share_dir + "/version").c_str(), "r");
    char line[64] = {0};
    if (f == nullptr || std::fgets(line, sizeof line, f) == nullptr) {
      if (f != nullptr) std::fclose(f);
      die("the version is not known: " + share_dir + "/version not found (use --share)");
    }
    std::fclose(f);
    std::string ver = line;
    ver.erase(ver.find_last_not_of("\r\n") + 1);
    std::cout << "vexal-db (vexal) " << ver << std::endl;
    return 0;
  }
  Share share;
  std::string why;
  if (!load_share(share_dir, o.udr, share, why)) die(why);
  std::string lib = env("VEXAL_FBCLIENT");
  if (lib.empty()) lib = "libfbclient.so.2";
  if (!g_client.load(lib, why))
    die("the Firebird client library " + lib + " cannot be loaded (" + why + "): install Debian's libfbclient2, or set FB_ROOT to the engine's folder");
  credentials();
  g_working = true;
  int worst = 0;
  for (const std::string& db : o.databases) {
    if (g_signal != 0) {
      std::cerr << "vexal-db: stopped by " << signal_name(g_signal) << " before " << db << ", which was not changed" << std::endl;
      return 128 + g_signal;
    }
    int rc = run_database(o, share, db);
    if (rc >= 128) {
      std::string rest;
      for (size_t i = static_cast<size_t>(&db - o.databases.data()) + 1; i < o.databases.size(); ++i)
        rest += (rest.empty() ? "" : ", ") + o.databases[i];
      if (!rest.empty()) std::cerr << "vexal-db: not started on " << rest << ", which " << (rest.find(", ") == std::string::npos ? "was" : "were") << " not changed" << std::endl;
      return rc;
    }
    worst = std::max(worst, rc);
  }
  // A signal that comes now finds everything done and reported.
  g_finished = true;
  return worst;
}
