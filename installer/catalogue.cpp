/*
 * Turns two bodies of '|'-separated text lines, the database's catalogue and the installed
 * declaration data, into the same shape, then pairs them by function name. load_share() builds the
 * wanted side, which shorten() and unquote_names() may adapt in place; parse_snapshot() builds the
 * declared side; compare() joins the two into rows, and difference() words what a row shows. Two
 * functions count as identical when their line vectors are equal, so both sides must be trimmed
 * and sorted the same way. Nothing is kept between calls: rows point into the Share and Snapshot
 * they were made from, which must outlive them unchanged.
 */
#include "catalogue.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vexal_db {

namespace {
// Empty fields are kept and the result has at least one element, so f[0] is valid even for an
// empty string. With max_fields set, the last field takes the rest, separators included: "8|0|A|B"
// split in 3 gives "8", "0" and "A|B". Zero means no limit.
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

// Drops the padding of fixed-width output and the CR of a CRLF file, either of which would make
// equal lines compare as different.
std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  return s;
}

// Appends to `out` without clearing it; false means that the file could not be opened.
bool read_lines(const std::string& path, std::vector<std::string>& out) {
  std::ifstream in(path);
  if (!in) return false;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return true;
}

// Reads leading digits and ignores what follows, giving 0 where there are none: "5.0.1" is 5,
// which engine_major() relies on.
int to_int(const std::string& s) { return static_cast<int>(std::strtol(s.c_str(), nullptr, 10)); }
}  // namespace

// The grantee comes last so that parse_grant_key() can give it back whole even if it holds a '|'.
// The layout is that of a P line after its function name, so the tail of such a line can be parsed
// as a key too.
std::string grant_key(const Grant& g) {
  return std::to_string(g.type) + "|" + std::to_string(g.option) + "|" + g.grantee;
}

// A key with fewer than three fields gives the default Grant: type 8, no grant option, an empty
// grantee.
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
  // Trimming comes before sorting, and sorting before unique(), which only removes neighbours. The
  // order also carries over to each function's `lines`, which compare() matches as a whole, and to
  // `raw`, on which the change code runs set_difference.
  for (std::string& l : lines) l = rtrim(l);
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  std::map<std::string, std::string> owners;
  // Owners and grants are held back until all lines are read: whether a grant is the owner's own
  // can be told only once the owner is known, and a grant must not create an entry for a name that
  // is no function.
  std::vector<std::pair<std::string, Grant>> grants;
  for (const std::string& l : lines) {
    if (l.size() < 2 || l[1] != '|') continue;
    const char kind = l[0];
    const std::string rest = l.substr(2);
    if (kind == 'F' || kind == 'A') {
      std::vector<std::string> f = split(rest, '|');
      // The entry is made by whichever line names the function first. Sorted input brings A and D
      // lines before F, so the header usually completes an entry that already exists.
      Declared& d = snap.functions[f[0]];
      d.lines.push_back(l);
      if (kind == 'F') {
        // A header with fewer than five fields counts as legacy, and its entry, module and engine
        // stay empty. Here f[0] is the name, since the "F|" was cut off; difference() splits the
        // whole line, so its indexes are one higher.
        d.front = f.size() > 4 && f[4] == "UDR" ? "UDR" : "legacy";
        if (f.size() > 4) d.entry = f[1], d.module = f[2], d.engine = f[4];
      }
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
    // A function without an O line gets an empty owner.
    d.owner = owners[name];
    std::sort(d.used_by.begin(), d.used_by.end());
    d.used_by.erase(std::unique(d.used_by.begin(), d.used_by.end()), d.used_by.end());
  }
  // The owner's own privilege (with the grant option, made with the
  // function) is not a grant anyone made: it follows whoever declares it.
  for (const auto& [name, g] : grants) {
    // Uses find() and not [], which would bring back the names just dropped.
    auto it = snap.functions.find(name);
    if (it == snap.functions.end()) continue;
    // Kept out of `grants`, the owner's privilege cannot pass for one that the functions share
    // when the grants of a new function are worked out from those already declared.
    if (g.type == 8 && g.grantee == it->second.owner) {
      it->second.owner_privilege = true;
      continue;
    }
    it->second.grants.insert(grant_key(g));
  }
  // Moved last, because the loops above still read `lines`.
  snap.raw = std::move(lines);
  return snap;
}

