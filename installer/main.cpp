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

#include <pthread.h>
#include <sys/stat.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue.h"
#include "client.h"
#include "plan.h"
#include "report.h"

namespace vexal_db {
namespace {

const char* const usage_line = "usage: vexal-db [OPTION]... status|install|uninstall DATABASE...";

const char* const help_text = R"(usage: vexal-db [OPTION]... status|install|uninstall DATABASE...
       vexal-db --help | --version

Declares the vexal function library in existing Firebird databases.

Commands:
  status      lists which of the library's functions are declared as this
              version declares them (identical), which differ (and in what:
              the front end, entry point, module, DETERMINISTIC flag, text
              length or arguments), which are missing, and which functions
              of its names are not the library's; says which front end
              (legacy or UDR) the declarations are, which version of vexal
              declared them, who may execute them, whether this server can
              call them and whether the database is a replica; ends with a
              one-line summary per database
  install     declares what is missing and upgrades what differs, keeping
              every function's EXECUTE privileges
  uninstall   removes every function of the library (and its privileges)

A function is the library's when its declaration names the library's module
and one of its entry points: legacy, MODULE_NAME 'vexal'; UDR, EXTERNAL NAME
'vexal_udr!...'; whatever version or text length declared it. Any other
function of one of its names (a PSQL function, another module's, one edited
by hand to an entry point vexal does not have) is not the library's: install
and uninstall leave it, its privileges and what uses it as they are, and
name it; install then exits 1, since the library is incomplete.

Options:
  --udr             the same for the UDR front end (CREATE FUNCTION ... ENGINE
                    UDR, the module vexal_udr); without it, the legacy front
                    end (DECLARE EXTERNAL FUNCTION, the module vexal)
  --text-length N   with --udr: declares every text parameter and result at
                    most VARCHAR(N), N from 1 to 32765 (faster calls where
                    texts are short; a longer argument is an error, a longer
                    result is cut to N characters); install without it
                    restores 32765
  --grant NAME      install: who may execute the functions a first install
                    declares (and functions new to the database): a user or
                    a role (a quoted "name" keeps its case), or PUBLIC;
                    repeatable; --grant none grants to nobody (then only
                    the owner and administrators may call them). Default:
                    PUBLIC, as the engine's built-in functions are callable
                    by every user. Later installs keep every function's
                    privileges as they are.
  --grant-unknown   with --grant: a NAME that is neither a role of the
                    database nor a user of the server's security database
                    (as far as vexal-db may read it) is granted anyway;
                    without it, such a name (a typo) is refused
  --adopt           install: takes over the functions of the library's names
                    that are not the library's, replacing each by the
                    library's (altered in place where in use, keeping its
                    privileges), and names each one
  --format json     status: one JSON object per database, on one line
  --quiet           status: only the one-line summary per database
  --dry-run         install, uninstall: prints the SQL they would run and
                    changes nothing
  --share DIR       the folder of the declaration data (default: the one
                    installed with vexal-db)
  --help            prints this text
  --version         prints the version of vexal

DATABASE is a path (embedded or local) or host:path, as isql takes it;
several may be given, each is handled in its own transaction. Every change
runs in one transaction: when any step fails, nothing is changed.
Functions that views, procedures or triggers use are altered in place;
where that is impossible, nothing is changed and the message names the
objects to drop and create again.

Exit status:
  (of several databases, the worst of them)
  0  status: every function is declared identically by this version and
     the server can call them; install, uninstall: the database ends as
     asked
  1  status: a function is missing, differs, was declared by another
     version, is excluded (dialect 1) or is not the library's, or the
     server cannot call the functions; install, uninstall: refused or
     failed, and the catalogue read again shows nothing changed (or names
     what the engine lost in the rollback); or done in part only (a dialect
     1 database, functions of the library's names that are not its own),
     or the server cannot call the declared functions
  2  an error: a wrong command, option or value, no connection, no client
     library, missing declaration data, FB_ROOT, FIREBIRD or FB_VERSION
     naming no engine
  3  install, uninstall: the connection was lost during the commit and the
     database could not be read again (vexal-db retries for 20 s): whether
     the change went through is unknown; vexal-db status tells
  128+N  stopped by signal N (HUP, INT, TERM); the message says whether
     the database was changed

Environment:
  ISC_USER, ISC_PASSWORD  the Firebird user and password; without ISC_USER
                    they are asked for at a terminal, and without a terminal
                    vexal-db stops (status 2). They never appear on a
                    command line, where other users could read them.
  FIREBIRD          the engine's root folder for an embedded connection
  FB_ROOT, FB_VERSION  which installed engine to use, where there are several
                    (a folder that is no engine's, or a version not
                    installed, is an error)
  VEXAL_BUILD       in a source tree: the build to run (default: build/
                    beside scripts/)

Examples:
  ISC_USER=SYSDBA ISC_PASSWORD=... vexal-db status /var/lib/firebird/data/app.fdb
  vexal-db install localhost:/var/lib/firebird/data/app.fdb
  vexal-db --udr install app.fdb
  vexal-db --udr --grant APP_USERS install app.fdb
  vexal-db --udr --text-length 255 install app.fdb
  vexal-db --format json status app.fdb other.fdb
  vexal-db --dry-run uninstall app.fdb > drop.sql
)";

[[noreturn]] void die(const std::string& m) {
  std::cerr << "vexal-db: " << m << std::endl;
  std::exit(2);
}
[[noreturn]] void bad_usage(const std::string& m) {
  std::cerr << "vexal-db: " << m << "\n" << usage_line << " (vexal-db --help for more)" << std::endl;
  std::exit(2);
}

struct Options {
  std::string action;
  std::vector<std::string> databases;
  bool udr = false;
  int text_length = 32765;  // the longest VARCHAR: the declarations as generated
  bool text_length_given = false;
  bool dry_run = false;
  bool quiet = false;
  bool json = false;
  bool grant_none = false;
  bool grant_unknown = false;       // --grant may name no known user or role
  bool adopt = false;               // install takes over functions of library names that are not the library's
  std::vector<std::string> grants;  // as given
  std::string share;
  bool version = false;
};

// ----------------------------------------------------------------- signals
// HUP, INT and TERM are taken by a thread of their own (they stay blocked
// everywhere else, the engine's threads included); a signal ignored when
// vexal-db started (a background job's INT) stays ignored, as a shell's
// commands do.
sigset_t g_signals;
sigset_t g_ignored;  // ignored when vexal-db started
std::atomic<int> g_signal{0};
std::atomic<bool> g_working{false};       // a database is being read or changed
std::atomic<bool> g_changing{false};      // the change's statements or its commit are running
std::atomic<bool> g_finished{false};      // every database done and reported
std::atomic<Connection*> g_connection{nullptr};
termios g_tty;
std::atomic<bool> g_echo_off{false};

const char* signal_name(int sig) {
  switch (sig) {
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
  }
  return "a signal";
}

void* take_signals(void*) {
  for (;;) {
    int sig = 0;
    if (sigwait(&g_signals, &sig) != 0) continue;
    if (g_finished || sigismember(&g_ignored, sig)) continue;
    if (g_echo_off) tcsetattr(STDIN_FILENO, TCSANOW, &g_tty);
    if (!g_working) {  // nothing started yet
      const char* m = sig == SIGHUP ? "\nvexal-db: stopped by SIGHUP; nothing was changed\n"
                    : sig == SIGINT ? "\nvexal-db: stopped by SIGINT; nothing was changed\n"
                                    : "\nvexal-db: stopped by SIGTERM; nothing was changed\n";
      ssize_t unused = write(STDERR_FILENO, m, std::strlen(m));
      (void)unused;
      _exit(128 + sig);
    }
    if (g_signal.exchange(sig) != 0) {
      // A second signal while the first one's outcome is being read: stop
      // at once, saying what is known.
      const char m[] = "\nvexal-db: stopped again before the outcome could be read; vexal-db status tells what the database holds\n";
      ssize_t unused = write(STDERR_FILENO, m, sizeof m - 1);
      (void)unused;
      _exit(128 + sig);
    }
    // A read is cancelled at once; a change stops between its statements
    // (the loop sees the signal): cancelling a running DROP can make the
    // engine lose the function's owner privilege in the rollback, while a
    // statement that completes and is rolled back loses nothing.
    if (Connection* c = g_connection.load(); c != nullptr && !g_changing) c->cancel();
  }
}

// Blocked before anything else of the program runs (its own static objects,
// main): a signal that comes while it starts waits for the thread that
// reports it, instead of ending the program without a word.
__attribute__((constructor(101))) void block_signals_at_start() {
  sigset_t s;
  sigemptyset(&s);
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&s, sig);
  pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

void start_signal_thread() {
  // All three stay blocked, the ignored ones too: the client library sets
  // handlers of its own (an embedded engine would shut down on INT).
  sigemptyset(&g_signals);
  sigemptyset(&g_ignored);
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) sigaddset(&g_ignored, sig);
    sigaddset(&g_signals, sig);
  }
  pthread_sigmask(SIG_BLOCK, &g_signals, nullptr);
  pthread_t t;
  if (pthread_create(&t, nullptr, take_signals, nullptr) == 0) pthread_detach(t);
}

