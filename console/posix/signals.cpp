#include "console/posix/signals.h"

#include <poll.h>
#include <ucontext.h>
#include <unistd.h>
#include <cerrno>

#include "console/posix/console_changes.h"
#include "console/posix/coverage.h"
#include "console/posix/fd_io.h"

// Lock-free atomics are safe to touch from a handler.
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);
std::atomic<int> any_signal_pending{0};

namespace {

std::atomic<int> pending_resume{0};
std::atomic<int> pending_resize{0};
// Counts every SIGCONT: a stop taken before the count moved was overtaken
// by a continue.
std::atomic<unsigned> continues{0};
// The stop signals a handler left blocked with their default action, one
// bit each, until the loop lets them in: pending, or cancelled by a continue.
std::atomic<unsigned> held_stops{0};

// Signals that the program's own faults raise: their state may be broken.
constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

// Every other signal whose default action ends the process (SIGKILL aside,
// and SIGPIPE, which is ignored); the real-time signals are added at run time.
constexpr int ENDING_SIGNALS[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL, SIGPWR,  SIGSTKFLT};

constexpr int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// The signals that are only recorded, and that a wait must wake for.
sigset_t recorded_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int stop : STOP_SIGNALS) sigaddset(&set, stop);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGWINCH);
  return set;
}

// A fault of the program itself: one the kernel raised for an instruction
// (si_code above 0), or one the program sent itself, as abort() does. The
// same signal sent by kill from another process is no fault of ours.
bool raised_by_own_fault(int signal_number, const siginfo_t* info) {
  bool fault_signal = false;
  for (const int fault : FAULT_SIGNALS) fault_signal = fault_signal || fault == signal_number;
  if (!fault_signal) return false;
  return info == nullptr || info->si_code > 0 || info->si_pid == ::getpid();
}

// Ctrl+C and Ctrl+\ typed on the controlling terminal come from the kernel;
// kill, sigqueue and raise from a process.
bool typed_break_key(int signal_number, const siginfo_t* info) {
  return (signal_number == SIGINT || signal_number == SIGQUIT) && info != nullptr &&
         info->si_code == SI_KERNEL;
}

// The terminal's own SIGTTIN or SIGTTOU for a background job that read it or
// changed it: the job has to wait, and the terminal is not ours to touch.
bool stopped_by_the_terminal(int signal_number, const siginfo_t* info) {
  return (signal_number == SIGTTIN || signal_number == SIGTTOU) && info != nullptr &&
         info->si_code == SI_KERNEL;
}

constexpr unsigned bit_of(int signal_number) { return 1u << signal_number; }

// Adds the held stops to a mask about to be set. The stop signals must be
// blocked from the look to the setting, so that none is held after the look
// and then let in by the new mask.
void keep_held_stops_blocked(sigset_t& mask) {
  const unsigned held = held_stops.load();
  for (const int stop : STOP_SIGNALS)
    if ((held & bit_of(stop)) != 0) sigaddset(&mask, stop);
}

// Sets the mask to `wanted`, the held stops still blocked.
void set_mask_keeping_held_stops(sigset_t wanted) {
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, nullptr);
  keep_held_stops_blocked(wanted);
  ::sigprocmask(SIG_SETMASK, &wanted, nullptr);
}

// Every signal the program sends itself, straight from the kernel (the
// program has one thread): the C library's raise blocks every signal around
// it, and a continue that came then would wait, and be discarded by a stop.
// The id is taken once, at installation, so that nothing stands between a
// last look at the pending signals and the sending.
pid_t own_process = 0;
void send_to_self(int signal_number) { ::kill(own_process, signal_number); }

void change_mask(int how, int signal_number, sigset_t* before = nullptr) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  ::sigprocmask(how, &set, before);
}

void install(int signal_number, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  sigfillset(&action.sa_mask);  // one handler at a time
  // No SA_RESTART: a blocking call returns, and a wait reports it woken.
  // The alternate stack lets a stack overflow still be handled.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ::sigaction(signal_number, &action, nullptr);
}

// Async-signal-safe all through.
[[noreturn]] void end_by(int signal_number, bool rewind_input) {
  undo_changes_on_signal(rewind_input);
  save_coverage_counters();
  set_signal_action(signal_number, SIG_DFL);
  change_mask(SIG_UNBLOCK, signal_number);
  send_to_self(signal_number);
  ::_exit(128 + signal_number);  // only if the signal did not end the process
}

void on_ending_signal(int signal_number, siginfo_t* info, void*) {
  if (typed_break_key(signal_number, info)) return;  // a break key: nothing happens
  end_by(signal_number, !raised_by_own_fault(signal_number, info));
}

void on_stop_signal(int signal_number, siginfo_t* info, void*);

// Async-signal-safe. The stop is made pending while blocked, and a continue
// that came since `seen` throws it away (an ignored signal is discarded);
// one that comes later is dropped by the kernel with it. SIGCONT is let in
// first, so that its handler counts a continue that is already waiting:
// raising a stop would otherwise throw that continue away.
bool stop_unless_continued(int signal_number, unsigned seen) {
  sigset_t before;
  change_mask(SIG_BLOCK, signal_number, &before);
  set_signal_action(signal_number, SIG_DFL);
  change_mask(SIG_UNBLOCK, SIGCONT);
  send_to_self(signal_number);
  if (continues.load() != seen) set_signal_action(signal_number, SIG_IGN);
  change_mask(SIG_UNBLOCK, signal_number);  // stopped here, if still pending
  set_mask_keeping_held_stops(before);
  install(signal_number, on_stop_signal);
  return continues.load() != seen;
}

