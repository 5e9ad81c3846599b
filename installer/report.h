// What status reports about one database, as text for people and as one
// JSON object for monitors.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vexal_db {

struct StatusReport {
  std::string database;
  std::string engine_version;
  int dialect = 3;
  std::string front_end;   // "legacy", "UDR", "mixed" or "" (none declared)
  std::string compared;    // the front end compared: "legacy" or "UDR"
  std::string this_version;
  std::vector<std::string> declared_by;  // versions recorded on the functions
  size_t total = 0;
  std::map<std::string, std::vector<std::string>> functions;  // state -> names (lower case)
  std::vector<std::string> other_version;  // identical, but declared by another version
  std::vector<std::string> wrong_front;    // declared with the other front end
  bool callable = true;
  std::string not_callable_reason;
  bool replica = false;
  int text_length = 0;  // UDR: the longest text the declared functions take (0: none declared, or legacy)
  std::vector<std::pair<std::string, std::string>> differences;  // name, what differs
  std::vector<std::pair<std::string, std::string>> foreign;      // name, what it is (not the library's)
  // Privileges: grantee -> number of library functions it may execute; the
  // functions whose privileges differ from those most of them have.
  std::vector<std::pair<std::string, size_t>> execute;
  std::vector<std::pair<std::string, std::string>> execute_differs;  // name, its grantees
  // The functions whose owner's own privilege is gone (the engine can lose
  // it when a running DROP is cancelled and rolled back), and their owners.
  std::vector<std::pair<std::string, std::string>> owner_privilege_lost;
  bool ok() const;
  size_t count(const std::string& state) const;
  std::string summary() const;  // the one line
};

std::string json(const StatusReport& r);
std::string json_string(const std::string& s);

}  // namespace vexal_db