// ------------------------------------------------------------- environment
Client g_client;
std::string g_user;        // the login, as given
std::string g_shown_user;  // as the engine names it (CURRENT_USER), for messages
std::string g_password;
bool g_has_password = false;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

std::string read_line_from_terminal() {
  std::string s;
  for (char c; read(STDIN_FILENO, &c, 1) == 1 && c != '\n';) s += c;
  return s;
}

void credentials() {
  g_user = env("ISC_USER");
  if (g_user.empty()) {
    if (!isatty(STDIN_FILENO)) die("no Firebird user: set ISC_USER (and ISC_PASSWORD), or run vexal-db at a terminal");
    std::cerr << "Firebird user: " << std::flush;
    g_user = read_line_from_terminal();
    if (g_user.empty()) die("no Firebird user given");
  }
  const char* pw = std::getenv("ISC_PASSWORD");
  if (pw != nullptr) {
    g_password = pw;
    g_has_password = !g_password.empty();
  } else if (isatty(STDIN_FILENO)) {
    std::cerr << "Password for " << g_user << " (empty for none): " << std::flush;
    if (tcgetattr(STDIN_FILENO, &g_tty) == 0) {
      termios quiet = g_tty;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      g_echo_off = true;
      tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    g_password = read_line_from_terminal();
    if (g_echo_off.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &g_tty);
    std::cerr << std::endl;
    g_has_password = !g_password.empty();
  }
}

// ------------------------------------------------------ engine's failures
bool refused_privilege(const EngineError& e);
// One line that names the likely cause of a failed connection and what to
// do, after the engine's own first line.
std::string connection_remedy(const EngineError& e, const std::string& db) {
  auto os = [&e](int n) { return std::find(e.os_errors.begin(), e.os_errors.end(), n) != e.os_errors.end(); };
  const std::string client = env("FB_VERSION");
  if (e.has(code::login))
    return "the user name or password is wrong: set ISC_USER and ISC_PASSWORD to a user of the server "
           "(at a terminal, vexal-db asks for them when ISC_USER is not set)";
  if (e.has(code::network_error))
    return "no server answers there: start the Firebird server, or check the host and port in the database's name";
  if (e.has(code::wrong_ods))
    return "the file belongs to another Firebird version than this client" + (client.empty() ? "" : " (Firebird " + client + ")") +
           ": set FB_ROOT to that engine's folder (FB_ROOT=/opt/firebird vexal-db ...), or connect through its server (host:path)";
  if (e.has(code::bad_db_format)) return "the file is not a Firebird database: check the path";
  // A path of this machine (embedded or local, no host:) can be looked at
  // here: what it is decides the remedy more surely than the engine's code.
  struct stat st {};
  const bool local = !db.empty() && (db[0] == '/' || db[0] == '.') && stat(db.c_str(), &st) == 0;
  if (e.has(code::io_error) && local && S_ISDIR(st.st_mode)) return "it names a folder, not a database file: check the path";
  if (e.has(code::io_error) && local && !S_ISREG(st.st_mode))
    return "it is not a regular file (a device, a FIFO or a socket), so no database: check the path";
  if (e.has(code::io_error) && e.mentions("File size is less than expected"))
    return "the file is not a Firebird database, or is cut short (a copy not complete): check the path, or restore it from a backup";
  if (e.has(code::io_error) && os(ENOENT))
    return "the database file does not exist: check the path (for host:path, the path on the server's machine)";
  if (e.mentions("read-write access to database"))
    return "the engine opens a database for writing, and may not write this file: give the engine's user write access to it "
           "(a server runs as its own user), or mark the database read-only (gfix -mode read_only)";
  if (e.has(code::io_error) && (os(EACCES) || os(EPERM)))
    return "the engine may not open the file: check its owner and permissions (a server runs as its own user), "
           "or connect through the server (localhost:path)";
  if (refused_privilege(e))
    return "the user " + g_user + " may not read it: connect as the database owner or SYSDBA (ISC_USER)";
  if (e.has(code::unavailable))
    return "no engine could open it: for an embedded connection set FB_ROOT (or FIREBIRD) to the engine's folder, "
           "or connect through a server (localhost:path)";
  return "check the database's name, the user (ISC_USER, ISC_PASSWORD) and that its server is running";
}

void print_engine_error(const EngineError& e) {
  for (const std::string& l : e.lines) std::cerr << "  " << l << "\n";
}

// Whether the engine refused for want of privileges ("no permission for
// EXECUTE access", "No permission for CREATE FUNCTION operation", "There
// is no privilege for this operation": the wording and the codes vary
// with the version).
bool refused_privilege(const EngineError& e) {
  if (e.has(code::no_priv) || e.has(code::dyn_no_priv)) return true;
  for (std::string l : e.lines) {
    for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (l.find("no permission for") != std::string::npos || l.find("no privilege for") != std::string::npos) return true;
  }
  return false;
}

// A refusal for want of privileges: who ran it, and who may.
bool privilege_note(const EngineError& e) {
  if (!refused_privilege(e)) return false;
  std::cerr << "vexal-db: the user " << (g_shown_user.empty() ? g_user : g_shown_user)
            << " may not change this database's functions: connect as the database owner or SYSDBA (ISC_USER)\n";
  return true;
}

// ----------------------------------------------------------- the catalogue
struct Context {
  const Options& opt;
  const Share& base;  // the declaration data as installed
  std::string db;
};

// Reads the catalogue in the transaction open on `c` (left open).
bool read_catalogue(Connection& c, const Share& share, Snapshot& snap, std::string& current_user, EngineError& err) {
  std::vector<std::string> lines;
  for (const std::string& q : share.catalogue_queries)
    if (!c.query(q, lines, err)) return false;
  // A replica's mode (Firebird 4 on; older engines have none).
  std::vector<std::string> extra;
  EngineError ignored;
  if (c.query("SELECT CAST(MON$REPLICA_MODE AS VARCHAR(8)) FROM MON$DATABASE", extra, ignored) && !extra.empty())
    lines.push_back("R|" + extra[0]);
  extra.clear();
  if (c.query("SELECT CAST(CURRENT_USER AS VARCHAR(64)) FROM RDB$DATABASE", extra, ignored) && !extra.empty())
    current_user = extra[0];
  snap = parse_snapshot(std::move(lines));
  snap.raw.erase(std::remove_if(snap.raw.begin(), snap.raw.end(), [](const std::string& l) { return l.rfind("R|", 0) == 0; }),
                 snap.raw.end());
  return true;
}

bool read_snapshot(Connection& c, const Share& share, Snapshot& snap, std::string& current_user, EngineError& err) {
  if (!c.begin(true, err)) return false;
  const bool ok = read_catalogue(c, share, snap, current_user, err);
  c.rollback();
  return ok;
}

bool has_word(const std::string& text, const std::string& word) {
  auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) {
    bool before = p == 0 || !is_word(text[p - 1]);
    bool after = p + word.size() >= text.size() || !is_word(text[p + word.size()]);
    if (before && after) return true;
  }
  return false;
}

