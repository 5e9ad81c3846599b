/*
 * Turns the command line into an Options value, or ends the program: status 2 with a reason when
 * it is wrong, status 0 after printing the help. parse works in two stages. A loop collects flags
 * and values in whatever order they come, then a run of checks holds them against the command and
 * against each other, so an option may stand before or after the command it belongs to. The raw
 * --format and --text-length texts wait in locals for the second stage, while grant_name checks
 * and normalises --grant names at once. Database names and the share folder are only copied here,
 * not opened.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>

namespace vexal_db {
namespace {

// bad_usage prints this under the reason. The same synopsis is typed again as the first line of
// help_text, so a change to one has to be made in both.
const char* const usage_line = "usage: vexal-db [OPTION]... status|install|uninstall DATABASE...";

// A raw string literal, printed exactly as it stands, line breaks included. It ends at the first
// closing parenthesis that is directly followed by a double quote, so text added here must not
// contain that pair. Its last line already ends in a newline, which is why parse adds none.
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
     asked (uninstall: the functions of its names that are not the
     library's stay, and are named)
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

// The message goes to standard error, which keeps it out of redirected SQL or JSON. Since this
// does not return, callers use it as a plain statement, and the code after a check may rely on
// what was checked.
[[noreturn]] void bad_usage(const std::string& m) {
  std::cerr << "vexal-db: " << m << "\n" << usage_line << " (vexal-db --help for more)" << std::endl;
  std::exit(2);
}

// Gives the name without its quotes, in the case it will be compared and granted in, or an empty
// string when it is refused: app_users becomes APP_USERS, while "App" typed with its quotes
// becomes App. Callers must test for the empty result.
std::string grant_name(const std::string& given) {
  // A quoted name keeps its case (and may hold any character); an unquoted
  // one is an identifier, which SQL reads in upper case. Nothing else is
  // taken: the name goes into the GRANT statements.
  if (given.size() >= 2 && given.front() == '"' && given.back() == '"') {
    std::string inner = given.substr(1, given.size() - 2), name;
    // Undoes SQL's doubling of quotes: the inner text a""b becomes a"b. A quote without a partner,
    // as in a"b, refuses the whole name, because it would have ended the identifier early.
    for (size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] == '"') {
        if (i + 1 >= inner.size() || inner[i + 1] != '"') return "";
        ++i;
      }
      name += inner[i];
    }
    // The length is taken after the doubled quotes are merged, so a""b counts as 3. It counts
    // bytes, so a letter that UTF-8 writes in two bytes counts twice. Two quotes with nothing
    // between them are refused as empty.
    return name.size() <= 63 && !name.empty() ? name : "";
  }
  // A name must start with a letter, so _APP or 1APP is refused, and so is a following option
  // swallowed as the value, such as --udr. A lone double quote is too short for the branch above
  // and is refused here. The cast matters: isalpha is undefined for a negative char.
  if (given.empty() || given.size() > 63 || !std::isalpha(static_cast<unsigned char>(given[0]))) return "";
  std::string name;
  for (char ch : given) {
    unsigned char c = static_cast<unsigned char>(ch);
    // One character outside the set refuses the whole name instead of being skipped, so a name
    // with a space or a semicolon in it cannot come back shortened into a different one.
    if (!std::isalnum(c) && c != '_' && c != '$') return "";
    name += static_cast<char>(std::toupper(c));
  }
  return name;
}


}  // namespace

// For errors that are not about how the command was typed, such as missing declaration data or a
// client library that does not load, so the usage line is left out.
[[noreturn]] void die(const std::string& m) {
  std::cerr << "vexal-db: " << m << std::endl;
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  std::string text_length;
  bool has_format = false;
  std::string format;
  std::vector<std::string> pos;
  // Reads a value in either form. --share=/x yields /x and leaves i alone; --share /x yields the
  // next argument and moves i onto it, so the loop does not read it again as a database. The next
  // argument is taken whatever it looks like, and --share= yields an empty string. i is a
  // reference for this reason.
  auto value = [&](int& i, const std::string& arg, const std::string& opt) -> std::string {
    if (arg.size() > opt.size() && arg.compare(0, opt.size() + 1, opt + "=") == 0) return arg.substr(opt.size() + 1);
    if (i + 1 >= argc) bad_usage(opt + " needs a value");
    return argv[++i];
  };
  // Matches the bare option or the option followed by an equals sign, not any longer word:
  // --grant-unknown is not taken for --grant. rfind with position 0 looks only at the start of the
  // argument.
  auto is = [](const std::string& arg, const std::string& opt) { return arg == opt || arg.rfind(opt + "=", 0) == 0; };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Acts as soon as it is reached, so --help works without a command or database. A wrong option
    // before it has already ended the program by then.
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
      if (text_length.empty()) text_length.push_back('x');  // (not a number: refused below)
    } else if (is(a, "--format")) {
      format = value(i, a, "--format");
      has_format = true;
    } else if (is(a, "--grant")) {
      // The comparison is with the raw text, before grant_name strips quotes, so a user or role
      // really called none can still be named by typing the double quotes as part of the value.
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
      // Everything after a bare -- is positional, which allows a database path that begins with a
      // dash. This inner loop advances the same i up to argc, so the outer loop ends with it.
      for (++i; i < argc; ++i) pos.push_back(argv[i]);
    } else if (a.size() > 1 && a[0] == '-') {
      // A single dash does not come here, since the test asks for more than one character; it is
      // kept as a positional argument.
      bad_usage("unknown option " + a);
    } else {
      pos.push_back(a);
    }
  }
  // --version needs neither command nor database, so it returns before the checks below. Options
  // the loop itself refuses still end the program first.
  if (o.version) return o;
  if (pos.empty()) bad_usage("a command is needed: status, install or uninstall");
  o.action = pos[0];
  if (o.action != "status" && o.action != "install" && o.action != "uninstall") bad_usage("unknown command " + o.action);
  // The first positional word is the command and the rest are databases, kept in the order given,
  // repeats included. begin() + 1 is valid because an empty pos was refused above.
  o.databases.assign(pos.begin() + 1, pos.end());
  if (o.databases.empty()) bad_usage("the database is missing");
  if (o.dry_run && o.action == "status") bad_usage("--dry-run applies to install and uninstall");
  // When --format is repeated, the last value counts. text is accepted and leaves json false, the
  // same as giving no --format.
  if (has_format) {
    if (format != "json" && format != "text") bad_usage("--format takes json or text, not '" + format + "'");
    if (o.action != "status") bad_usage("--format applies to status");
    o.json = format == "json";
  }
  if (o.quiet && o.action != "status") bad_usage("--quiet applies to status");
  if ((o.grant_none || !o.grants.empty()) && o.action != "install") bad_usage("--grant applies to install");
  // Only real names count here: --grant none leaves grants empty, so --grant-unknown beside it is
  // refused.
  if (o.grant_unknown && o.grants.empty()) bad_usage("--grant-unknown goes with --grant NAME");
  if (o.adopt && o.action != "install") bad_usage("--adopt applies to install");
  // Checked after the loop because the two may come in either order and the loop records each
  // without looking at the other.
  if (o.grant_none && !o.grants.empty()) bad_usage("--grant none grants to nobody: it cannot go with other --grant names");
  if (o.text_length_given) {
    if (!o.udr) bad_usage("--text-length applies to the UDR declarations (--udr) only");
    // At most five digits are let through, so atoi sees 99999 at the highest and cannot overflow.
    // Anything else, such as -5 or 12a, becomes 0 and fails the range test below; 32766 is
    // converted but fails it too, and 00255 is taken as 255.
    bool digits = !text_length.empty() && text_length.size() <= 5 &&
                  std::all_of(text_length.begin(), text_length.end(), [](char c) { return c >= '0' && c <= '9'; });
    int n = digits ? std::atoi(text_length.c_str()) : 0;
    if (n < 1 || n > 32765) bad_usage("--text-length takes a number of characters from 1 to 32765, not '" + text_length + "'");
    o.text_length = n;
  }
  return o;
}

}  // namespace vexal_db
