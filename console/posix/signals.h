#pragma once
// Signals are only recorded by their handlers; the program acts on them at
// its next keyboard or screen operation, outside any handler.

#include <atomic>
#include <csignal>

struct PendingSignals {
  int terminate = 0;     // SIGTERM, SIGHUP, SIGINT or SIGQUIT; 0 if none
  bool stop = false;     // SIGTSTP
  bool resumed = false;  // SIGCONT
  bool resized = false;  // SIGWINCH
};

// Installs the recording handlers (leaving alone the signals that were
// ignored when the program started) and ignores SIGPIPE.
void install_signal_handlers();

// Set by every handler; cheap enough to test at every poll.
extern std::atomic<int> any_signal_pending;
inline bool signal_pending() { return any_signal_pending.load(std::memory_order_relaxed) != 0; }

PendingSignals take_pending_signals();

// Readable after a signal was recorded, so that a wait can wake up.
int signal_wake_fd();

// Ends the process by the signal with its default action.
[[noreturn]] void die_by_signal(int signal_number);

// Stops the process as SIGTSTP would, returning once it is continued.
void stop_by_signal();

// What the terminal backends hand back to the program's session.
class SessionEvents {
 public:
  virtual ~SessionEvents() = default;
  virtual void service_signals() = 0;
  // The terminal went away while the program waited for a key.
  virtual void terminal_lost() = 0;
};
