// What a database declares, read from its catalogue, and what this
// version of vexal declares, read from the installed declaration data;
// compared function by function.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vexal_db {

// One function as the catalogue holds it.
struct Declared {
  std::vector<std::string> lines;  // its header (F) and argument (A) lines, sorted
  std::string front;               // "UDR" or "legacy" (a PSQL function too: no engine)
  std::string entry, module, engine;  // of its header line
  std::string owner;
  std::string description;         // the first line of its description
  std::vector<std::string> used_by;  // objects that use it, sorted
  std::set<std::string> grants;      // EXECUTE privileges, as grant_key() writes them
  bool owner_privilege = false;      // the owner's own EXECUTE privilege is there
};

// An EXECUTE privilege: to whom (RDB$USER_TYPE: 8 a user or PUBLIC, 13 a
// role, 5 a procedure, 15 a function, 18 a package, 2 a trigger, 1 a view,
// 0 a table) and whether with the grant option.
struct Grant {
  int type = 8;
  int option = 0;
  std::string grantee;
};
std::string grant_key(const Grant& g);
Grant parse_grant_key(const std::string& key);

// The catalogue as read in one transaction.
struct Snapshot {
  std::vector<std::string> raw;  // every line read, sorted: a database is as it was when these are
  std::map<std::string, Declared> functions;
  int dialect = 3;
  std::string engine_version;
  int replica_mode = 0;  // 0 none, 1 a read-only replica, 2 a read-write one
  int engine_major() const;
};
// Builds the snapshot from the catalogue query's lines (F, A, D, M, S, E,
// P and O lines).
Snapshot parse_snapshot(std::vector<std::string> lines);

// One function as this version declares it.
struct Wanted {
  std::string name;         // as the catalogue writes it (ADDDAY)
  std::string sql_name;     // as SQL names it ("ADDDAY", or ADDDAY in dialect 1)
  std::string declaration;  // the statement that declares it
  std::vector<std::string> lines;  // its catalogue form, sorted
};

struct Share {
  std::string dir;
  std::string version;
  std::vector<std::string> catalogue_queries;  // catalogue.sql's statements
  std::vector<Wanted> functions;               // sorted by name
  // Both front ends' catalogue forms as generated (name -> lines): what
  // tells the library's declarations from others of the same names.
  std::map<std::string, std::vector<std::string>> legacy_forms, udr_forms;
  std::set<std::string> legacy_entries, udr_entries;  // their entry points (addday, vexal_udr!addday)
};
// Fills the entry point sets from the forms.
void index_forms(Share& share);
// Reads the declaration data for one front end; false with the reason in
// `why` when a file is missing.
bool load_share(const std::string& dir, bool udr, Share& share, std::string& why);
// The form at text length n: every VARCHAR argument or result longer than n
// characters is n characters long (its bytes in the same ratio).
void shorten(Share& share, int n);
// Dialect 1 has no quoted names: the names are written unquoted.
void unquote_names(Share& share);

// foreign: a function of a library name that is not the library's (a PSQL
// function, another module's), which install and uninstall leave alone.
enum class State { identical, differs, missing, excluded, foreign };
const char* state_name(State s);

// One library function compared.
struct Row {
  State state = State::missing;
  const Wanted* want = nullptr;
  const Declared* have = nullptr;  // null when missing
  std::string excluded_reason;     // dialect 1
  std::string foreign;             // what a function not the library's is ("a PSQL function")
  bool looks_like = false;         // foreign, but the library's entry point and arguments from another module
  bool adopted = false;            // foreign, taken over (--adopt): compared as if the library's
};
// With `adopt`, functions that are not the library's are compared as the
// library's (and so replaced by an install).
std::vector<Row> compare(const Share& share, const Snapshot& snap, bool adopt = false);

// Whether a declaration is the library's: legacy, the module vexal and one
// of its entry points; UDR, vexal_udr!<one of its entry points>, whatever
// the version or text length that declared it. Otherwise what it is, in
// `what`, and whether it looks like the library's function from another
// module (the same entry point and arguments).
bool library_declaration(const Share& share, const std::string& name, const Declared& d, std::string* what = nullptr,
                         bool* looks_like = nullptr);
// What differs between a library function as declared and this version's
// form ("entry point addweek instead of addday", "the DETERMINISTIC flag").
std::string difference(const Wanted& w, const Declared& d);
// The text length the declared UDR functions have: the longest VARCHAR of
// their arguments and results (0 when none is declared).
int declared_text_length(const std::vector<Row>& rows);

// A function's argument (A) lines, and the entry point of its header line.
std::vector<std::string> argument_lines(const std::vector<std::string>& lines);
std::string entry_point(const std::vector<std::string>& lines);

// The lower-case name status lists.
std::string shown(const std::string& name);
std::string plural(size_t n, const std::string& word);

}  // namespace vexal_db
