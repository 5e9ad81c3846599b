#include "catalogue.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vexal_db {

namespace {
std::vector<std::string> split(const std::string& s, char sep, size_t max_fields = 0) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    if (max_fields != 0 && out.size() + 1 == max_fields) {
      out.push_back(s.substr(start));
      return out;
    }
    size_t p = s.find(sep, start);
    if (p == std::string::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, p - start));
    start = p + 1;
  }
}

std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  return s;
}

bool read_lines(const std::string& path, std::vector<std::string>& out) {
  std::ifstream in(path);
  if (!in) return false;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return true;
}

int to_int(const std::string& s) { return static_cast<int>(std::strtol(s.c_str(), nullptr, 10)); }
}  // namespace

std::string grant_key(const Grant& g) {
  return std::to_string(g.type) + "|" + std::to_string(g.option) + "|" + g.grantee;
}

Grant parse_grant_key(const std::string& key) {
  std::vector<std::string> f = split(key, '|', 3);
  Grant g;
  if (f.size() == 3) {
    g.type = to_int(f[0]);
    g.option = to_int(f[1]);
    g.grantee = f[2];
  }
  return g;
}

int Snapshot::engine_major() const { return to_int(engine_version); }

Snapshot parse_snapshot(std::vector<std::string> lines) {
  Snapshot snap;
  for (std::string& l : lines) l = rtrim(l);
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  std::map<std::string, std::string> owners;
  std::vector<std::pair<std::string, Grant>> grants;
  for (const std::string& l : lines) {
    if (l.size() < 2 || l[1] != '|') continue;
    const char kind = l[0];
    const std::string rest = l.substr(2);
    if (kind == 'F' || kind == 'A') {
      std::vector<std::string> f = split(rest, '|');
      Declared& d = snap.functions[f[0]];
      d.lines.push_back(l);
      if (kind == 'F') d.front = f.size() > 4 && f[4] == "UDR" ? "UDR" : "legacy";
    } else if (kind == 'D') {
      std::vector<std::string> f = split(rest, '|', 2);
      if (f.size() == 2) snap.functions[f[0]].used_by.push_back(f[1]);
    } else if (kind == 'M') {
      std::vector<std::string> f = split(rest, '|', 2);
      if (f.size() == 2) snap.functions[f[0]].description = f[1];
    } else if (kind == 'O') {
      std::vector<std::string> f = split(rest, '|', 2);
      if (f.size() == 2) owners[f[0]] = f[1];
    } else if (kind == 'P') {
      // P|function|type|option|grantee
      std::vector<std::string> f = split(rest, '|', 4);
      if (f.size() == 4) grants.emplace_back(f[0], Grant{to_int(f[1]), to_int(f[2]), f[3]});
    } else if (kind == 'S') {
      snap.dialect = to_int(rest);
    } else if (kind == 'E') {
      snap.engine_version = rest;
    } else if (kind == 'R') {
      snap.replica_mode = to_int(rest);
    }
  }
  // Lines about names that are no functions (a dependency on a package's
  // function, say) are dropped.
  for (auto it = snap.functions.begin(); it != snap.functions.end();)
    it = it->second.lines.empty() ? snap.functions.erase(it) : std::next(it);
  for (auto& [name, d] : snap.functions) {
    d.owner = owners[name];
    std::sort(d.used_by.begin(), d.used_by.end());
    d.used_by.erase(std::unique(d.used_by.begin(), d.used_by.end()), d.used_by.end());
  }
  // The owner's own privilege (with the grant option, made with the
  // function) is not a grant anyone made: it follows whoever declares it.
  for (const auto& [name, g] : grants) {
    auto it = snap.functions.find(name);
    if (it == snap.functions.end()) continue;
    if (g.type == 8 && g.grantee == it->second.owner) continue;
    it->second.grants.insert(grant_key(g));
  }
  snap.raw = std::move(lines);
  return snap;
}