std::string without_strings(const std::string& s) {
  std::string o;
  bool in = false;
  for (char c : s) {
    if (c == '\'') in = !in;
    else if (!in) o += c;
  }
  return o;
}

// Dialect 1: each declaration not yet identical tried in one transaction
// that is rolled back, and a call of each parsed; those the engine refuses
// (a reserved word, a type dialect 1 lacks, a keyword no call can start
// with) are excluded with the engine's reason. A DATE there means
// TIMESTAMP: a function of dates would receive or return the wrong type,
// so those are excluded too.
void probe_dialect1(Connection& c, bool udr, std::vector<Row>& rows) {
  EngineError err;
  if (!c.begin(false, err)) return;
  for (Row& r : rows) {
    if (r.state == State::identical) continue;
    const Wanted& w = *r.want;
    if (has_word(without_strings(w.declaration), "DATE")) {
      r.excluded_reason = "it takes or returns a DATE, which dialect 1 reads as TIMESTAMP";
      continue;
    }
    if (r.state == State::foreign) continue;
    if (r.state == State::differs && !udr) c.execute(drop_statement(*r.have, w.sql_name), err);
    if (!c.execute(w.declaration, err)) {
      if (err.mentions("Token unknown")) {
        r.excluded_reason = "its name is a reserved word, and dialect 1 has no quoted names";
      } else {
        std::string msg;
        for (size_t i = 1; i < err.lines.size(); ++i) {
          const std::string& l = err.lines[i];
          if (l.rfind("SQL error code", 0) != 0 && l.rfind("Dynamic SQL Error", 0) != 0 && l.rfind("Token unknown", 0) != 0)
            msg = l;
        }
        r.excluded_reason = msg.empty() ? err.first() : msg;
      }
      continue;
    }
    // A name dialect 1 takes in a declaration may still be a keyword a
    // call cannot start with (week, space): only its parse matters here.
    if (!c.prepare("SELECT " + w.sql_name + "() FROM RDB$DATABASE", err) && err.mentions("Token unknown"))
      r.excluded_reason = "its name is a keyword that starts no call in dialect 1, which has no quoted names";
  }
  c.rollback();
  for (Row& r : rows)
    if (!r.excluded_reason.empty()) r.state = State::excluded;
}

