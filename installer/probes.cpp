#include "probes.h"

#include <cctype>
#include <iostream>
#include <string>

#include "plan.h"

namespace vexal_db {

namespace {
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

}  // namespace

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


namespace {
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f;
  for (size_t s = 0;;) {
    size_t p = line.find('|', s);
    f.push_back(line.substr(s, p == std::string::npos ? std::string::npos : p - s));
    if (p == std::string::npos) return f;
    s = p + 1;
  }
}

}  // namespace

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

}  // namespace vexal_db
