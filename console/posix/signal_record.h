#pragma once
// What the signal handlers record for the program's loop: a continue and a
// resize. Fixed storage of lock-free atomics, safe to touch from a handler,
// and the few async-signal-safe helpers of the signal mask that the
// terminal's holder (terminal_hold.h) and the handlers (signals.h) share.

#include <atomic>
#include <csignal>

struct PendingSignals {
  bool resumed = false;  // SIGCONT
  bool resized = false;  // SIGWINCH
};

// Set whenever something waits for the loop to act on; cheap enough to test
// at every poll.
extern std::atomic<int> any_signal_pending;
inline bool signal_pending() { return any_signal_pending.load(std::memory_order_relaxed) != 0; }
inline void note_signal_pending() { any_signal_pending.store(1); }

// The records since the last call; one that arrives during the call is left
// for the next.
PendingSignals take_pending_signals();

// From the handlers.
void record_continue();
void record_resize();
// The continue recorded last was a stop's own and is acted on already.
void forget_recorded_continue();

// How many continues have come so far: a count taken before a stop that
// has moved since means a continue came.
unsigned continues_so_far();

// Sets the action of a signal, with every signal blocked while a handler runs.
void set_signal_action(int signal_number, void (*handler)(int));

// Whether the signal was ignored when the program started (as nohup leaves
// SIGHUP): such a signal is left ignored. Meaningful until the program sets
// the signal's action itself.
bool ignored_at_start(int signal_number);

// Blocks or unblocks one signal, or a set of them.
void block_signal(int signal_number);
void unblock_signal(int signal_number);
void block_signals(const sigset_t& set);
void unblock_signals(const sigset_t& set);

// Every signal blocked until the guard goes: what it guards is one step that
// no handler sees half done.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked();
  ~AllSignalsBlocked();
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;
  // What the mask is to be once the guard goes: as before, with these
  // blocked too, or let in.
  void keep_blocked_after(const sigset_t& set);
  void let_in_after(const sigset_t& set);

 private:
  sigset_t before_;
};
