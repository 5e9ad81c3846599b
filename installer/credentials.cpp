/*
 * Fills the global login and password from the environment or, failing that, from prompts on the
 * terminal, the user first and then the password. Prompts go to standard error, and g_tty and
 * g_echo_off hold what is needed to restore the terminal while echo is off.
 */
#include "credentials.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "options.h"

namespace vexal_db {

std::string g_user;        // the login, as given
std::string g_shown_user;  // as the engine names it (CURRENT_USER), for messages
std::string g_password;
bool g_has_password = false;
termios g_tty;
std::atomic<bool> g_echo_off{false};

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}


namespace {
// Reads byte by byte without buffering, so input after the newline is left for the next prompt.
// End of input also ends the line.
std::string read_line_from_terminal() {
  std::string s;
  for (char c; read(STDIN_FILENO, &c, 1) == 1 && c != '\n';) s += c;
  return s;
}
}  // namespace

void credentials() {
  g_user = env("ISC_USER");
  if (g_user.empty()) {
    if (!isatty(STDIN_FILENO)) die("no Firebird user: set ISC_USER (and ISC_PASSWORD), or run vexal-db at a terminal");
    std::cerr << "Firebird user: " << std::flush;
    g_user = read_line_from_terminal();
    if (g_user.empty()) die("no Firebird user given");
  }
  // Not env(), which cannot tell unset from empty: a variable set but empty means no password and
  // suppresses the prompt.
  const char* pw = std::getenv("ISC_PASSWORD");
  if (pw != nullptr) {
    g_password = pw;
    g_has_password = !g_password.empty();
  } else if (isatty(STDIN_FILENO)) {
    std::cerr << "Password for " << g_user << " (empty for none): " << std::flush;
    if (tcgetattr(STDIN_FILENO, &g_tty) == 0) {
      termios quiet = g_tty;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      // Set before echo goes off, so that a signal in between still restores the settings.
      g_echo_off = true;
      tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    g_password = read_line_from_terminal();
    // The exchange lets just one side, this code or a signal, do the restoring.
    if (g_echo_off.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &g_tty);
    std::cerr << std::endl;
    g_has_password = !g_password.empty();
  }
}

}  // namespace vexal_db
