#pragma once
// Signals. Every signal whose default action ends the process ends it in
// its handler, after the handler has put back what start-up changed
// (console_changes.h), whatever the program was doing, a blocked write
// included; then it dies of that signal with its default action, a core
// dump where the system makes one. Ctrl+C and Ctrl+\ typed on a terminal
// whose keys still raise signals (both standard streams redirected) are
// ignored; the same signals sent by another process keep their meaning.
//
// Every stop signal that can be caught (SIGTSTP, SIGTTIN, SIGTTOU) stops the
// program. When it holds the terminal, the stop is only recorded: the
// program gives the terminal back at its next keyboard or screen operation,
// outside any handler, stops, and takes it again when continued. With
// nothing to give back (both standard streams redirected), or when the
// terminal itself stops a background job that touched it, the handler stops
// the program at once, as the default action would. Continue and resize are
// recorded.

#include <atomic>
#include <csignal>

struct PendingSignals {
  int stop = 0;          // the stop signal to stop by, or 0
  bool resumed = false;  // SIGCONT
  bool resized = false;  // SIGWINCH
};

// Installs the handlers (leaving alone the signals that were ignored when
// the program started, as nohup leaves them) and ignores SIGPIPE.
void install_signal_handlers();

// Sets the action of a signal, with every signal blocked while a handler runs.
void set_signal_action(int signal_number, void (*handler)(int));

// Set by the recording handlers; cheap enough to test at every poll.
extern std::atomic<int> any_signal_pending;
inline bool signal_pending() { return any_signal_pending.load(std::memory_order_relaxed) != 0; }

// The signals recorded since the last call. A signal that arrives during
// the call or after it is left for the next call and wakes signal_wake_fd().
PendingSignals take_pending_signals();

// Readable after a signal was recorded, so that a wait can wake up.
int signal_wake_fd();

// Puts back what start-up changed, as a handler does, and ends the process
// by the signal with its default action.
[[noreturn]] void die_by_signal(int signal_number);

// Stops the process by the stop signal, returning once it is continued;
// the continue is the caller's to act on, and is not recorded again.
void stop_by_signal(int signal_number);