// Async-signal-safe. The stop is made pending again, in the form the kernel
// itself cancels: with its default action, and blocked in the interrupted
// code's mask, so that it stays blocked after the handler returns. A
// continue that comes any time before the loop lets it in discards it, and
// the loop then has nothing to stop by. Sending the stop discards a
// continue that is waiting but not yet handled, so SIGCONT is let in around
// the sending: one already waiting is handled at once, and one that comes
// while the program is pre-empted before the sending is handled as it
// resumes, before it sends; either overtakes the stop. Only a continue that
// lands in the instant between the last return to the program and the
// sending itself is still lost: no call checks for a continue and sends a
// stop in one step.
void hold_stop(int signal_number, void* context) {
  const unsigned seen = continues.load();
  set_signal_action(signal_number, SIG_DFL);
  change_mask(SIG_UNBLOCK, SIGCONT);
  send_to_self(signal_number);
  change_mask(SIG_BLOCK, SIGCONT);
  if (continues.load() != seen) {
    set_signal_action(signal_number, SIG_IGN);  // throws the new stop away
    install(signal_number, on_stop_signal);
    return;
  }
  sigaddset(&static_cast<ucontext_t*>(context)->uc_sigmask, signal_number);
  held_stops.fetch_or(bit_of(signal_number));
  any_signal_pending = 1;
}

void on_stop_signal(int signal_number, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  const unsigned seen = continues.load();
  if (stopped_by_the_terminal(signal_number, info) || !terminal_held()) {
    stop_unless_continued(signal_number, seen);  // the call it interrupted is made again
  } else {
    hold_stop(signal_number, context);
  }
  errno = saved_errno;
}

void on_recorded_signal(int signal_number, siginfo_t*, void*) {
  if (signal_number == SIGCONT) {
    continues.fetch_add(1);
    pending_resume = 1;
  }
  if (signal_number == SIGWINCH) pending_resize = 1;
  any_signal_pending = 1;
}

bool ignored_at_start(int signal_number) {
  struct sigaction current {};
  return ::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void install_alternate_stack() {
  static char stack[64 * 1024];
  stack_t alternate{};
  alternate.ss_sp = stack;
  alternate.ss_size = sizeof stack;
  ::sigaltstack(&alternate, nullptr);
}

}  // namespace

void set_signal_action(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

void install_signal_handlers() {
  own_process = ::getpid();
  install_alternate_stack();
  for (const int fault : FAULT_SIGNALS) install(fault, on_ending_signal);
  for (const int ending : ENDING_SIGNALS)
    if (!ignored_at_start(ending)) install(ending, on_ending_signal);
  for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time)
    if (!ignored_at_start(real_time)) install(real_time, on_ending_signal);
  for (const int stop : STOP_SIGNALS)
    if (!ignored_at_start(stop)) install(stop, on_stop_signal);
  install(SIGCONT, on_recorded_signal);
  install(SIGWINCH, on_recorded_signal);
  set_signal_action(SIGPIPE, SIG_IGN);  // a closed output drops bytes instead
}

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

bool stop_held() {
  const unsigned held = held_stops.load();
  if (held == 0) return false;
  sigset_t waiting;
  ::sigpending(&waiting);
  for (const int stop : STOP_SIGNALS)
    if ((held & bit_of(stop)) != 0 && sigismember(&waiting, stop) == 1) return true;
  return false;
}

void let_held_stops_in(bool terminal_given_back) {
  if (held_stops.load() == 0) return;
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  const unsigned seen = continues.load();
  const unsigned held = held_stops.exchange(0);
  for (const int stop : STOP_SIGNALS) {
    if ((held & bit_of(stop)) == 0) continue;
    sigdelset(&before, stop);
    // Still held, a stop that comes now waits for the handler; let in
    // before it, it would stop the program with the terminal not given back.
    if (!terminal_given_back) install(stop, on_stop_signal);
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);  // stopped here, by one still pending
  if (terminal_given_back)
    for (const int stop : STOP_SIGNALS)
      if ((held & bit_of(stop)) != 0) install(stop, on_stop_signal);
  // As for stop_by_signal: the continue is the caller's to act on.
  if (continues.load() != seen) pending_resume = 0;
}

unsigned continues_so_far() { return continues.load(); }

WaitResult wait_for(int fd, short events, int timeout_ms) {
  const sigset_t recorded = recorded_signals();
  sigset_t outside;
  ::sigprocmask(SIG_BLOCK, &recorded, &outside);
  WaitResult result = WaitResult::woken;
  if (!signal_pending()) {
    pollfd watched{fd, events, 0};
    timespec limit{timeout_ms / 1000, (timeout_ms % 1000) * 1'000'000L};
    ++io_counters().polls;
    // The mask of outside the wait: the recorded signals come in only here.
    const int ready = ::ppoll(&watched, 1, timeout_ms >= 0 ? &limit : nullptr, &outside);
    if (ready > 0 && (watched.revents & events) == 0 &&
        (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      result = WaitResult::gone;
    } else if (ready >= 0 || errno != EINTR) {
      result = WaitResult::ready;
    }
  }
  // A stop held by its handler during the wait stays blocked (the recorded
  // signals are still blocked here).
  keep_held_stops_blocked(outside);
  ::sigprocmask(SIG_SETMASK, &outside, nullptr);
  return result;
}

void die_by_signal(int signal_number) { end_by(signal_number, true); }

bool stop_by_signal(int signal_number, unsigned continues_seen) {
  const bool continued = stop_unless_continued(signal_number, continues_seen);
  // The SIGCONT that ended this stop was recorded on the way back; the
  // caller takes the terminal again for it, so it is not taken twice.
  if (continued) pending_resume = 0;
  return continued;
}
