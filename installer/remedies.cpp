#include "remedies.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <strings.h>
#include <unistd.h>

#include "credentials.h"

namespace vexal_db {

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

namespace {
// Where the server is this machine's (an embedded engine, localhost): the
// folders its UdfAccess = Restrict setting names, when vexal.so is in none
// of them (the engine says the same "module name or entrypoint could not be
// found" whether the setting refuses the module or the file is missing).
// The settings are those of FIREBIRD's root where it has a firebird.conf
// (an embedded engine, a private server), else FB_CONF_DIR's. Empty when
// that cannot be told here.
std::string module_not_in(const std::string& db) {
  const size_t colon = db.find(':');
  if (colon != std::string::npos && colon > 1) {
    std::string host = db.substr(0, colon);
    host = host.substr(0, host.find('/'));
    if (host != "localhost" && host != "127.0.0.1") return "";
  }
  std::string root = env("FIREBIRD"), conf = root + "/firebird.conf";
  if (root.empty() || access(conf.c_str(), R_OK) != 0) {
    if (env("FB_CONF_DIR").empty()) return "";
    conf = env("FB_CONF_DIR") + "/firebird.conf";
    root = env("FB_ROOT");
  }
  std::ifstream in(conf);
  std::string setting;
  for (std::string l; std::getline(in, l);) {
    size_t p = l.find_first_not_of(" \t");
    if (p == std::string::npos || l.compare(p, 9, "UdfAccess") != 0) continue;
    size_t eq = l.find('=', p);
    if (eq != std::string::npos) setting = l.substr(eq + 1);
  }
  auto trim = [](std::string x) {
    x.erase(0, x.find_first_not_of(" \t"));
    x.erase(x.find_last_not_of(" \t\r") + 1);
    return x;
  };
  setting = trim(setting);
  if (setting.size() < 9 || strncasecmp(setting.c_str(), "Restrict", 8) != 0) return "";
  std::string dirs = trim(setting.substr(8)), list;
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(';', start);
    if (end == std::string::npos) end = dirs.size();
    std::string d = trim(dirs.substr(start, end - start));
    start = end + 1;
    if (d.empty()) continue;
    if (d[0] != '/') d = root + "/" + d;
    if (access((d + "/vexal.so").c_str(), F_OK) == 0) return "";
    list += (list.empty() ? "" : ", ") + d;
  }
  return list;
}
}  // namespace

std::string uncallable_reason(Uncallable u, const std::string& db) {
  switch (u) {
    case Uncallable::legacy_broken: return "this engine cannot run legacy external functions";
    case Uncallable::udf_refused: {
      const std::string dirs = module_not_in(db);
      if (!dirs.empty()) return "vexal.so is in none of the folders the server's UdfAccess allows (" + dirs + ")";
      return "the server does not load the legacy module vexal (its UdfAccess setting)";
    }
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
      const std::string dirs = module_not_in(db);
      if (!dirs.empty()) {
        std::cerr << "vexal-db: the server's UdfAccess setting allows legacy modules from " << dirs << ",\n"
                     "but vexal.so is not there, so every legacy function of the library fails as \"function ... is not defined\".\n"
                     "Install the package (or the tarball's install.sh), which puts vexal.so into the engine's UDF folder,\n"
                     "or copy it into one of those folders; no restart is needed. Or declare the functions as UDRs:\n"
                     "    vexal-db --udr install " << (replica ? "PRIMARY" : db) << "\n";
        break;
      }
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

}  // namespace vexal_db
