#pragma once
// Signals. The handlers only record, with two exceptions that cannot wait
// for the program's loop:
//
// - Every signal whose default action ends the process ends it in its
//   handler, after the handler has put back what start-up changed
//   (console_changes.h), whatever the program was doing, a blocked write
//   included; then it dies of that signal with its default action, a core
//   dump where the system makes one. Ctrl+C and Ctrl+\ typed on a terminal
//   whose keys still raise signals (a terminal the game does not read keys
//   from) are ignored; the same signals sent by another process keep their
//   meaning.
// - A stop signal (SIGTSTP, SIGTTIN, SIGTTOU) when the program holds nothing
//   of the terminal, or the terminal's own SIGTTIN or SIGTTOU for a
//   background job, stops the program in the handler, as the default action
//   would.
//
// Otherwise a stop, a continue and a resize are recorded, and the program's
// loop acts on them (session.cpp) at the start of each keyboard operation
// and whenever a wait is woken by one. A recorded stop is held: left
// pending, blocked, with its default action, so that a continue that comes
// before the loop acts on it cancels it in the kernel, as it cancels any
// pending stop; the loop then lets it in, and the kernel stops the program
// only if it is still pending.

#include <atomic>
#include <csignal>

struct PendingSignals {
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

// The signals recorded since the last call; one that arrives during the
// call is left for the next.
PendingSignals take_pending_signals();

// Whether a held stop is still pending: no continue has cancelled it.
bool stop_held();

// Lets the held stops in: one still pending stops the process here, by its
// default action, and this returns once it is continued; then the handlers
// take them again. With the terminal not given back, the handlers are put
// back before the stops are let in, so that one coming meanwhile is
// recorded and held again rather than stopping the process. A continue that
// came meanwhile is the caller's to act on and is not recorded again.
void let_held_stops_in(bool terminal_given_back);

// What a wait for a descriptor came back with.
enum class WaitResult {
  ready,  // the descriptor is ready (or its time ran out: look again)
  woken,  // a recorded signal came: service it, then look again
  gone,   // the descriptor hung up or is not valid
};

// Waits until fd has one of events, a recorded signal comes, or timeout_ms
// passes (-1: no limit). Race-free by the signal mask, not by a self-pipe:
// the recorded signals are blocked while the flag is looked at, and ppoll
// lets them in atomically for the wait itself, so one that comes between
// the look and the wait stays pending and makes ppoll return at once. A
// self-pipe would need two descriptors, which a low descriptor limit
// (`ulimit -n 4`) may not leave, and a stop would then be lost.
WaitResult wait_for(int fd, short events, int timeout_ms);

// Ends the process by the signal with its default action, after putting
// back what start-up changed, as an ending handler does.
[[noreturn]] void die_by_signal(int signal_number);

// Stops the process by the stop signal, returning once it is continued; a
// continue that came since `taken` cancels the stop instead, and so does
// one that comes before the stop takes effect. True if a continue came
// (the process was continued or the stop cancelled), false if the system
// dropped the stop (an orphaned process group is never stopped). The
// continue is the caller's to act on and is not recorded again.
bool stop_by_signal(int signal_number, unsigned continues_seen);

// How many continues have come so far.
unsigned continues_so_far();