bool load_share(const std::string& dir, bool udr, Share& share, std::string& why) {
  // Starts from an empty Share, so nothing of an earlier load is mixed in. After a failure it is
  // only partly filled.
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
    // Only between statements: a line starting with "SET " inside one, such as the clause of an
    // UPDATE, belongs to it and is kept.
    if (stmt.empty() && l.rfind("SET ", 0) == 0) continue;
    stmt += (stmt.empty() ? "" : "\n") + l;
    // A statement ends only where ';' is the last character of a line, so one inside a line does
    // not split it. The ';' itself is not stored.
    if (l.back() == ';') {
      stmt.pop_back();
      share.catalogue_queries.push_back(stmt);
      stmt.clear();
    }
  }
  // Both front ends' forms tell the library's declarations from others.
  std::vector<std::string> other_sigs;
  // The suffix is the reverse of the one above: a UDR load reads the legacy signatures here, and a
  // legacy load the UDR ones.
  const std::string other_file = dir + "/signatures" + std::string(udr ? "" : "_udr") + ".txt";
  if (!read_lines(other_file, other_sigs)) {
    why = other_file + " not found (use --share)";
    return false;
  }
  // Groups F and A lines by function name, trimmed and sorted as parse_snapshot() does it, so that
  // the two can be compared as text.
  auto forms_of = [](const std::vector<std::string>& from) {
    std::map<std::string, std::vector<std::string>> forms;
    for (const std::string& l : from) {
      std::string s = rtrim(l);
      if (s.size() < 3 || (s[0] != 'F' && s[0] != 'A') || s[1] != '|') continue;
      forms[split(s.substr(2), '|')[0]].push_back(s);
    }
    for (auto& [name, lines] : forms) std::sort(lines.begin(), lines.end());
    return forms;
  };
  std::map<std::string, std::vector<std::string>> forms = forms_of(sigs);
  // Copied before the loop below, where forms[...] adds an empty entry for a declaration that has
  // no signature lines.
  share.legacy_forms = udr ? forms_of(other_sigs) : forms;
  share.udr_forms = udr ? forms : forms_of(other_sigs);
  index_forms(share);
  for (const std::string& l : decls) {
    std::vector<std::string> f = split(l, '\t', 3);
    if (f.size() != 3) continue;
    // A name without signature lines gets an empty `lines`, which never equals a declared
    // function's, so it cannot come out as identical.
    Wanted w{f[0], f[1], f[2], forms[f[0]]};
    std::sort(w.lines.begin(), w.lines.end());
    share.functions.push_back(std::move(w));
  }
  std::sort(share.functions.begin(), share.functions.end(),
            [](const Wanted& a, const Wanted& b) { return a.name < b.name; });
  return true;
}

// Adds to the sets without clearing them. The entry point is field 2 of the whole header line
// (F|name|entry|...).
void index_forms(Share& share) {
  for (auto [forms, entries] : {std::pair{&share.legacy_forms, &share.legacy_entries}, {&share.udr_forms, &share.udr_entries}})
    for (const auto& [name, lines] : *forms)
      for (const std::string& l : lines)
        if (l[0] == 'F') {
          std::vector<std::string> f = split(l, '|');
          if (f.size() > 2) entries->insert(f[2]);
        }
}

// Changes only the wanted functions. The forms as generated stay at full length, which does no
// harm to library_declaration(), since argument_types() ignores lengths.
void shorten(Share& share, int n) {
  for (Wanted& w : share.functions) {
    // VARCHAR(L) with L > n becomes VARCHAR(n) in the statement ...
    std::string out, d = w.declaration;
    // `d` is the part not yet scanned and `out` the part done, so a rewritten VARCHAR is not found
    // again. With n = 100, VARCHAR(1000) becomes VARCHAR(100) and VARCHAR(20) stays.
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
      // Bytes per character times the new length: 4000 bytes for 1000 characters is 4 each, so n =
      // 100 gives 400. It must come before f[9] is overwritten, as it divides by the old length.
      f[6] = std::to_string(to_int(f[6]) / to_int(f[9]) * n);
      f[9] = std::to_string(n);
      std::string j;
      for (const std::string& x : f) j += (j.empty() ? "" : "|") + x;
      l = j;
    }
    // New lengths can change the text order of the lines, and compare() needs them sorted.
    std::sort(w.lines.begin(), w.lines.end());
  }
}

