// vexal-db's command line: the usage text (the manual page vexal-db(1)
// says the same), the options as given, and their checks.
#pragma once

#include <string>
#include <vector>

namespace vexal_db {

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

// Reads the command line; a wrong one ends the program (status 2) with the
// reason and the usage line, --help with the usage text.
Options parse(int argc, char** argv);

// Ends the program with an error (status 2).
[[noreturn]] void die(const std::string& m);

}  // namespace vexal_db
