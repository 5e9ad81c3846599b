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
  std::string front;               // "UDR" or "legacy"
  std::string owner;
  std::string description;         // the first line of its description
  std::vector<std::string> used_by;  // objects that use it, sorted
  std::set<std::string> grants;      // EXECUTE privileges, as grant_key() writes them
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
};
// Reads the declaration data for one front end; false with the reason in
// `why` when a file is missing.
bool load_share(const std::string& dir, bool udr, Share& share, std::string& why);
// The form at text length n: every VARCHAR argument or result longer than n
// characters is n characters long (its bytes in the same ratio).
void shorten(Share& share, int n);
// Dialect 1 has no quoted names: the names are written unquoted.
void unquote_names(Share& share);

enum class State { identical, differs, missing, excluded };
const char* state_name(State s);

// One library function compared.
struct Row {
  State state = State::missing;
  const Wanted* want = nullptr;
  const Declared* have = nullptr;  // null when missing
  std::string excluded_reason;     // dialect 1
};
std::vector<Row> compare(const Share& share, const Snapshot& snap);

// The lower-case name status lists.
std::string shown(const std::string& name);
std::string plural(size_t n, const std::string& word);

}  // namespace vexal_db