void unquote_names(Share& share) {
  for (Wanted& w : share.functions) {
    const std::string& s = w.sql_name;
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') continue;
    std::string bare = s.substr(1, s.size() - 2);
    size_t p = w.declaration.find("FUNCTION " + s);
    // The 9 is the length of "FUNCTION ", so only the quoted name after it is replaced, at its
    // first occurrence.
    if (p != std::string::npos) w.declaration.replace(p + 9, s.size(), bare);
    // Must come last: `s` is a reference to sql_name and changes with it.
    w.sql_name = bare;
  }
}

const char* state_name(State s) {
  switch (s) {
    case State::identical: return "identical";
    case State::differs: return "differs";
    case State::missing: return "missing";
    case State::excluded: return "excluded";
    case State::foreign: return "not the library's";
  }
  return "?";
}

std::vector<std::string> argument_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> a;
  for (const std::string& l : lines)
    if (l[0] == 'A') a.push_back(l);
  return a;
}

// Empty when there is no header line or it is too short to have an entry point.
std::string entry_point(const std::vector<std::string>& lines) {
  for (const std::string& l : lines)
    if (l[0] == 'F') {
      std::vector<std::string> f = split(l, '|');
      return f.size() > 2 ? f[2] : "";
    }
  return "";
}

namespace {
// The arguments without their lengths: the same function whatever text
// length declared it.
std::vector<std::string> argument_types(const std::vector<std::string>& lines) {
  std::vector<std::string> a;
  for (const std::string& l : argument_lines(lines)) {
    std::vector<std::string> f = split(l, '|');
    // Clears the lengths in bytes and characters, so VARCHAR(100) and VARCHAR(1000) come out the
    // same. Field 1, cleared next, is the function's name.
    if (f.size() >= 10) f[6] = f[9] = "";
    f[1] = "";
    std::string j;
    for (const std::string& x : f) j += x + "|";
    a.push_back(j);
  }
  return a;
}

// The longest VARCHAR (field type 37) among argument lines, in characters.
int longest_text(const std::vector<std::string>& lines) {
  int n = 0;
  for (const std::string& l : argument_lines(lines)) {
    std::vector<std::string> f = split(l, '|');
    if (f.size() >= 10 && f[4] == "37") n = std::max(n, to_int(f[9]));
  }
  return n;
}
}  // namespace

// A declaration that names the library's module with an entry point the
// module does not have (edited by hand, or of a version that had another)
// counts as another's: nothing in it says it is the library's function of
// that name, and an install that replaced it could undo what whoever edited
// it meant. It is named as such, and --adopt takes it over.
bool library_declaration(const Share& share, const std::string& name, const Declared& d, std::string* what, bool* looks_like) {
  // `what` and `looks_like` are written only when the answer is false; on true the caller's values
  // stay as they were.
  std::string w;
  bool like = false;
  auto same_arguments = [&](const std::map<std::string, std::vector<std::string>>& forms) {
    auto it = forms.find(name);
    return it != forms.end() && argument_types(it->second) == argument_types(d.lines);
  };
  auto own_entry = [&](const std::map<std::string, std::vector<std::string>>& forms) {
    auto it = forms.find(name);
    return it != forms.end() ? entry_point(it->second) : std::string();
  };
  if (d.engine == "UDR") {
    // Any entry point of the library will do, not just the one belonging to `name`: a function
    // bound to the wrong one is still the library's, and difference() reports it.
    if (share.udr_entries.count(d.entry)) return true;
    const size_t bang = d.entry.find('!');
    const std::string module = d.entry.substr(0, bang);
    if (module == "vexal_udr") {
      w = "a UDR of the module vexal_udr with the entry point '" + d.entry + "', which vexal_udr does not have (edited by hand?)";
    } else {
      w = "a UDR of another module ('" + d.entry + "')";
      const std::string own = own_entry(share.udr_forms);
      // The 10 is the length of "vexal_udr!": an own entry "vexal_udr!addday" leaves "addday",
      // which matches "other!addday". The test for '!' comes first because without one bang + 1
      // would be meaningless.
      like = bang != std::string::npos && own.size() > 10 && d.entry.substr(bang + 1) == own.substr(10) &&
             same_arguments(share.udr_forms);
    }
  } else if (!d.engine.empty()) {
    // From here the order of the tests matters: an engine other than UDR, then neither engine nor
    // module, which is PSQL, and what remains is legacy with a module.
    w = "a function of the engine " + d.engine + " ('" + d.entry + "')";
  } else if (d.module.empty()) {
    w = "a PSQL function";
  } else {
    if (d.module == "vexal" && share.legacy_entries.count(d.entry)) return true;
    if (d.module == "vexal") {
      w = "a legacy declaration of the module vexal with the entry point '" + d.entry + "', which vexal does not have (edited by hand?)";
    } else {
      w = "a legacy function of the module '" + d.module + "' (entry point '" + d.entry + "')";
      like = d.entry == own_entry(share.legacy_forms) && same_arguments(share.legacy_forms);
    }
  }
  if (what != nullptr) *what = w;
  if (looks_like != nullptr) *looks_like = like;
  return false;
}

