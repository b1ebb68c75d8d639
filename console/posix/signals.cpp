#include "console/posix/signals.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "console/posix/console_changes.h"
#include "console/posix/coverage.h"

// Lock-free atomics are safe to touch from a handler.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> any_signal_pending{0};

namespace {

std::atomic<int> pending_stop{0};
std::atomic<int> pending_resume{0};
std::atomic<int> pending_resize{0};
int wake_pipe[2] = {-1, -1};

// Signals that the program's own faults raise: their state may be broken.
constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

// Every other signal whose default action ends the process (SIGKILL aside,
// and SIGPIPE, which is ignored); the real-time signals are added at run time.
constexpr int ENDING_SIGNALS[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL, SIGPWR,  SIGSTKFLT};

constexpr int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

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

void wake() {
  any_signal_pending = 1;
  if (wake_pipe[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_pipe[1], &byte, 1);
  }
}

void unblock(int signal_number) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void install(int signal_number, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  sigfillset(&action.sa_mask);  // one handler at a time
  // No SA_RESTART: a blocking wait returns to look at the flags. The
  // alternate stack lets a stack overflow still be handled.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ::sigaction(signal_number, &action, nullptr);
}

// Async-signal-safe all through.
[[noreturn]] void end_by(int signal_number, bool rewind_input) {
  undo_changes_on_signal(rewind_input);
  save_coverage_counters();
  set_signal_action(signal_number, SIG_DFL);
  unblock(signal_number);
  ::raise(signal_number);
  ::_exit(128 + signal_number);  // only if the signal did not end the process
}

void on_ending_signal(int signal_number, siginfo_t* info, void*) {
  if (typed_break_key(signal_number, info)) return;  // a break key: nothing happens
  end_by(signal_number, !raised_by_own_fault(signal_number, info));
}

void on_stop_signal(int signal_number, siginfo_t* info, void*);

// Async-signal-safe: stops by the default action, then handles the signal again.
void stop_now(int signal_number) {
  set_signal_action(signal_number, SIG_DFL);
  unblock(signal_number);
  ::raise(signal_number);
  install(signal_number, on_stop_signal);
}

void on_stop_signal(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (stopped_by_the_terminal(signal_number, info) || !terminal_held()) {
    stop_now(signal_number);  // continued here; the call it interrupted is made again
  } else {
    pending_stop = signal_number;
    wake();
  }
  errno = saved_errno;
}

void on_recorded_signal(int signal_number, siginfo_t*, void*) {
  const int saved_errno = errno;
  if (signal_number == SIGCONT) pending_resume = 1;
  if (signal_number == SIGWINCH) pending_resize = 1;
  wake();
  errno = saved_errno;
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
  int ends[2];
  if (wake_pipe[0] < 0 && ::pipe(ends) == 0) {
    for (int i = 0; i < 2; ++i) {
      // Never on 0, 1 or 2: with a standard stream closed, the pipe would
      // otherwise take its place and be read or written as that stream.
      wake_pipe[i] = ::fcntl(ends[i], F_DUPFD_CLOEXEC, 3);
      ::close(ends[i]);
      ::fcntl(wake_pipe[i], F_SETFL, ::fcntl(wake_pipe[i], F_GETFL) | O_NONBLOCK);
    }
  }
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
  // The wake pipe is drained first and the flags read after: a signal that
  // comes in between leaves its flag for this call and its byte in the pipe,
  // so at worst a wait wakes once for nothing; never the other way round.
  if (wake_pipe[0] >= 0) {
    char drain[64];
    while (::read(wake_pipe[0], drain, sizeof drain) > 0) {}
  }
  any_signal_pending = 0;
  PendingSignals pending;
  pending.stop = pending_stop.exchange(0);
  pending.resumed = pending_resume.exchange(0) != 0;
  pending.resized = pending_resize.exchange(0) != 0;
  return pending;
}

int signal_wake_fd() { return wake_pipe[0]; }

void die_by_signal(int signal_number) { end_by(signal_number, true); }

void stop_by_signal(int signal_number) {
  stop_now(signal_number);
  // The SIGCONT that ended this stop was recorded on the way back; the
  // caller takes the terminal again for it, so it is not taken twice.
  pending_resume = 0;
}