bool load_share(const std::string& dir, bool udr, Share& share, std::string& why) {
  share = Share{};
  share.dir = dir;
  const std::string suffix = udr ? "_udr" : "";
  const std::string decl_file = dir + "/declarations" + suffix + ".tsv";
  const std::string sig_file = dir + "/signatures" + suffix + ".txt";
  const std::string cat_file = dir + "/catalogue.sql";
  std::vector<std::string> decls, sigs, cat, version;
  for (const auto& [path, out] : {std::pair{decl_file, &decls}, {sig_file, &sigs}, {cat_file, &cat}}) {
    if (!read_lines(path, *out)) {
      why = path + " not found (use --share)";
      return false;
    }
  }
  if (!read_lines(dir + "/version", version) || version.empty() || version[0].empty()) {
    why = dir + "/version not found (use --share)";
    return false;
  }
  share.version = version[0];
  // catalogue.sql: its statements, without comments and isql's own commands.
  std::string stmt;
  for (const std::string& raw : cat) {
    std::string l = rtrim(raw);
    if (l.rfind("--", 0) == 0 || l.empty()) continue;
    if (stmt.empty() && l.rfind("SET ", 0) == 0) continue;
    stmt += (stmt.empty() ? "" : "\n") + l;
    if (l.back() == ';') {
      stmt.pop_back();
      share.catalogue_queries.push_back(stmt);
      stmt.clear();
    }
  }
  std::map<std::string, std::vector<std::string>> forms;
  for (const std::string& l : sigs) {
    std::string s = rtrim(l);
    if (s.size() < 3 || (s[0] != 'F' && s[0] != 'A') || s[1] != '|') continue;
    forms[split(s.substr(2), '|')[0]].push_back(s);
  }
  for (const std::string& l : decls) {
    std::vector<std::string> f = split(l, '\t', 3);
    if (f.size() != 3) continue;
    Wanted w{f[0], f[1], f[2], forms[f[0]]};
    std::sort(w.lines.begin(), w.lines.end());
    share.functions.push_back(std::move(w));
  }
  std::sort(share.functions.begin(), share.functions.end(),
            [](const Wanted& a, const Wanted& b) { return a.name < b.name; });
  return true;
}

void shorten(Share& share, int n) {
  for (Wanted& w : share.functions) {
    // VARCHAR(L) with L > n becomes VARCHAR(n) in the statement ...
    std::string out, d = w.declaration;
    for (size_t p; (p = d.find("VARCHAR(")) != std::string::npos;) {
      size_t close = d.find(')', p);
      if (close == std::string::npos) break;
      int len = to_int(d.substr(p + 8, close - p - 8));
      out += d.substr(0, p) + "VARCHAR(" + std::to_string(len > n ? n : len) + ")";
      d = d.substr(close + 1);
    }
    w.declaration = out + d;
    // ... and in its catalogue form (field type 37; field 7 is the length
    // in bytes, field 10 in characters).
    for (std::string& l : w.lines) {
      if (l[0] != 'A') continue;
      std::vector<std::string> f = split(l, '|');
      if (f.size() < 10 || f[4] != "37" || to_int(f[9]) <= n) continue;
      f[6] = std::to_string(to_int(f[6]) / to_int(f[9]) * n);
      f[9] = std::to_string(n);
      std::string j;
      for (const std::string& x : f) j += (j.empty() ? "" : "|") + x;
      l = j;
    }
    std::sort(w.lines.begin(), w.lines.end());
  }
}

void unquote_names(Share& share) {
  for (Wanted& w : share.functions) {
    const std::string& s = w.sql_name;
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') continue;
    std::string bare = s.substr(1, s.size() - 2);
    size_t p = w.declaration.find("FUNCTION " + s);
    if (p != std::string::npos) w.declaration.replace(p + 9, s.size(), bare);
    w.sql_name = bare;
  }
}

const char* state_name(State s) {
  switch (s) {
    case State::identical: return "identical";
    case State::differs: return "differs";
    case State::missing: return "missing";
    case State::excluded: return "excluded";
  }
  return "?";
}

std::vector<Row> compare(const Share& share, const Snapshot& snap) {
  std::vector<Row> rows;
  for (const Wanted& w : share.functions) {
    Row r;
    r.want = &w;
    auto it = snap.functions.find(w.name);
    if (it != snap.functions.end()) {
      r.have = &it->second;
      r.state = it->second.lines == w.lines ? State::identical : State::differs;
    }
    rows.push_back(r);
  }
  return rows;
}

std::string shown(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string plural(size_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace vexal_db
