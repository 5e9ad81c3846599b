// HUP, INT and TERM: taken by a thread of their own, which reports them
// (what was changed, or not) and stops a run where that is safe.
#pragma once

#include <atomic>

#include "client.h"

namespace vexal_db {

extern std::atomic<int> g_signal;          // the signal that came, 0 while none
extern std::atomic<bool> g_working;        // a database is being read or changed
extern std::atomic<bool> g_changing;       // the change's statements or its commit are running
extern std::atomic<bool> g_finished;       // every database done and reported
extern std::atomic<Connection*> g_connection;  // the one whose reads a signal cancels

const char* signal_name(int sig);
void start_signal_thread();

}  // namespace vexal_db
