/*
 * Passes signals from handlers to the main loop through lock-free atomics, and wraps the calls
 * that set signal actions and the mask. The record functions store their own mark before raising
 * the shared flag, and take_pending_signals goes the opposite way, so no mark is left behind with
 * the flag down. AllSignalsBlocked saves the mask for its scope, and its two methods edit that
 * saved copy.
 */
#include "console/posix/signal_record.h"

// An atomic built on a lock could deadlock when a handler interrupts the code holding it.
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);
std::atomic<int> any_signal_pending{0};

namespace {

std::atomic<int> pending_resume{0};
std::atomic<int> pending_resize{0};
std::atomic<unsigned> continues{0};

void change_mask(int how, const sigset_t& set) { ::sigprocmask(how, &set, nullptr); }

sigset_t only(int signal_number) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  return set;
}

}  // namespace

PendingSignals take_pending_signals() {
  // The flag is cleared first and the records read after: a signal that
  // comes in between leaves its record for this call and the flag set, so
  // at worst the loop looks once more for nothing; never the other way round.
  any_signal_pending = 0;
  PendingSignals pending;
  pending.resumed = pending_resume.exchange(0) != 0;
  pending.resized = pending_resize.exchange(0) != 0;
  return pending;
}

void record_continue() {
  // Not reset by taking or forgetting the pending mark, so two differing readings show that a
  // continue came between them.
  continues.fetch_add(1);
  pending_resume = 1;
  any_signal_pending = 1;
}

void record_resize() {
  pending_resize = 1;
  any_signal_pending = 1;
}

// The shared flag may stay up, so the next take can return with both fields false.
void forget_recorded_continue() { pending_resume = 0; }

unsigned continues_so_far() { return continues.load(); }

bool ignored_at_start(int signal_number) {
  struct sigaction current {};
  return ::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void set_signal_action(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // Every blockable signal is held off while the handler runs, so handlers set here do not
  // interrupt one another.
  sigfillset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

void block_signal(int signal_number) { change_mask(SIG_BLOCK, only(signal_number)); }
void unblock_signal(int signal_number) { change_mask(SIG_UNBLOCK, only(signal_number)); }
void block_signals(const sigset_t& set) { change_mask(SIG_BLOCK, set); }
void unblock_signals(const sigset_t& set) { change_mask(SIG_UNBLOCK, set); }

AllSignalsBlocked::AllSignalsBlocked() {
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before_);
}

AllSignalsBlocked::~AllSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

// Nothing changes until the destructor installs the edited mask; until then all stays blocked.
void AllSignalsBlocked::keep_blocked_after(const sigset_t& set) {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number)
    if (sigismember(&set, signal_number) == 1) sigaddset(&before_, signal_number);
}

void AllSignalsBlocked::let_in_after(const sigset_t& set) {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number)
    if (sigismember(&set, signal_number) == 1) sigdelset(&before_, signal_number);
}