void dialect1_note(const std::vector<Row>& rows) {
  size_t n = 0;
  for (const Row& r : rows) n += r.state == State::excluded;
  if (n == 0) return;
  std::cerr << "vexal-db: " << plural(n, "function") << " cannot be declared in this dialect 1 database:\n";
  for (const Row& r : rows)
    if (r.state == State::excluded) std::cerr << "  " << shown(r.want->name) << ": " << r.excluded_reason << "\n";
  std::cerr << "  To use them, move the database to SQL dialect 3 (after checking its own SQL\n"
               "  for dialect 1 features: gfix -sql_dialect 3 DATABASE), then run\n"
               "  vexal-db install again.\n";
}

// Whether the server can call the declared functions of the front end
// compared: empty when it can, else why not.
enum class Uncallable { no, legacy_broken, udf_refused, udr_unloadable };

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f;
  for (size_t s = 0;;) {
    size_t p = line.find('|', s);
    f.push_back(line.substr(s, p == std::string::npos ? std::string::npos : p - s));
    if (p == std::string::npos) return f;
    s = p + 1;
  }
}

Uncallable probe_calls(Connection& c, const Snapshot& snap, const std::vector<Row>& rows, bool udr, EngineError& why) {
  // Engines that cannot run legacy external functions at all: Firebird 6's
  // interface is broken in the engine itself, for any module (a call can
  // crash the server process), so no legacy call is made to find out.
  const Row* probe = nullptr;
  size_t args = 0;
  for (const Row& r : rows) {
    if (r.have == nullptr || r.state == State::excluded || r.state == State::foreign) continue;
    const Declared& d = *r.have;
    std::string f_line;
    for (const std::string& l : d.lines)
      if (l[0] == 'F') f_line = l;
    // F|name|entry|module|return|engine
    std::vector<std::string> f = fields(f_line);
    if (f.size() < 6) continue;
    bool mine = udr ? (f[5] == "UDR" && f[2].rfind("vexal_udr!", 0) == 0) : (f[5].empty() && f[3] == "vexal");
    if (!mine) continue;
    if (!udr && snap.engine_major() >= 6) return Uncallable::legacy_broken;
    if (f[4] != "0") continue;  // (a blob result needs a record of its own)
    probe = &r;
    args = 0;
    for (const std::string& l : d.lines)
      if (l[0] == 'A' && fields(l).size() > 2 && fields(l)[2] != "0") ++args;  // (position 0 is the result)
    break;
  }
  if (probe == nullptr) return Uncallable::no;
  std::string call = "SELECT " + probe->want->sql_name + "(";
  for (size_t i = 0; i < args; ++i) call += i ? ", NULL" : "NULL";
  call += ") FROM RDB$DATABASE";
  EngineError err;
  std::vector<std::string> out;
  if (!c.begin(true, err)) return Uncallable::no;
  bool ok = c.query(call, out, why);
  c.rollback();
  if (ok) return Uncallable::no;
  if (!udr) return why.mentions("module name or entrypoint could not be found") || why.mentions("is not defined")
                       ? Uncallable::udf_refused : Uncallable::no;
  return why.mentions("UDR module not loaded") || why.mentions("module") || why.mentions("plugin")
             ? Uncallable::udr_unloadable : Uncallable::no;
}

