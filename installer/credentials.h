// Who vexal-db connects as: ISC_USER and ISC_PASSWORD, or asked at a
// terminal (the password without echo). They never appear on a command line.
#pragma once

#include <termios.h>

#include <atomic>
#include <string>

namespace vexal_db {

extern std::string g_user;        // the login, as given
extern std::string g_shown_user;  // as the engine names it (CURRENT_USER), for messages
extern std::string g_password;
extern bool g_has_password;
// The terminal's settings while the password is read without echo (a
// signal then puts them back).
extern termios g_tty;
extern std::atomic<bool> g_echo_off;

// Reads the credentials; without a user and no terminal to ask at, ends
// the program (status 2).
void credentials();

// An environment variable's value, empty when unset.
std::string env(const char* name);

}  // namespace vexal_db
