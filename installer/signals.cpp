#include "signals.h"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "credentials.h"

namespace vexal_db {

// HUP, INT and TERM are taken by a thread of their own (they stay blocked
// everywhere else, the engine's threads included); a signal ignored when
// vexal-db started (a background job's INT) stays ignored, as a shell's
// commands do.
std::atomic<int> g_signal{0};
std::atomic<bool> g_working{false};
std::atomic<bool> g_changing{false};
std::atomic<bool> g_finished{false};
std::atomic<Connection*> g_connection{nullptr};

namespace {
sigset_t g_signals;
sigset_t g_ignored;  // ignored when vexal-db started
}  // namespace

const char* signal_name(int sig) {
  switch (sig) {
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
  }
  return "a signal";
}

void* take_signals(void*) {
  for (;;) {
    int sig = 0;
    if (sigwait(&g_signals, &sig) != 0) continue;
    if (g_finished || sigismember(&g_ignored, sig)) continue;
    if (g_echo_off) tcsetattr(STDIN_FILENO, TCSANOW, &g_tty);
    if (!g_working) {  // nothing started yet
      const char* m = sig == SIGHUP ? "\nvexal-db: stopped by SIGHUP; nothing was changed\n"
                    : sig == SIGINT ? "\nvexal-db: stopped by SIGINT; nothing was changed\n"
                                    : "\nvexal-db: stopped by SIGTERM; nothing was changed\n";
      ssize_t unused = write(STDERR_FILENO, m, std::strlen(m));
      (void)unused;
      _exit(128 + sig);
    }
    if (g_signal.exchange(sig) != 0) {
      // A second signal while the first one's outcome is being read: stop
      // at once, saying what is known.
      const char m[] = "\nvexal-db: stopped again before the outcome could be read; vexal-db status tells what the database holds\n";
      ssize_t unused = write(STDERR_FILENO, m, sizeof m - 1);
      (void)unused;
      _exit(128 + sig);
    }
    // A read is cancelled at once; a change stops between its statements
    // (the loop sees the signal): cancelling a running DROP can make the
    // engine lose the function's owner privilege in the rollback, while a
    // statement that completes and is rolled back loses nothing.
    if (Connection* c = g_connection.load(); c != nullptr && !g_changing) c->cancel();
  }
}

// Blocked before anything else of the program runs (its own static objects,
// main): a signal that comes while it starts waits for the thread that
// reports it, instead of ending the program without a word.
__attribute__((constructor(101))) void block_signals_at_start() {
  sigset_t s;
  sigemptyset(&s);
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&s, sig);
  pthread_sigmask(SIG_BLOCK, &s, nullptr);
}

void start_signal_thread() {
  // All three stay blocked, the ignored ones too: the client library sets
  // handlers of its own (an embedded engine would shut down on INT).
  sigemptyset(&g_signals);
  sigemptyset(&g_ignored);
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) sigaddset(&g_ignored, sig);
    sigaddset(&g_signals, sig);
  }
  pthread_sigmask(SIG_BLOCK, &g_signals, nullptr);
  pthread_t t;
  if (pthread_create(&t, nullptr, take_signals, nullptr) == 0) pthread_detach(t);
}

}  // namespace vexal_db