const char* uncallable_reason(Uncallable u) {
  switch (u) {
    case Uncallable::legacy_broken: return "this engine cannot run legacy external functions";
    case Uncallable::udf_refused: return "the server does not load the legacy module vexal (its UdfAccess setting)";
    case Uncallable::udr_unloadable: return "this server cannot load vexal_udr";
    case Uncallable::no: break;
  }
  return "";
}

void uncallable_advice(Uncallable u, const Snapshot& snap, const std::string& db, const EngineError& why) {
  const bool replica = snap.replica_mode == 1;
  switch (u) {
    case Uncallable::legacy_broken:
      std::cerr << "vexal-db: this database has legacy declarations of the library, which this engine\n"
                   "(Firebird " << snap.engine_major() << ") cannot run: calling them fails or crashes the server process.\n"
                   "Convert them in place (views, procedures and triggers that use them keep working) with\n"
                   "    vexal-db --udr install " << db << "\n";
      break;
    case Uncallable::udf_refused: {
      std::string conf = "the server's firebird.conf";
      if (!env("FB_CONF_DIR").empty()) conf += " (on this machine " + env("FB_CONF_DIR") + "/firebird.conf)";
      std::cerr << "vexal-db: the server does not load the legacy module vexal: its UdfAccess setting does not\n"
                   "allow it, so every legacy function of the library fails as \"function ... is not defined\".\n"
                   "Either allow it in " << conf << " with\n"
                   "    UdfAccess = Restrict UDF\n"
                   "  (the engine's UDF folder, where vexal.so must be: the Debian package and the tarball's\n"
                   "  install.sh put it there) and restart the server,\n"
                   "or declare the functions as UDRs instead, which need no setting:\n"
                   "    vexal-db --udr install " << (replica ? "PRIMARY" : db) << "\n";
      if (replica) std::cerr << "  (on the primary: this database is a read-only replica, where vexal-db changes nothing)\n";
      break;
    }
    case Uncallable::udr_unloadable:
      std::cerr << "vexal-db: " << db << ": declared, but this server cannot load vexal_udr: install the package here\n"
                << "  (libvexal_udr.so in the engine's plugins/udr folder); the engine says: " << why.first() << "\n";
      break;
    case Uncallable::no: break;
  }
}

