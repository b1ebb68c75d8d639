#pragma once
// Signals. Every signal whose default action ends the process ends it in
// its handler, after the handler has put back what start-up changed
// (exit_restore.h), whatever the program was doing, a blocked write
// included; then it dies of that signal with its default action, a core
// dump where the system makes one. Ctrl+C and Ctrl+\ typed on a terminal
// whose keys still raise signals (both standard streams redirected) are
// ignored, and so is Ctrl+Z: the break keys never interrupt the game. The
// same signals sent by another process keep their meaning.
//
// Stop, continue and resize are only recorded; the program acts on them at
// its next keyboard or screen operation, outside any handler.

#include <atomic>
#include <csignal>

struct PendingSignals {
  bool stop = false;     // SIGTSTP from another process
  bool resumed = false;  // SIGCONT
  bool resized = false;  // SIGWINCH
};

// Installs the handlers (leaving alone the signals that were ignored when
// the program started, as nohup leaves them) and ignores SIGPIPE.
void install_signal_handlers();

// Set by the recording handlers; cheap enough to test at every poll.
extern std::atomic<int> any_signal_pending;
inline bool signal_pending() { return any_signal_pending.load(std::memory_order_relaxed) != 0; }

PendingSignals take_pending_signals();

// Readable after a signal was recorded, so that a wait can wake up.
int signal_wake_fd();

// Puts back what start-up changed, as a handler does, and ends the process
// by the signal with its default action.
[[noreturn]] void die_by_signal(int signal_number);

// Stops the process as SIGTSTP would, returning once it is continued.
void stop_by_signal();