std::string difference(const Wanted& w, const Declared& d) {
  std::vector<std::string> have, want;
  for (const std::string& l : d.lines)
    if (l[0] == 'F') have = split(l, '|');
  for (const std::string& l : w.lines)
    if (l[0] == 'F') want = split(l, '|');
  // F|name|entry|module|return|engine|deterministic
  if (have.size() < 7 || want.size() < 7) return "the declaration";
  std::vector<std::string> out;
  auto front = [](const std::string& engine) { return engine == "UDR" ? std::string("UDR") : std::string("legacy"); };
  // When the engines differ, entry point, module and arguments are not listed: the two front ends
  // write them differently, so they would only repeat this one difference.
  if (have[5] != want[5]) out.push_back("declared " + front(have[5]) + " instead of " + front(want[5]));
  else if (have[2] != want[2]) out.push_back("entry point " + have[2] + " instead of " + want[2]);
  if (have[5] == want[5] && have[3] != want[3]) out.push_back("module " + have[3] + " instead of " + want[3]);
  if (have[6] != want[6]) out.push_back(want[6] == "1" ? "not DETERMINISTIC" : "DETERMINISTIC, which this version is not");
  if (have[5] == want[5]) {
    if (have[4] != want[4] || argument_types(d.lines) != argument_types(w.lines)) {
      out.push_back("the arguments or result");
    } else if (argument_lines(d.lines) != argument_lines(w.lines)) {
      // The types agree here and only lengths differ. If the longest VARCHAR is 1000 against 100,
      // the text is "text length 1000 instead of 100"; if the longest are equal, some other length
      // differs.
      int h = longest_text(d.lines), n = longest_text(w.lines);
      out.push_back(h != n ? "text length " + std::to_string(h) + " instead of " + std::to_string(n) : "the arguments' lengths");
    }
  }
  // The lines can differ in a field that none of the tests above looks at.
  if (out.empty()) return "the declaration";
  std::string s;
  for (const std::string& x : out) s += (s.empty() ? "" : ", ") + x;
  return s;
}

int declared_text_length(const std::vector<Row>& rows) {
  int n = 0;
  for (const Row& r : rows)
    if (r.have != nullptr && r.state != State::foreign && r.have->front == "UDR") n = std::max(n, longest_text(r.have->lines));
  return n;
}

// Gives one row for each wanted function, in the order of share.functions, so rows from two
// snapshots of the same Share can be matched by index, as the change code does. It never sets
// State::excluded; that is for the caller to fill in.
std::vector<Row> compare(const Share& share, const Snapshot& snap, bool adopt) {
  std::vector<Row> rows;
  for (const Wanted& w : share.functions) {
    Row r;
    r.want = &w;
    auto it = snap.functions.find(w.name);
    if (it != snap.functions.end()) {
      r.have = &it->second;
      r.state = it->second.lines == w.lines ? State::identical : State::differs;
      if (!library_declaration(share, w.name, it->second, &r.foreign, &r.looks_like)) {
        // An adopted function is marked as differing so that an install replaces it; `foreign`
        // still says what it was.
        if (adopt) r.adopted = true, r.state = State::differs;
        else r.state = State::foreign;
      }
    }
    rows.push_back(r);
  }
  return rows;
}

// Changes ASCII letters only, whatever the locale; other bytes pass through.
std::string shown(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Only appends an "s", so it suits regular words: "1 function", "0 functions".
std::string plural(size_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace vexal_db