// The grants a function new to the database gets: on a first install
// those of --grant (PUBLIC by default); later, those every function of the
// library already declared shares, unless --grant names others.
// Only the library's own functions count: those of its names that are not
// the library's (or are being taken over) say nothing of its privileges.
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

// ------------------------------------------------------------------ status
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
  std::map<std::set<std::string>, size_t> sets;
  if (cx.opt.udr) r.text_length = declared_text_length(rows);
  for (const Row& row : rows) {
    r.functions[state_name(row.state)].push_back(shown(row.want->name));
    if (row.state == State::foreign) r.foreign.emplace_back(shown(row.want->name), row.foreign);
    if (row.state == State::differs) r.differences.emplace_back(shown(row.want->name), difference(*row.want, *row.have));
    if (row.have == nullptr || row.state == State::foreign) continue;
    fronts.insert(row.have->front);
    const std::string& d = row.have->description;
    if (d.rfind("declared by vexal ", 0) == 0) {
      versions.insert(d.substr(18));
      if (row.state == State::identical && d != marker) r.other_version.push_back(shown(row.want->name));
    }
    if (row.have->front != r.compared) r.wrong_front.push_back(row.have->front);
    for (const std::string& g : row.have->grants) ++who[grantee_text(parse_grant_key(g))];
    ++sets[row.have->grants];
  }
  r.front_end = fronts.empty() ? "" : fronts.size() > 1 ? "mixed" : *fronts.begin();
  r.declared_by.assign(versions.begin(), versions.end());
  for (const auto& [g, n] : who) r.execute.emplace_back(g, n);
  std::sort(r.execute.begin(), r.execute.end(), [](const auto& a, const auto& b) { return a.second > b.second || (a.second == b.second && a.first < b.first); });
  // The privileges most of the functions have; those that differ are named.
  const std::set<std::string>* common = nullptr;
  size_t best = 0;
  for (const auto& [s, n] : sets)
    if (n > best) best = n, common = &s;
  for (const Row& row : rows) {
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
  size_t udr = 0, legacy = 0;
  std::map<std::string, size_t> other;
  for (const Row& r : rows) {
    if (r.have == nullptr || r.state == State::foreign) continue;
    if (r.have->front == "UDR" && !cx.opt.udr) ++udr;
    if (r.have->front == "legacy" && cx.opt.udr) ++legacy;
    const std::string& d = r.have->description;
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

int print_status(const Context& cx, Connection& c, const Snapshot& snap, const std::vector<Row>& rows, const std::string& marker) {
  StatusReport r = status_report(cx, snap, rows, marker);
  EngineError why;
  Uncallable u = probe_calls(c, snap, rows, cx.opt.udr, why);
  if (u != Uncallable::no) {
    r.callable = false;
    r.not_callable_reason = uncallable_reason(u);
  }
  if (cx.opt.json) {
    std::cout << json(r) << std::endl;
  } else if (cx.opt.quiet) {
    std::cout << r.summary() << std::endl;
  } else {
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
    std::cout << r.summary() << std::endl;
  }
  return r.ok() ? 0 : 1;
}

// ----------------------------------------------------------------- changes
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
      std::cerr << ")\n";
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
      privilege_note(err);
      if (err.has(code::update_conflict) || err.has(code::deadlock) || err.has(code::lock_conflict) || err.has(code::lock_timeout))
        std::cerr << "vexal-db: another transaction changed these functions (or their privileges) since this run read them, "
                     "or holds them: run vexal-db again\n";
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
      if (!committed) {
        print_engine_error(err);
        if (!privilege_note(err) && err.mentions("UDR module not loaded"))
          std::cerr << "vexal-db: a server cannot load vexal_udr (the engine names the path above; with synchronous "
                       "replication it may be a replica's server): install the package there, then run vexal-db --udr install again\n";
      }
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

// ----------------------------------------------------------------- options
std::string grant_name(const std::string& given) {
  // A quoted name keeps its case (and may hold any character); an unquoted
  // one is an identifier, which SQL reads in upper case. Nothing else is
  // taken: the name goes into the GRANT statements.
  if (given.size() >= 2 && given.front() == '"' && given.back() == '"') {
    std::string inner = given.substr(1, given.size() - 2), name;
    for (size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] == '"') {
        if (i + 1 >= inner.size() || inner[i + 1] != '"') return "";
        ++i;
      }
      name += inner[i];
    }
    return name.size() <= 63 && !name.empty() ? name : "";
  }
  if (given.empty() || given.size() > 63 || !std::isalpha(static_cast<unsigned char>(given[0]))) return "";
  std::string name;
  for (char ch : given) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (!std::isalnum(c) && c != '_' && c != '$') return "";
    name += static_cast<char>(std::toupper(c));
  }
  return name;
}

Options parse(int argc, char** argv) {
  Options o;
  std::string text_length;
  bool has_format = false;
  std::string format;
  std::vector<std::string> pos;
  auto value = [&](int& i, const std::string& arg, const std::string& opt) -> std::string {
    if (arg.size() > opt.size() && arg.compare(0, opt.size() + 1, opt + "=") == 0) return arg.substr(opt.size() + 1);
    if (i + 1 >= argc) bad_usage(opt + " needs a value");
    return argv[++i];
  };
  auto is = [](const std::string& arg, const std::string& opt) { return arg == opt || arg.rfind(opt + "=", 0) == 0; };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::cout << help_text;
      std::exit(0);
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--udr") {
      o.udr = true;
    } else if (a == "--adopt") {
      o.adopt = true;
    } else if (a == "--grant-unknown") {
      o.grant_unknown = true;
    } else if (a == "--dry-run") {
      o.dry_run = true;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (is(a, "--share")) {
      o.share = value(i, a, "--share");
    } else if (is(a, "--text-length")) {
      text_length = value(i, a, "--text-length");
      o.text_length_given = true;
      if (text_length.empty()) text_length = "x";
    } else if (is(a, "--format")) {
      format = value(i, a, "--format");
      has_format = true;
    } else if (is(a, "--grant")) {
      std::string g = value(i, a, "--grant");
      if (g == "none" || g == "NONE") {
        o.grant_none = true;
        continue;
      }
      std::string name = grant_name(g);
      if (name.empty())
        bad_usage("--grant takes the name of a user or a role (letters, digits, _ and $, or a \"quoted name\"), PUBLIC or none, not '" + g + "'");
      o.grants.push_back(name);
    } else if (a == "--") {
      for (++i; i < argc; ++i) pos.push_back(argv[i]);
    } else if (a.size() > 1 && a[0] == '-') {
      bad_usage("unknown option " + a);
    } else {
      pos.push_back(a);
    }
  }
  if (o.version) return o;
  if (pos.empty()) bad_usage("a command is needed: status, install or uninstall");
  o.action = pos[0];
  if (o.action != "status" && o.action != "install" && o.action != "uninstall") bad_usage("unknown command " + o.action);
  o.databases.assign(pos.begin() + 1, pos.end());
  if (o.databases.empty()) bad_usage("the database is missing");
  if (o.dry_run && o.action == "status") bad_usage("--dry-run applies to install and uninstall");
  if (has_format) {
    if (format != "json" && format != "text") bad_usage("--format takes json or text, not '" + format + "'");
    if (o.action != "status") bad_usage("--format applies to status");
    o.json = format == "json";
  }
  if (o.quiet && o.action != "status") bad_usage("--quiet applies to status");
  if ((o.grant_none || !o.grants.empty()) && o.action != "install") bad_usage("--grant applies to install");
  if (o.grant_unknown && o.grants.empty()) bad_usage("--grant-unknown goes with --grant NAME");
  if (o.adopt && o.action != "install") bad_usage("--adopt applies to install");
  if (o.grant_none && !o.grants.empty()) bad_usage("--grant none grants to nobody: it cannot go with other --grant names");
  if (o.text_length_given) {
    if (!o.udr) bad_usage("--text-length applies to the UDR declarations (--udr) only");
    bool digits = !text_length.empty() && text_length.size() <= 5 &&
                  std::all_of(text_length.begin(), text_length.end(), [](char c) { return c >= '0' && c <= '9'; });
    int n = digits ? std::atoi(text_length.c_str()) : 0;
    if (n < 1 || n > 32765) bad_usage("--text-length takes a number of characters from 1 to 32765, not '" + text_length + "'");
    o.text_length = n;
  }
  return o;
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
